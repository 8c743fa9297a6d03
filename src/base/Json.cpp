/*
 * Reads JSON strictly into typed values and writes JSON text. The decoders check the type of a
 * document node and throw a DecodeError through fail when it does not fit; callers further out add
 * their key or index with within, so the message ends up naming the full path. In the other
 * direction Writer emits text piece by piece, with needComma_ carrying from call to call whether
 * the next item needs a separator. dump sends a whole document through that same Writer, so both
 * ways of writing share one number and string format.
 */
#include "base/Json.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace vemble::json {

namespace {

std::string expected(std::string_view what, const Json& found) {
  return "expected " + std::string(what) + ", found " + found.type_name();
}

// Seventeen significant digits tell any two doubles apart, so an error message shows the exact
// value that was refused. NaN and infinities print as words.
std::string numberText(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

}  // namespace

// text_ is copied from reason_, since the parameter has already been moved from; reason_ must
// therefore be declared before text_.
DecodeError::DecodeError(std::string reason) : reason_(std::move(reason)), text_(reason_) {}

// Steps are added from the innermost outwards: within("id"), then within(2), then
// within("windows").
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
  // Rebuilt at each step, so the text is complete however far out the error is caught.
  text_ = path_ + ": " + reason_;
}

void fail(std::string reason) {
  throw DecodeError(std::move(reason));
}

// Counts brackets without parsing, skipping those inside strings. A depth equal to the limit
// passes: with limit 2, "[[]]" is fine and "[[[" is not. Bracket kinds are not matched up here;
// malformed text is left to the parser.
bool nestedDeeperThan(std::string_view text, size_t limit) {
  size_t depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\')
        ++i;  // the escaped character, a quote included
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // The depth > 0 test above keeps a stray closing bracket from wrapping the unsigned count.
      --depth;
    }
  }
  return false;
}

namespace detail {

// Gives the value in whichever 64-bit type holds it; the narrower range is left to the caller. The
// unsigned test comes first because the library's is_number_integer is true for unsigned numbers
// too. A double with no fraction is accepted, so 3.0 reads as 3.
std::variant<int64_t, uint64_t> integer(const Json& j) {
  if (j.is_number_unsigned()) return j.get<uint64_t>();
  if (j.is_number_integer()) return j.get<int64_t>();
  if (!j.is_number_float()) fail(expected("an integer", j));
  double d = j.get<double>();
  if (!std::isfinite(d) || std::trunc(d) != d) fail(numberText(d) + " is not an integer");
  // Both bounds are powers of two, so exact as doubles.
  if (d >= -0x1p63 && d < 0x1p63) return static_cast<int64_t>(d);
  // Reached by values the signed range cannot hold: 2^63 fits here, while 2^64 and anything below
  // -2^63 fail. The range tests must precede the casts, as converting a double that does not fit
  // is undefined.
  if (d >= 0 && d < 0x1p64) return static_cast<uint64_t>(d);
  fail(numberText(d) + " is out of range for any integer");
}

// Builds messages such as "300 is out of range for UInt8".
void integerOutOfRange(const Json& j, bool isSigned, int bits) {
  fail(dump(j) + " is out of range for " + (isSigned ? "Int" : "UInt") + std::to_string(bits));
}

double finiteNumber(const Json& j) {
  if (!j.is_number()) fail(expected("a number", j));
  double d = j.get<double>();
  if (!std::isfinite(d)) fail("the number is not finite");
  return d;
}

// The reference points into j, so j must outlive its use; the same holds for object below.
const Json::array_t& array(const Json& j) {
  if (!j.is_array()) fail(expected("an array", j));
  return j.get_ref<const Json::array_t&>();
}

const Json::object_t& object(const Json& j) {
  if (!j.is_object()) fail(expected("an object", j));
  return j.get_ref<const Json::object_t&>();
}

// For maps stored as key, value, key, value: three elements are refused, none at all is fine.
void requireEvenLength(const Json::array_t& a) {
  if (a.size() % 2 != 0)
    fail("an array of " + std::to_string(a.size()) + " elements cannot alternate keys and values");
}

// The absent member has no node to decode, so the key is put in the path here: "id: required
// member is missing".
void missing(std::string_view key) {
  DecodeError e("required member is missing");
  e.within(key);
  throw e;
}

// Gives none on failure instead of throwing; error may be null when the caller does not want the
// reason.
std::optional<Json> parse(std::string_view text, std::string* error) {
  // Checked before parsing, so that no deep document is built: dumpInto, for one, recurses once
  // per level.
  if (nestedDeeperThan(text)) {
    if (error) *error = "nested deeper than " + std::to_string(kMaxDepth) + " levels";
    return std::nullopt;
  }
  // With exceptions off, a syntax error comes back as a discarded value, which is tested next.
  Json j = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) {
    if (error) *error = "not a JSON text";
    return std::nullopt;
  }
  return j;
}

}  // namespace detail

