#pragma once

#include <concepts>
#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Date.h"
#include "base/Geometry.h"
#include "base/Uuid.h"

// The coding rules shared by every stored JSON record, one implementation each:
//  - a Date is a number: seconds since 2001-01-01 00:00:00 UTC, with fraction;
//  - a Uuid is a string of 36 characters, hexadecimal in groups 8-4-4-4-12: written in upper
//    case, read in either case (another program's lower-case spelling is still a UUID); any
//    other string fails;
//  - an integer is a JSON integer, range-checked on reading (-1 is no UInt32). A number is an
//    integer by value, not by spelling: 3.0 and 1e2 read as 3 and 100, 3.5 fails;
//  - a double reads from any number; a non-finite double cannot be written;
//  - a bool is true or false only; a string is a string only;
//  - a rectangle is [[x, y], [width, height]]: exactly two arrays of exactly two numbers;
//  - a list is an array in list order;
//  - a map with string keys is an object; a map with Uuid keys is an array alternating key and
//    value, [key, value, key, value, ...] (an odd length fails; a repeated key keeps its last
//    value);
//  - an optional member is written only when present, and reads as absent when missing or null;
//  - members nobody asks for are ignored; output is compact, members in the order written;
//  - decoding is all or nothing: a failure anywhere rejects the whole value.
//
// A record plugs in with a Coder specialization (in namespace vemble) that reads like its field
// table:
//
//   template <>
//   struct json::Coder<PendingWindow> {
//     static void write(json::Writer& out, const PendingWindow& w) {
//       json::ObjectWriter(out).set("workspace", w.workspace).set("print", w.print)
//                              .set("id", w.id).done();        // id: std::optional<uint32_t>
//     }
//     static PendingWindow decode(const json::Json& j) {
//       json::ObjectReader r(j);
//       return {r.required<Uuid>("workspace"), r.required<WindowPrint>("print"),
//               r.optional<uint32_t>("id")};
//     }
//   };
//
// and is read and written with json::decode<PendingWindow>(text) / json::encode(window). Writing
// streams the text straight out (no document is built in memory first: a session of thousands of
// windows is written in one pass); reading parses a document, since decoding is all or nothing.
namespace vemble::json {

using Json = nlohmann::ordered_json;  // also in base/JsonFwd.h

// Why a value did not decode, with the path to the offending member: "pending[2].id: -1 is out
// of range for UInt32". Thrown by coders, caught by decode(). Reasons never quote string
// contents (they may be titles or names).
class DecodeError : public std::exception {
 public:
  explicit DecodeError(std::string reason);
  const char* what() const noexcept override { return text_.c_str(); }
  const std::string& path() const { return path_; }
  const std::string& reason() const { return reason_; }
  // Records the member or element that encloses the current path.
  void within(std::string_view key);
  void within(size_t index);

 private:
  void prepend(std::string step);
  std::string path_, reason_, text_;
};

// A value the rules cannot write: a non-finite number.
class EncodeError : public std::exception {
 public:
  explicit EncodeError(std::string reason) : reason_(std::move(reason)) {}
  const char* what() const noexcept override { return reason_.c_str(); }

 private:
  std::string reason_;
};

// The deepest nesting of arrays and objects any reader of stored or outside JSON accepts. Readers
// and the values they build recurse once per level; a text nested deeper reads as unreadable
// instead of exhausting the stack.
inline constexpr size_t kMaxDepth = 512;

// Whether arrays and objects in `text` nest deeper than `limit` (brackets inside strings do not
// count). Linear, and meant to run before parsing: a text that is no JSON at all may pass.
bool nestedDeeperThan(std::string_view text, size_t limit = kMaxDepth);

// Throws DecodeError: for record coders with checks of their own.
[[noreturn]] void fail(std::string reason);

// Streams one compact JSON text onto the end of a string. The caller nests the calls as the text
// nests (a key before each member's value); separators are the writer's business. The text is
// the one dump() gives for the same document: numbers in their shortest round-trip spelling (a
// double always with a fraction or an exponent: 2.0, 1e+300), strings with only the required
// escapes (invalid UTF-8 becomes U+FFFD, so a title with stray bytes never stops a save).
class Writer {
 public:
  explicit Writer(std::string& out) : text_(&out) {}
  // Straight into a data value's bytes (a stored record): no copy of the text afterwards.
  explicit Writer(std::vector<uint8_t>& out) : data_(&out) {}
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  void null();
  void boolean(bool v);
  void integer(int64_t v);
  void integer(uint64_t v);
  // Throws EncodeError for a non-finite value.
  void number(double v);
  void string(std::string_view v);
  void beginArray();
  void endArray();
  void beginObject();
  void key(std::string_view k);
  void endObject();

