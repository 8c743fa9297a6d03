/*
 * Implements an insertion-ordered dictionary, and the readers and text rendering for a variant of
 * property-list kinds. The dictionary is a plain vector searched from the front, and insertions go
 * through set, which keeps keys unique. The readers return an empty result or null for a kind they
 * don't accept; the foreign and lenient ones widen asInt and asDouble. Rendering walks nested
 * arrays and dictionaries recursively into one string.
 */
#include "base/Value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace vemble {

Dict::Dict(std::initializer_list<DictEntry> entries) {
  // A repeated key keeps its first position but takes the last value, since set replaces in place.
  for (const DictEntry& e : entries) set(e.key, e.value);
}

// The pointer refers into the vector, so a later set of a new key or an erase can leave it
// dangling.
const Value* Dict::find(std::string_view key) const {
  for (const DictEntry& e : entries_)
    if (e.key == key) return &e.value;
  return nullptr;
}

Value* Dict::find(std::string_view key) {
  return const_cast<Value*>(static_cast<const Dict*>(this)->find(key));
}

void Dict::set(std::string key, Value v) {
  // The lookup must come before key is moved from.
  if (Value* existing = find(key))
    *existing = std::move(v);
  else
    entries_.push_back({std::move(key), std::move(v)});
}

bool Dict::erase(std::string_view key) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->key == key) {
      entries_.erase(it);
      return true;
    }
  }
  return false;
}

Dict::Dict(const Dict&) = default;
Dict::Dict(Dict&&) noexcept = default;
Dict& Dict::operator=(const Dict&) = default;
Dict& Dict::operator=(Dict&&) noexcept = default;
Dict::~Dict() = default;

size_t Dict::size() const {
  return entries_.size();
}
bool Dict::empty() const {
  return entries_.empty();
}
const DictEntry* Dict::begin() const {
  return entries_.data();
}
const DictEntry* Dict::end() const {
  return entries_.data() + entries_.size();
}

// Same keys with equal values; the order is only for stable storage, not part of the value.
bool operator==(const Dict& a, const Dict& b) {
  // Keys are unique, so equal sizes plus a match in b for every key of a leave no room for extra
  // keys in b.
  if (a.size() != b.size()) return false;
  for (const DictEntry& e : a) {
    const Value* other = b.find(e.key);
    if (!other || !(*other == e.value)) return false;
  }
  return true;
}

std::string_view Value::kind() const {
  static constexpr std::string_view kNames[] = {"none", "bool", "int",   "double", "string",
                                                "data", "date", "array", "dict"};
  // The names are indexed by alternative, so their order must follow ValueBase; the assertion
  // checks only the count.
  static_assert(std::size(kNames) == std::variant_size_v<ValueBase>);
  return kNames[index()];
}

std::optional<bool> asBool(const Value& v) {
  if (auto b = std::get_if<bool>(&v)) return *b;
  return std::nullopt;
}

// 3.0 reads as 3, while 3.5 fails the trunc test. Infinity passes that test but falls outside the
// bounds, which keep the cast defined.
std::optional<int64_t> asInt(const Value& v) {
  if (auto i = std::get_if<int64_t>(&v)) return *i;
  if (auto d = std::get_if<double>(&v)) {
    // Both bounds are powers of two, so exact; NaN fails every comparison.
    if (std::trunc(*d) == *d && *d >= -0x1p63 && *d < 0x1p63) return static_cast<int64_t>(*d);
  }
  return std::nullopt;
}

std::optional<double> asDouble(const Value& v) {
  if (auto d = std::get_if<double>(&v)) return *d;
  // Integers beyond 2^53 in magnitude may be rounded to a nearby double.
  if (auto i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
  return std::nullopt;
}

std::optional<int64_t> asForeignInt(const Value& v) {
  if (auto b = std::get_if<bool>(&v)) return *b ? 1 : 0;
  return asInt(v);
}

std::optional<double> asForeignDouble(const Value& v) {
  if (auto b = std::get_if<bool>(&v)) return *b ? 1.0 : 0.0;
  return asDouble(v);
}

std::optional<std::string> asString(const Value& v) {
  if (auto s = std::get_if<std::string>(&v)) return *s;
  return std::nullopt;
}

std::optional<int64_t> asIntLenient(const Value& v) {
  if (auto i = asInt(v)) return i;
  auto s = std::get_if<std::string>(&v);
  if (!s) return std::nullopt;
  // Decimal digits with one optional sign, nothing else (no spaces, no fraction); a value beyond
  // 64 bits is absent.
  std::string_view text = *s;
  // from_chars takes a leading minus but no plus, so the plus is stripped here. "+7" gives 7;
  // "+-7" is refused, as from_chars would read the rest as -7.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  int64_t out = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // An empty text or a lone sign sets ec, as does overflow; "12a" parses 12 but stops short of the
  // end.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return out;
}

const Bytes* asBytes(const Value& v) {
  return std::get_if<Bytes>(&v);
}
const Array* asArray(const Value& v) {
  return std::get_if<Array>(&v);
}
const Dict* asDict(const Value& v) {
  return std::get_if<Dict>(&v);
}

std::optional<std::vector<std::string>> asStringArray(const Value& v) {
  const Array* a = asArray(v);
  if (!a) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(a->size());
  for (const Value& e : *a) {
    auto s = std::get_if<std::string>(&e);
    // One non-string discards the whole result, while an empty array gives an empty vector.
    if (!s) return std::nullopt;
    out.push_back(*s);
  }
  return out;
}

namespace {

std::string describeDouble(double d) {
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  std::string s(buf, ec == std::errc() ? end : buf);
  // Keep a double recognisable next to an integer of the same value.
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

void quote(std::string& out, std::string_view s) {
  out += '"';
  for (char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
          out += buf;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void describeInto(std::string& out, const Value& v) {
  struct Visitor {
    std::string& out;
    void operator()(std::monostate) { out += "none"; }
    void operator()(bool b) { out += b ? "true" : "false"; }
    void operator()(int64_t i) { out += std::to_string(i); }
    void operator()(double d) { out += describeDouble(d); }
    void operator()(const std::string& s) { quote(out, s); }
    void operator()(const Bytes& b) {
      // Long data (images, archives) by size only.
      if (b.size() > 32) {
        out += "<" + std::to_string(b.size()) + " bytes>";
        return;
      }
      static constexpr char kHex[] = "0123456789abcdef";
      out += '<';
      for (uint8_t byte : b) out += {kHex[byte >> 4], kHex[byte & 0x0F]};
      out += '>';
    }
    void operator()(const Date& d) { out += "date(" + describeDouble(d.since2001) + ")"; }
    void operator()(const Array& a) {
      out += '[';
      for (size_t i = 0; i < a.size(); ++i) {
        if (i) out += ", ";
        describeInto(out, a[i]);
      }
      out += ']';
    }
    void operator()(const Dict& d) {
      out += '{';
      bool first = true;
      for (const DictEntry& e : d) {
        if (!first) out += ", ";
        first = false;
        quote(out, e.key);
        out += ": ";
        describeInto(out, e.value);
      }
      out += '}';
    }
  };
  // The visitor holds a reference to out, so the nested calls for arrays and dictionaries append
  // to the same string.
  std::visit(Visitor{out}, static_cast<const ValueBase&>(v));
}

}  // namespace

std::string describe(const Value& v) {
  std::string out;
  describeInto(out, v);
  return out;
}

}  // namespace vemble