// No conversion: 0, 1 and "true" are errors.
bool Coder<bool>::decode(const Json& j) {
  if (!j.is_boolean()) fail(expected("true or false", j));
  return j.get<bool>();
}

std::string Coder<std::string>::decode(const Json& j) {
  if (!j.is_string()) fail(expected("a string", j));
  return j.get_ref<const std::string&>();
}

void Coder<Uuid>::write(Writer& w, const Uuid& v) {
  w.string(v.string());
}

Uuid Coder<Uuid>::decode(const Json& j) {
  if (!j.is_string()) fail(expected("a UUID string", j));
  const std::string& text = j.get_ref<const std::string&>();
  std::optional<Uuid> u = Uuid::parse(text);
  if (!u) fail("a string that is not a UUID");
  return *u;
}

// ---- Writer ----

namespace {

// The length of the well-formed UTF-8 sequence at the start of s (1 to 4), or 0 when it is not
// one; *valid then says how many bytes form the longest valid start of a sequence (at least 1), so
// that a broken sequence is replaced by one U+FFFD and the byte that broke it is read again.
size_t utf8Sequence(std::string_view s, size_t* valid) {
  // s must not be empty, as the lead byte is read at once.
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char lead = b(0);
  size_t need;
  unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
  // C0 and C1 are left out because they could only start overlong forms; 80 to BF are continuation
  // bytes and cannot lead.
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 3;
    if (lead == 0xE0) lo = 0xA0;  // no overlong forms
    if (lead == 0xED) hi = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 4;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    *valid = 1;
    return 0;
  }
  // i counts the bytes that fit so far. For E2 82 41 it stops at 2, so two bytes become one U+FFFD
  // and the "A" is read again. A sequence cut off by the end of s stops in the same way.
  size_t i = 1;
  for (; i < need && i < s.size(); ++i) {
    unsigned char c = b(i);
    bool ok = i == 1 ? (c >= lo && c <= hi) : (c >= 0x80 && c <= 0xBF);
    if (!ok) break;
  }
  *valid = i;
  return i == need ? need : 0;
}

}  // namespace

// Bytes that need no change are not copied one by one: run marks where the pending stretch starts,
// and flush writes it in one piece when something must be replaced, and once more at the end.
void Writer::escaped(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  put('"');
  size_t run = 0;  // start of the bytes that go out as they are
  size_t i = 0;
  auto flush = [&](size_t end) { put(s.substr(run, end - run)); };
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      size_t valid;
      // A well-formed sequence stays in the pending stretch and goes out unescaped.
      if (size_t n = utf8Sequence(s.substr(i), &valid)) {
        i += n;
        continue;
      }
      flush(i);
      put("\xEF\xBF\xBD");
      i += valid;
      run = i;
      continue;
    }
    flush(i);
    switch (c) {
      case '"':
        put("\\\"");
        break;
      case '\\':
        put("\\\\");
        break;
      case '\b':
        put("\\b");
        break;
      case '\f':
        put("\\f");
        break;
      case '\n':
        put("\\n");
        break;
      case '\r':
        put("\\r");
        break;
      case '\t':
        put("\\t");
        break;
      default: {
        const char esc[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        put(std::string_view(esc, sizeof esc));
      }
    }
    // The next stretch starts after the escaped byte, which must not go out a second time.
    run = ++i;
  }
  flush(i);
  put('"');
}

void Writer::null() {
  separate();
  put("null");
  needComma_ = true;
}

void Writer::boolean(bool v) {
  separate();
  put(v ? "true" : "false");
  needComma_ = true;
}

void Writer::integer(int64_t v) {
  separate();
  // The longest 64-bit integer takes 20 characters, sign included, so to_chars cannot run out of
  // room.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  put(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
  needComma_ = true;
}