 private:
  void separate() {
    if (needComma_) put(',');
  }
  void put(char c) {
    if (text_)
      text_->push_back(c);
    else
      data_->push_back(static_cast<uint8_t>(c));
  }
  void put(std::string_view s) {
    if (text_)
      text_->append(s);
    else
      data_->insert(data_->end(), s.begin(), s.end());
  }
  void escaped(std::string_view s);

  std::string* text_ = nullptr;
  std::vector<uint8_t>* data_ = nullptr;
  bool needComma_ = false;  // a value ended: the next key or element follows a comma
};

// A document's compact text, spelled as the writer spells it: the one text of a document in this
// program (the library's own dump may give a double one digit more than the shortest). A number
// that is not finite, which no parsed document holds, is written as null.
std::string dump(const Json& document);

// One rule per type. Records add specializations (above).
template <class T>
struct Coder;

namespace detail {
// An integral JSON number (3, -4, 3.0, 1e2) as a signed or unsigned 64-bit value.
std::variant<int64_t, uint64_t> integer(const Json& j);
[[noreturn]] void integerOutOfRange(const Json& j, bool isSigned, int bits);
double finiteNumber(const Json& j);
const Json::array_t& array(const Json& j);
const Json::object_t& object(const Json& j);
void requireEvenLength(const Json::array_t& a);
[[noreturn]] void missing(std::string_view key);
std::optional<Json> parse(std::string_view text, std::string* error);

// Decodes one member or element, naming it in the error's path when it fails.
template <class T, class Step>
T decodeWithin(const Json& j, const Step& step) {
  try {
    return Coder<T>::decode(j);
  } catch (DecodeError& e) {
    e.within(step);
    throw;
  }
}

}  // namespace detail

template <>
struct Coder<bool> {
  static void write(Writer& w, bool v) { w.boolean(v); }
  static bool decode(const Json& j);
};

template <std::integral T>
requires(!std::same_as<T, bool>) struct Coder<T> {
  static void write(Writer& w, T v) {
    if constexpr (std::is_signed_v<T>)
      w.integer(static_cast<int64_t>(v));
    else
      w.integer(static_cast<uint64_t>(v));
  }
  static T decode(const Json& j) {
    auto n = detail::integer(j);
    if (!std::visit([](auto v) { return std::in_range<T>(v); }, n))
      detail::integerOutOfRange(j, std::is_signed_v<T>, int(sizeof(T) * 8));
    return std::visit([](auto v) { return static_cast<T>(v); }, n);
  }
};

template <>
struct Coder<double> {
  static void write(Writer& w, double v) { w.number(v); }
  static double decode(const Json& j) { return detail::finiteNumber(j); }
};

template <>
struct Coder<std::string> {
  static void write(Writer& w, const std::string& v) { w.string(v); }
  static std::string decode(const Json& j);
};

template <>
struct Coder<Uuid> {
  static void write(Writer& w, const Uuid& v);
  static Uuid decode(const Json& j);
};

template <>
struct Coder<Date> {
  static void write(Writer& w, const Date& v) { w.number(v.since2001); }
  static Date decode(const Json& j) { return {detail::finiteNumber(j)}; }
};

namespace detail {
// [a, b]: the origin or the size of a rectangle.
struct Pair {
  double a, b;
};
}  // namespace detail

template <>
struct Coder<detail::Pair> {
  static detail::Pair decode(const Json& j) {
    const Json::array_t& a = detail::array(j);
    if (a.size() != 2) fail("expected a pair of numbers");
    return {detail::decodeWithin<double>(a[0], size_t{0}),
            detail::decodeWithin<double>(a[1], size_t{1})};
  }
};

template <class Space>
struct Coder<BasicRect<Space>> {
  static void write(Writer& w, const BasicRect<Space>& r) {
    w.beginArray();
    w.beginArray();
    w.number(r.x);
    w.number(r.y);
    w.endArray();
    w.beginArray();
    w.number(r.w);
    w.number(r.h);
    w.endArray();
    w.endArray();
  }
  static BasicRect<Space> decode(const Json& j) {
    const Json::array_t& outer = detail::array(j);
    if (outer.size() != 2) fail("a rectangle is two pairs of numbers");
    auto [x, y] = detail::decodeWithin<detail::Pair>(outer[0], size_t{0});
    auto [w, h] = detail::decodeWithin<detail::Pair>(outer[1], size_t{1});
    return {x, y, w, h};
  }
};

template <class T, class A>
struct Coder<std::vector<T, A>> {
  static void write(Writer& w, const std::vector<T, A>& v) {
    w.beginArray();
    for (const auto& e : v) Coder<T>::write(w, e);
    w.endArray();
  }
  static std::vector<T, A> decode(const Json& j) {
    const Json::array_t& a = detail::array(j);
    std::vector<T, A> out;
    out.reserve(a.size());
    for (size_t i = 0; i < a.size(); ++i) out.push_back(detail::decodeWithin<T>(a[i], i));
    return out;
  }
};

namespace detail {
template <class Map>
struct StringMapCoder {
  using Value = typename Map::mapped_type;
  static void write(Writer& w, const Map& m) {
    w.beginObject();
    for (const auto& [key, value] : m) {
      w.key(key);
      Coder<Value>::write(w, value);
    }
    w.endObject();
  }
  static Map decode(const Json& j) {
    Map out;
    for (const auto& [key, value] : object(j))
      out.insert_or_assign(key, decodeWithin<Value>(value, std::string_view(key)));
    return out;
  }
};

template <class Map>
struct UuidMapCoder {
  using Value = typename Map::mapped_type;
  static void write(Writer& w, const Map& m) {
    w.beginArray();
    for (const auto& [key, value] : m) {
      Coder<Uuid>::write(w, key);
      Coder<Value>::write(w, value);
    }
    w.endArray();
  }
  static Map decode(const Json& j) {
    const Json::array_t& a = array(j);
    requireEvenLength(a);
    Map out;
    for (size_t i = 0; i < a.size(); i += 2)
      out.insert_or_assign(decodeWithin<Uuid>(a[i], i), decodeWithin<Value>(a[i + 1], i + 1));
    return out;
  }
};
}  // namespace detail

template <class V, class C, class A>
struct Coder<std::map<std::string, V, C, A>>
    : detail::StringMapCoder<std::map<std::string, V, C, A>> {};
template <class V, class H, class E, class A>
struct Coder<std::unordered_map<std::string, V, H, E, A>>
    : detail::StringMapCoder<std::unordered_map<std::string, V, H, E, A>> {};
template <class V, class C, class A>
struct Coder<std::map<Uuid, V, C, A>> : detail::UuidMapCoder<std::map<Uuid, V, C, A>> {};
template <class V, class H, class E, class A>
struct Coder<std::unordered_map<Uuid, V, H, E, A>>
    : detail::UuidMapCoder<std::unordered_map<Uuid, V, H, E, A>> {};

// Reads the members of one JSON object; fails at once when the value is not an object.
class ObjectReader {
 public:
  explicit ObjectReader(const Json& j) : object_(detail::object(j)) {}
  explicit ObjectReader(Json&&) = delete;  // would read a destroyed value

