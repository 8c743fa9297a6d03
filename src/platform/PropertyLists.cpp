#include "platform/PropertyLists.h"

#include <plist/plist.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vemble::plat {

namespace {

struct PlistFree {
  void operator()(plist_t node) const { plist_free(node); }
};

size_t saturatingAdd(size_t a, size_t b) {
  return a > SIZE_MAX - b ? SIZE_MAX : a + b;
}

// ---- Binary lists, measured before the library copies every shared object ----

// The objects of a binary list as its trailer and offset table describe them.
class BinaryList {
 public:
  explicit BinaryList(const Bytes& b) : b_(b) {}

  bool readTrailer() {
    constexpr size_t kHeader = 8, kTrailer = 32;
    if (b_.size() < kHeader + kTrailer) return false;
    const size_t t = b_.size() - kTrailer;
    offsetSize_ = b_[t + 6];
    refSize_ = b_[t + 7];
    uint64_t count = 0, top = 0, table = 0;
    if (!number(t + 8, 8, count) || !number(t + 16, 8, top) || !number(t + 24, 8, table))
      return false;
    if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return false;
    if (count == 0 || top >= count || table < kHeader || table > t) return false;
    if (count > (t - table) / offsetSize_) return false;
    count_ = count;
    top_ = top;
    table_ = table;
    return true;
  }
  uint64_t count() const { return count_; }
  uint64_t top() const { return top_; }

  // Where object `i` starts; none outside the objects' part of the file.
  std::optional<size_t> offset(uint64_t i) const {
    uint64_t at = 0;
    if (!number(table_ + i * offsetSize_, offsetSize_, at)) return std::nullopt;
    if (at < 8 || at >= table_) return std::nullopt;
    return static_cast<size_t>(at);
  }

  // An object's own facts: how many objects it refers to, where those references start, and the
  // bytes of text or data it holds.
  struct Shape {
    bool container = false;
    uint64_t refs = 0;
    size_t refsAt = 0;
    size_t bytes = 0;
  };
  std::optional<Shape> shape(size_t at) const {
    const uint8_t marker = b_[at];
    const uint8_t kind = marker >> 4;
    Shape s;
    uint64_t n = marker & 0x0f;
    size_t after = at + 1;
    const bool counted = kind == 0x4 || kind == 0x5 || kind == 0x6 || kind >= 0xa;
    if (counted && n == 0x0f) {
      // The count is an integer object of its own.
      if (after >= table_ || b_[after] >> 4 != 0x1) return std::nullopt;
      const size_t width = size_t{1} << (b_[after] & 0x0f);
      if (width > 8 || !number(after + 1, width, n)) return std::nullopt;
      after += 1 + width;
      if (after > table_) return std::nullopt;
    }
    switch (kind) {
      case 0x4:
      case 0x5:
        s.bytes = n;
        break;
      case 0x6:
        // UTF-16 units, up to three bytes each once converted.
        s.bytes = n > SIZE_MAX / 3 ? SIZE_MAX : static_cast<size_t>(n) * 3;
        break;
      case 0xa:
      case 0xb:
      case 0xc:
        s.container = true;
        s.refs = n;
        break;
      case 0xd:
        if (n > UINT64_MAX / 2) return std::nullopt;
        s.container = true;
        s.refs = n * 2;
        break;
      default:
        return s;
    }
    if (s.refs > 0) {
      if (s.refs > (table_ - after) / refSize_) return std::nullopt;
      s.refsAt = after;
    } else if (s.bytes > 0 && kind != 0x6 && n > table_ - after) {
      return std::nullopt;
    }
    return s;
  }
  std::optional<uint64_t> ref(const Shape& s, uint64_t k) const {
    uint64_t r = 0;
    if (!number(s.refsAt + k * refSize_, refSize_, r) || r >= count_) return std::nullopt;
    return r;
  }

