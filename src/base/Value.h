#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/Date.h"

namespace vemble {

// Property-list values: what the user defaults, foreign preference domains and notification
// payloads hold. Bool, integer and double stay distinct everywhere, on disk too: the settings
// store's type-tolerance rules depend on it.
using Bytes = std::vector<uint8_t>;

class Value;
struct DictEntry;

// A string-keyed map that keeps insertion order (so stored documents are stable).
class Dict {
 public:
  Dict() = default;
  Dict(std::initializer_list<DictEntry> entries);
  // Out of line, like size() and begin(): DictEntry is incomplete here, and clang instantiates the
  // vector's (constexpr) members where they are first used.
  Dict(const Dict&);
  Dict(Dict&&) noexcept;
  Dict& operator=(const Dict&);
  Dict& operator=(Dict&&) noexcept;
  ~Dict();

  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  // Inserts at the end, or replaces in place.
  void set(std::string key, Value v);
  bool erase(std::string_view key);
  size_t size() const;
  bool empty() const;
  const DictEntry* begin() const;
  const DictEntry* end() const;
  friend bool operator==(const Dict&, const Dict&);

 private:
  std::vector<DictEntry> entries_;
};

using Array = std::vector<Value>;

using ValueBase =
    std::variant<std::monostate, bool, int64_t, double, std::string, Bytes, Date, Array, Dict>;

class Value : public ValueBase {
 public:
  using ValueBase::ValueBase;
  Value() = default;
  Value(int v) : ValueBase(int64_t{v}) {}              // NOLINT: literals read naturally
  Value(const char* s) : ValueBase(std::string(s)) {}  // NOLINT

  bool isNone() const { return std::holds_alternative<std::monostate>(*this); }
  // The kind's name, for diagnostics: "none", "bool", "int", "double", "string", "data", "date",
  // "array", "dict".
  std::string_view kind() const;
  friend bool operator==(const Value& a, const Value& b) {
    return static_cast<const ValueBase&>(a) == static_cast<const ValueBase&>(b);
  }
};

struct DictEntry {
  std::string key;
  Value value;
  friend bool operator==(const DictEntry&, const DictEntry&) = default;
};

// Strict readers: another kind reads as absent.
std::optional<bool> asBool(const Value&);           // bool only; a number is another type
std::optional<int64_t> asInt(const Value&);         // integer, or a double with an integral value
std::optional<double> asDouble(const Value&);       // double or integer
std::optional<std::string> asString(const Value&);  // string only: "0.2" never reads as a number
std::optional<int64_t> asIntLenient(const Value&);  // also decimal text: launch arguments only
// Readers for other programs' preference domains, whose numbers and booleans are one kind there:
// a boolean reads as 1 (true) or 0 (false). The program's own settings keep the strict readers.
std::optional<int64_t> asForeignInt(const Value&);
std::optional<double> asForeignDouble(const Value&);
const Bytes* asBytes(const Value&);
const Array* asArray(const Value&);
const Dict* asDict(const Value&);
// An array whose every element is a string; absent when any is not.
std::optional<std::vector<std::string>> asStringArray(const Value&);

// Overloads taking an optional, for reads straight from a store.
template <class F>
auto readWith(F f, const std::optional<Value>& v) -> decltype(f(*v)) {
  if (!v) return {};
  return f(*v);
}

// A compact textual rendering for diagnostics and journals.
std::string describe(const Value&);

}  // namespace vemble