  // Fails when the member is missing or does not decode as T (null included).
  template <class T>
  T required(std::string_view key) const {
    const Json* m = member(key);
    if (!m) detail::missing(key);
    return detail::decodeWithin<T>(*m, key);
  }
  // Absent when the member is missing or null; fails when it is present and does not decode.
  template <class T>
  std::optional<T> optional(std::string_view key) const {
    const Json* m = member(key);
    if (!m || m->is_null()) return std::nullopt;
    return detail::decodeWithin<T>(*m, key);
  }
  bool has(std::string_view key) const { return member(key) != nullptr; }

 private:
  const Json* member(std::string_view key) const;
  const Json::object_t& object_;
};

// Writes one JSON object, members in the order set; done() closes it.
class ObjectWriter {
 public:
  explicit ObjectWriter(Writer& w) : w_(w) { w_.beginObject(); }
  template <class T>
  ObjectWriter& set(std::string_view key, const T& value) {
    w_.key(key);
    Coder<T>::write(w_, value);
    return *this;
  }
  // Written only when present: an absent value leaves the member out, never null.
  template <class T>
  ObjectWriter& set(std::string_view key, const std::optional<T>& value) {
    if (value) set(key, *value);
    return *this;
  }
  void done() { w_.endObject(); }

 private:
  Writer& w_;
};

// One row of a record's field table: the member's key and the member. A std::optional member is
// written only when present and read as optional; any other member is required. A record whose
// members all go straight to JSON states its table once and codes both ways through it:
//
//   constexpr auto kFields = std::tuple{json::field("id", &Workspace::id), ...};
//   json::writeFields(out, w, kFields);  /  return json::readFields<Workspace>(j, kFields);
template <class R, class M>
struct Field {
  std::string_view key;
  M R::*member;
};

template <class R, class M>
constexpr Field<R, M> field(std::string_view key, M R::*member) {
  return {key, member};
}

namespace detail {
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class M>
void readMember(const ObjectReader& in, std::string_view key, M& out) {
  if constexpr (IsOptional<M>::value)
    out = in.optional<typename M::value_type>(key);
  else
    out = in.required<M>(key);
}
}  // namespace detail

// The members in table order.
template <class R, class... F>
void writeFields(Writer& out, const R& record, const std::tuple<F...>& fields) {
  ObjectWriter w(out);
  std::apply([&](const auto&... f) { (w.set(f.key, record.*f.member), ...); }, fields);
  w.done();
}

// Read in table order, so that the first member that does not decode is the one reported.
template <class R, class... F>
R readFields(const Json& j, const std::tuple<F...>& fields) {
  ObjectReader in(j);
  R record;
  std::apply([&](const auto&... f) { (detail::readMember(in, f.key, record.*f.member), ...); },
             fields);
  return record;
}

// The compact text of a value; absent when the value cannot be written (a non-finite number).
// sizeHint: the size expected, reserved up front.
template <class T>
std::optional<std::string> encode(const T& value, std::string* error = nullptr,
                                  size_t sizeHint = 0) {
  try {
    std::string text;
    text.reserve(sizeHint);
    Writer w(text);
    Coder<T>::write(w, value);
    return text;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return std::nullopt;
  }
}

// The same text as the bytes of a data value (what a stored record holds). sizeHint: the size
// expected (the last one written, say), reserved up front.
template <class T>
std::optional<std::vector<uint8_t>> encodeData(const T& value, size_t sizeHint = 0,
                                               std::string* error = nullptr) {
  try {
    std::vector<uint8_t> data;
    data.reserve(sizeHint);
    Writer w(data);
    Coder<T>::write(w, value);
    return data;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return std::nullopt;
  }
}

// The value of a JSON text, or absent when the text is not JSON or any part of it breaks the
// rules. Never throws; *error says why when given.
template <class T>
std::optional<T> decode(std::string_view text, std::string* error = nullptr) {
  std::optional<Json> j = detail::parse(text, error);
  if (!j) return std::nullopt;
  try {
    return Coder<T>::decode(*j);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return std::nullopt;
  }
}
// The same over UTF-8 bytes (a stored data value).
template <class T>
std::optional<T> decode(std::span<const uint8_t> utf8, std::string* error = nullptr) {
  return decode<T>(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()),
                   error);
}

}  // namespace vemble::json
