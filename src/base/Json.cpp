#include "base/Json.h"

#include <cmath>
#include <cstdio>

namespace vemble::json {

namespace {

std::string expected(std::string_view what, const Json& found) {
  return "expected " + std::string(what) + ", found " + found.type_name();
}

std::string numberText(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

}  // namespace

DecodeError::DecodeError(std::string reason) : reason_(std::move(reason)), text_(reason_) {}

void DecodeError::within(std::string_view key) {
  prepend(std::string(key));
}

void DecodeError::within(size_t index) {
  prepend("[" + std::to_string(index) + "]");
}

void DecodeError::prepend(std::string step) {
  // "windows" + "[2].id" -> "windows[2].id"; "[2]" + "id" -> "[2].id".
  if (path_.empty())
    path_ = std::move(step);
  else if (path_.front() == '[')
    path_ = std::move(step) + path_;
  else
    path_ = std::move(step) + "." + path_;
  text_ = path_ + ": " + reason_;
}

void fail(std::string reason) {
  throw DecodeError(std::move(reason));
}

namespace detail {

std::variant<int64_t, uint64_t> integer(const Json& j) {
  if (j.is_number_unsigned()) return j.get<uint64_t>();
  if (j.is_number_integer()) return j.get<int64_t>();
  if (!j.is_number_float()) fail(expected("an integer", j));
  double d = j.get<double>();
  if (!std::isfinite(d) || std::trunc(d) != d) fail(numberText(d) + " is not an integer");
  // Both bounds are powers of two, so exact as doubles.
  if (d >= -0x1p63 && d < 0x1p63) return static_cast<int64_t>(d);
  if (d >= 0 && d < 0x1p64) return static_cast<uint64_t>(d);
  fail(numberText(d) + " is out of range for any integer");
}

void integerOutOfRange(const Json& j, bool isSigned, int bits) {
  fail(j.dump() + " is out of range for " + (isSigned ? "Int" : "UInt") + std::to_string(bits));
}

double finiteNumber(const Json& j) {
  if (!j.is_number()) fail(expected("a number", j));
  double d = j.get<double>();
  if (!std::isfinite(d)) fail("the number is not finite");
  return d;
}

Json finite(double v) {
  if (!std::isfinite(v)) throw EncodeError(numberText(v) + " cannot be written as JSON");
  return v;
}

const Json::array_t& array(const Json& j) {
  if (!j.is_array()) fail(expected("an array", j));
  return j.get_ref<const Json::array_t&>();
}

const Json::object_t& object(const Json& j) {
  if (!j.is_object()) fail(expected("an object", j));
  return j.get_ref<const Json::object_t&>();
}

void requireEvenLength(const Json::array_t& a) {
  if (a.size() % 2 != 0)
    fail("an array of " + std::to_string(a.size()) + " elements cannot alternate keys and values");
}

void missing(std::string_view key) {
  DecodeError e("required member is missing");
  e.within(key);
  throw e;
}

std::string dump(const Json& j) {
  // Invalid UTF-8 in a string becomes U+FFFD rather than failing the whole record: a window
  // title with stray bytes must not stop every later save.
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<Json> parse(std::string_view text, std::string* error) {
  Json j = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) {
    if (error) *error = "not a JSON text";
    return std::nullopt;
  }
  return j;
}

}  // namespace detail

bool Coder<bool>::decode(const Json& j) {
  if (!j.is_boolean()) fail(expected("true or false", j));
  return j.get<bool>();
}

std::string Coder<std::string>::decode(const Json& j) {
  if (!j.is_string()) fail(expected("a string", j));
  return j.get_ref<const std::string&>();
}

Uuid Coder<Uuid>::decode(const Json& j) {
  if (!j.is_string()) fail(expected("a UUID string", j));
  const std::string& text = j.get_ref<const std::string&>();
  std::optional<Uuid> u = Uuid::parse(text);
  if (!u) fail("a string that is not a UUID");
  return *u;
}

const Json* ObjectReader::member(std::string_view key) const {
  auto it = object_.find(std::string(key));
  return it == object_.end() ? nullptr : &it->second;
}

}  // namespace vemble::json