 private:
  // A big-endian unsigned number of `width` bytes at `at`.
  bool number(size_t at, size_t width, uint64_t& out) const {
    if (at > b_.size() || width > b_.size() - at) return false;
    out = 0;
    for (size_t k = 0; k < width; ++k) out = out << 8 | b_[at + k];
    return true;
  }

  const Bytes& b_;
  size_t offsetSize_ = 0, refSize_ = 0;
  uint64_t count_ = 0, top_ = 0, table_ = 0;
};

// Whether the list, with every shared object copied as the library copies it, stays within the
// limits; false too for a list that refers in a circle or points outside itself. Walked without
// recursion, each object measured once.
bool binaryFits(const Bytes& bytes, const PropertyListLimits& limits) {
  BinaryList list(bytes);
  if (!list.readTrailer()) return false;
  struct Measure {
    size_t objects = 0, bytes = 0, depth = 0;
  };
  enum class State : uint8_t { Unseen, Open, Measured };
  std::vector<State> state(list.count(), State::Unseen);
  std::vector<Measure> measured(list.count());
  struct Frame {
    uint64_t object;
    BinaryList::Shape shape;
    uint64_t next = 0;
    Measure sum;
  };
  std::vector<Frame> path;
  auto open = [&](uint64_t i) {
    auto at = list.offset(i);
    auto shape = at ? list.shape(*at) : std::nullopt;
    if (!shape) return false;
    state[i] = State::Open;
    path.push_back({i, *shape, 0, {1, shape->bytes, 0}});
    return path.size() <= limits.depth + 1;
  };
  auto within = [&](const Measure& m) {
    return m.objects <= limits.objects && m.bytes <= limits.bytes && m.depth <= limits.depth;
  };
  if (!open(list.top())) return false;
  while (!path.empty()) {
    Frame& f = path.back();
    if (f.next < f.shape.refs) {
      auto child = list.ref(f.shape, f.next++);
      if (!child || state[*child] == State::Open) return false;
      if (state[*child] == State::Unseen) {
        if (!open(*child)) return false;
        continue;
      }
      const Measure& m = measured[*child];
      f.sum.objects = saturatingAdd(f.sum.objects, m.objects);
      f.sum.bytes = saturatingAdd(f.sum.bytes, m.bytes);
      f.sum.depth = std::max(f.sum.depth, m.depth);
      if (!within(f.sum)) return false;
      continue;
    }
    Measure done = f.sum;
    if (f.shape.container) done.depth += 1;
    const uint64_t object = f.object;
    if (!within(done)) return false;
    measured[object] = done;
    state[object] = State::Measured;
    path.pop_back();
    if (!path.empty()) {
      Frame& parent = path.back();
      parent.sum.objects = saturatingAdd(parent.sum.objects, done.objects);
      parent.sum.bytes = saturatingAdd(parent.sum.bytes, done.bytes);
      parent.sum.depth = std::max(parent.sum.depth, done.depth);
      if (!within(parent.sum)) return false;
    }
  }
  return true;
}

// ---- XML lists: their nesting, counted before the library reads them ----

// Whether no array or dictionary of the text lies deeper than `limit`; the library's reader and
// its release recurse once per level.
bool xmlNestingFits(const Bytes& bytes, size_t limit) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  size_t depth = 0;
  for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
    std::string_view rest = text.substr(at + 1);
    if (rest.starts_with("!--")) {
      size_t end = text.find("-->", at);
      if (end == std::string_view::npos) break;
      at = end;
      continue;
    }
    if (rest.starts_with("![CDATA[")) {
      size_t end = text.find("]]>", at);
      if (end == std::string_view::npos) break;
      at = end;
      continue;
    }
    const bool closing = rest.starts_with('/');
    if (closing) rest.remove_prefix(1);
    size_t nameEnd = rest.find_first_of(" \t\r\n/>");
    std::string_view name = rest.substr(0, nameEnd);
    if (name != "array" && name != "dict") continue;
    size_t close = text.find('>', at);
    if (close == std::string_view::npos) break;
    if (closing) {
      if (depth > 0) --depth;
    } else if (text[close - 1] != '/' && ++depth > limit) {
      return false;
    }
  }
  return true;
}