void Writer::integer(uint64_t v) {
  separate();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  put(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
  needComma_ = true;
}

void Writer::number(double v) {
  // Thrown before separate, so a refused number leaves neither a comma nor half a value in the
  // output.
  if (!std::isfinite(v)) throw EncodeError(numberText(v) + " cannot be written as JSON");
  separate();
  needComma_ = true;
  // signbit also sees the sign of negative zero, which is written as "-0.0". From here on v is not
  // negative.
  if (std::signbit(v)) put('-'), v = -v;
  if (v == 0) {
    put("0.0");
    return;
  }
  char buf[48];
  // Most stored numbers are whole (window frames, pids, times in whole seconds): their digits and
  // ".0", as below, without the general path.
  if (v < 1e15 && std::trunc(v) == v) {
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(v));
    put(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
    put(".0");
    return;
  }
  // The shortest digits that read back as v, laid out as a document dump lays them out: plain
  // decimals for decimal points from 10^-4 to 10^15, an exponent of at least two digits
  // otherwise, and always a fraction or an exponent so that the number reads as a double.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view text(buf, static_cast<size_t>(r.ptr - buf));
  size_t e = text.find('e');
  // The shortest form of a double has at most 17 digits, so 24 is enough.
  char digits[24];
  size_t k = 0;
  for (char c : text.substr(0, e))
    if (c != '.') digits[k++] = c;
  int exponent = 0;
  std::string_view expText = text.substr(e + 1);
  // from_chars does not accept the "+" that to_chars writes in the exponent.
  if (!expText.empty() && expText.front() == '+') expText.remove_prefix(1);
  std::from_chars(expText.data(), expText.data() + expText.size(), exponent);
  // For 1234.5 the text is "1.2345e+03": the digits are 12345, the exponent 3 and n = 4, which
  // gives "1234", "." and "5".
  const int n = exponent + 1;  // where the decimal point goes, counted from the first digit
  const int len = static_cast<int>(k);
  const std::string_view all(digits, k);
  constexpr int kMinExp = -4, kMaxExp = 15;
  if (len <= n && n <= kMaxExp) {
    put(all);
    for (int z = len; z < n; ++z) put('0');
    put(".0");
  } else if (0 < n && n <= kMaxExp) {
    put(all.substr(0, static_cast<size_t>(n)));
    put('.');
    put(all.substr(static_cast<size_t>(n)));
  } else if (kMinExp < n && n <= 0) {
    // For 0.00123, n is -2: "0.", two zeros, then "123". The smallest n here is -3, so 0.0001
    // stays plain while 0.00001 takes an exponent.
    put("0.");
    for (int z = 0; z < -n; ++z) put('0');
    put(all);
  } else {
    // One digit goes before the point, and a lone digit gets no point: 10^15 is written "1e+15".
    // The exponent alone marks it as a double.
    put(digits[0]);
    if (len > 1) {
      put('.');
      put(all.substr(1));
    }
    int x = n - 1;
    put(x < 0 ? "e-" : "e+");
    if (x < 0) x = -x;
    if (x < 10) put('0');
    // buf can be used again because its digits were copied out and its exponent parsed above.
    auto xr = std::to_chars(buf, buf + sizeof buf, x);
    put(std::string_view(buf, static_cast<size_t>(xr.ptr - buf)));
  }
}

void Writer::string(std::string_view v) {
  separate();
  escaped(v);
  needComma_ = true;
}

// separate comes first because the array may itself follow another element; clearing needComma_
// then spares its first element a comma. endArray sets the flag again, since the finished array
// counts as one element of whatever holds it.
void Writer::beginArray() {
  separate();
  put('[');
  needComma_ = false;
}

void Writer::endArray() {
  put(']');
  needComma_ = true;
}

void Writer::beginObject() {
  separate();
  put('{');
  needComma_ = false;
}

// The comma belongs before the key, never between key and value. In {"a":1,"b":2} the value 1 sets
// the flag, key "b" writes the comma and clears it, and 2 follows the colon directly.
void Writer::key(std::string_view k) {
  separate();
  escaped(k);
  put(':');
  needComma_ = false;
}

void Writer::endObject() {
  put('}');
  needComma_ = true;
}

namespace {

void dumpInto(Writer& w, const Json& j) {
  switch (j.type()) {
    case Json::value_t::boolean:
      w.boolean(j.get<bool>());
      return;
    case Json::value_t::number_integer:
      w.integer(j.get<int64_t>());
      return;
    case Json::value_t::number_unsigned:
      w.integer(j.get<uint64_t>());
      return;
    case Json::value_t::number_float:
      // Writer::number throws for NaN and infinities, so they are written as null here and a dump
      // goes through.
      if (const double d = j.get<double>(); std::isfinite(d))
        w.number(d);
      else
        w.null();
      return;
    case Json::value_t::string:
      w.string(j.get_ref<const std::string&>());
      return;
    case Json::value_t::array:
      w.beginArray();
      for (const Json& e : j) dumpInto(w, e);
      w.endArray();
      return;
    case Json::value_t::object:
      w.beginObject();
      for (const auto& [key, value] : j.items()) {
        w.key(key);
        dumpInto(w, value);
      }
      w.endObject();
      return;
    default:  // null, and what no text reads as (binary, discarded)
      w.null();
      return;
  }
}

}  // namespace

// Compact text, with no spaces or line breaks added. integerOutOfRange also uses it to quote the
// offending number.
std::string dump(const Json& document) {
  std::string out;
  Writer w(out);
  dumpInto(w, document);
  return out;
}

// Absence is no error here: the caller gets null and decides. A member that is present but holds
// JSON null gives a pointer to that null, so the two cases stay apart.
const Json* ObjectReader::member(std::string_view key) const {
  auto it = object_.find(std::string(key));
  return it == object_.end() ? nullptr : &it->second;
}

}  // namespace vemble::json