// ---- The library's tree into values, counted as it goes ----

struct Budget {
  const PropertyListLimits& limits;
  size_t objects = 0, bytes = 0;
  bool object() { return ++objects <= limits.objects; }
  bool hold(size_t n) {
    bytes = saturatingAdd(bytes, n);
    return bytes <= limits.bytes;
  }
};

std::optional<Value> convert(plist_t node, Budget& budget, size_t depth) {
  if (!budget.object()) return std::nullopt;
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t b = 0;
      plist_get_bool_val(node, &b);
      return Value(b != 0);
    }
    case PLIST_UINT: {
      uint64_t v = 0;
      plist_get_uint_val(node, &v);
      return Value(static_cast<int64_t>(v));
    }
    case PLIST_REAL: {
      double v = 0;
      plist_get_real_val(node, &v);
      return Value(v);
    }
    case PLIST_STRING: {
      char* s = nullptr;
      plist_get_string_val(node, &s);
      std::string text = s ? s : "";
      free(s);  // NOLINT: allocated by the library
      if (!budget.hold(text.size())) return std::nullopt;
      return Value(std::move(text));
    }
    case PLIST_DATA: {
      char* data = nullptr;
      uint64_t length = 0;
      plist_get_data_val(node, &data, &length);
      Bytes bytes(data, data + length);
      free(data);  // NOLINT
      if (!budget.hold(bytes.size())) return std::nullopt;
      return Value(std::move(bytes));
    }
    case PLIST_DATE: {
      int32_t sec = 0, usec = 0;
      plist_get_date_val(node, &sec, &usec);
      return Value(Date{sec + usec / 1e6});
    }
    case PLIST_ARRAY: {
      if (depth >= budget.limits.depth) return std::nullopt;
      Array out;
      for (uint32_t i = 0; i < plist_array_get_size(node); ++i) {
        auto v = convert(plist_array_get_item(node, i), budget, depth + 1);
        if (!v) return std::nullopt;
        out.push_back(std::move(*v));
      }
      return Value(std::move(out));
    }
    case PLIST_DICT: {
      if (depth >= budget.limits.depth) return std::nullopt;
      Dict out;
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(node, &it);
      for (;;) {
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, it, &key, &item);
        if (!item) {
          free(key);  // NOLINT
          break;
        }
        std::string k = key ? key : "";
        free(key);  // NOLINT
        // A key is an object of its own in a binary list, and counted so here too.
        auto v = budget.object() && budget.hold(k.size()) ? convert(item, budget, depth + 1)
                                                          : std::nullopt;
        if (!v) {
          free(it);  // NOLINT
          return std::nullopt;
        }
        out.set(std::move(k), std::move(*v));
      }
      free(it);  // NOLINT
      return Value(std::move(out));
    }
    case PLIST_UID: {
      uint64_t v = 0;
      plist_get_uid_val(node, &v);
      return Value(static_cast<int64_t>(v));
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<Value> parsePropertyList(const Bytes& bytes, const PropertyListLimits& limits) {
  if (bytes.empty()) return std::nullopt;
  constexpr std::string_view kBinary = "bplist00";
  const bool binary =
      bytes.size() >= kBinary.size() && std::equal(kBinary.begin(), kBinary.end(), bytes.begin());
  if (binary ? !binaryFits(bytes, limits) : !xmlNestingFits(bytes, limits.depth)) {
    return std::nullopt;
  }
  plist_t root = nullptr;
  const char* data = reinterpret_cast<const char*>(bytes.data());
  if (bytes.size() > UINT32_MAX) return std::nullopt;
  auto length = static_cast<uint32_t>(bytes.size());
  plist_from_memory(data, length, &root);
  if (!root) return std::nullopt;
  std::unique_ptr<void, PlistFree> owned(root);
  Budget budget{limits};
  return convert(root, budget, 0);
}

}  // namespace vemble::plat
