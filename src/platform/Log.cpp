#include "platform/Log.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <utility>

namespace vemble::plat {

namespace {

constexpr std::string_view kUnknown = "<?>";
constexpr std::string_view kPrivate = "<private>";
// Wider fields are taken as a broken format rather than allocated.
constexpr int kMaxField = 4096;

enum class Length { Full, Char, Short };

struct Conversion {
  LogSpec spec;
  std::string flags;
  int width = -1;
  int precision = -1;
  Length length = Length::Full;
};

// One piece of a format: literal text, a conversion, or a broken conversion.
struct Piece {
  enum class Kind { Text, Conversion, Broken } kind;
  std::string_view text;  // Text only
  Conversion conversion;  // Conversion only
};

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The digits at `i`, all consumed, into `out` (left alone when there are none); false when they
// make a number above kMaxField.
bool readNumber(std::string_view f, size_t& i, int& out) {
  if (i >= f.size() || !isDigit(f[i])) return true;
  out = 0;
  bool fits = true;
  for (; i < f.size() && isDigit(f[i]); ++i) {
    if (fits) out = out * 10 + (f[i] - '0');
    fits = fits && out <= kMaxField;
  }
  return fits;
}

void readAnnotations(std::string_view inside, Conversion& c) {
  bool isPublic = false, isPrivate = false;
  while (!inside.empty()) {
    size_t comma = inside.find(',');
    std::string_view token = inside.substr(0, comma);
    while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
    while (!token.empty() && token.back() == ' ') token.remove_suffix(1);
    if (token == "public") isPublic = true;
    if (token == "private") isPrivate = true;
    inside = comma == std::string_view::npos ? std::string_view() : inside.substr(comma + 1);
  }
  // Unmarked objects and strings are private, unmarked scalars public; "private" wins a tie.
  char conv = c.spec.conversion;
  c.spec.isPrivate = isPrivate || (!isPublic && (conv == '@' || conv == 's'));
}

// Parses the conversion that starts at f[i] == '%'; advances i past it.
Piece readConversion(std::string_view f, size_t& i) {
  const Piece broken{Piece::Kind::Broken, {}, {}};
  ++i;  // '%'
  if (i < f.size() && f[i] == '%') {
    ++i;
    return {Piece::Kind::Text, "%", {}};
  }
  Conversion c;
  std::string_view annotations;
  if (i < f.size() && f[i] == '{') {
    size_t close = f.find('}', i);
    if (close == std::string_view::npos) {
      i = f.size();
      return broken;
    }
    annotations = f.substr(i + 1, close - i - 1);
    i = close + 1;
  }
  while (i < f.size() && std::string_view("-+ #0").find(f[i]) != std::string_view::npos)
    c.flags += f[i++];
  bool fieldsFit = readNumber(f, i, c.width);
  if (i < f.size() && f[i] == '.') {
    ++i;
    c.precision = 0;  // "%.f" is precision 0, as in printf
    fieldsFit = readNumber(f, i, c.precision) && fieldsFit;
  }
  auto take = [&](std::string_view s) {
    if (f.substr(i, s.size()) != s) return false;
    i += s.size();
    return true;
  };
  // Arguments are 64 bits wide already; only h and hh change a value, narrowing it as printf does.
  if (take("hh"))
    c.length = Length::Char;
  else if (take("h"))
    c.length = Length::Short;
  else
    (void)(take("ll") || take("l") || take("z") || take("q"));
  if (i >= f.size()) return broken;
  char conv = f[i++];
  if (std::string_view("diuxXofegcs@").find(conv) == std::string_view::npos) {
    // Skip the rest of a multi-byte character, so the text after stays valid UTF-8.
    while (i < f.size() && (static_cast<unsigned char>(f[i]) & 0xC0) == 0x80) ++i;
    return broken;
  }
  if (!fieldsFit) return broken;
  c.spec.conversion = conv;
  readAnnotations(annotations, c);
  return {Piece::Kind::Conversion, {}, c};
}

template <class Fn>
void scan(std::string_view f, Fn onPiece) {
  size_t i = 0;
  while (i < f.size()) {
    size_t percent = f.find('%', i);
    if (percent != i) {
      size_t end = percent == std::string_view::npos ? f.size() : percent;
      onPiece(Piece{Piece::Kind::Text, f.substr(i, end - i), {}});
      i = end;
      continue;
    }
    onPiece(readConversion(f, i));
  }
}

template <class... A>
std::string cformat(const char* format, A... args) {
  // Most numbers fit a small buffer: one call to format them, a second only for a wide field.
  char small[64];
  int n = std::snprintf(small, sizeof small, format, args...);
  if (n < 0) return std::string(kUnknown);
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), format, args...);
  out.resize(static_cast<size_t>(n));
  return out;
}

// A conversion without flags or width: the standard's conversions give printf's text for it
// exactly, without a printf format made and parsed for every argument (a switch logs a dozen).
bool unadorned(const Conversion& c) {
  return c.flags.empty() && c.width < 0;
}

template <class T>
std::string integerText(T v, int base, bool upper) {
  char buf[24];  // 64 bits in octal is 22 digits
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, base);
  if (upper)
    for (char* p = buf; p != end; ++p)
      if (*p >= 'a' && *p <= 'f') *p = static_cast<char>(*p - 'a' + 'A');
  return std::string(buf, end);
}

// %f, %e or %g of a finite double with the conversion's precision; none when it does not fit a
// small buffer (printf then makes the text).
std::optional<std::string> floatText(double d, const Conversion& c) {
  const std::chars_format format = c.spec.conversion == 'f'   ? std::chars_format::fixed
                                   : c.spec.conversion == 'e' ? std::chars_format::scientific
                                                              : std::chars_format::general;
  char buf[64];
  auto [end, ec] =
      std::to_chars(buf, buf + sizeof buf, d, format, c.precision < 0 ? 6 : c.precision);
  if (ec != std::errc()) return std::nullopt;
  return std::string(buf, end);
}

std::string printfSpec(const Conversion& c, std::string_view length, char conv) {
  std::string spec = "%" + c.flags;
  if (c.width >= 0) spec += std::to_string(c.width);
  if (c.precision >= 0) spec += "." + std::to_string(c.precision);
  spec += length;
  spec += conv;
  return spec;
}

// The integer an argument stands for: a double is truncated as a C cast would, when it fits.
std::optional<std::variant<int64_t, uint64_t>> integerOf(const LogArg& a) {
  if (auto i = std::get_if<int64_t>(&a)) return *i;
  if (auto u = std::get_if<uint64_t>(&a)) return *u;
  if (auto d = std::get_if<double>(&a)) {
    if (*d >= -0x1p63 && *d < 0x1p63) return static_cast<int64_t>(*d);
    if (*d >= 0 && *d < 0x1p64) return static_cast<uint64_t>(*d);
  }
  return std::nullopt;  // a string, NaN, an infinity or a huge double
}

std::string shortest(double d) {
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, ec == std::errc() ? end : buf);
}

size_t codePoints(std::string_view s) {
  size_t n = 0;
  for (char ch : s) n += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
  return n;
}

// Precision cuts to that many characters (never inside one); width pads with spaces.
std::string fitText(std::string s, const Conversion& c) {
  if (c.precision >= 0) {
    size_t kept = 0, cut = 0;
    for (; cut < s.size(); ++cut) {
      if ((static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) continue;
      if (kept++ == static_cast<size_t>(c.precision)) break;
    }
    s.resize(cut);
  }
  size_t n = codePoints(s);
  if (c.width > 0 && n < static_cast<size_t>(c.width)) {
    std::string pad(static_cast<size_t>(c.width) - n, ' ');
    s = c.flags.find('-') != std::string::npos ? s + pad : pad + s;
  }
  return s;
}

std::optional<std::string> utf8(int64_t cp) {
  if (cp < 1 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  auto u = static_cast<uint32_t>(cp);
  std::string s;
  if (u < 0x80) {
    s += static_cast<char>(u);
  } else if (u < 0x800) {
    s += static_cast<char>(0xC0 | (u >> 6));
    s += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    s += static_cast<char>(0xE0 | (u >> 12));
    s += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (u >> 18));
    s += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (u & 0x3F));
  }
  return s;
}

int64_t narrowSigned(int64_t v, Length l) {
  if (l == Length::Char) return static_cast<signed char>(v);
  if (l == Length::Short) return static_cast<short>(v);
  return v;
}
uint64_t narrowUnsigned(uint64_t v, Length l) {
  if (l == Length::Char) return static_cast<unsigned char>(v);
  if (l == Length::Short) return static_cast<unsigned short>(v);
  return v;
}

// The text of one argument for one conversion; none when the argument cannot serve it.
std::optional<std::string> formatArg(const Conversion& c, const LogArg& a) {
  char conv = c.spec.conversion;
  switch (conv) {
    case '@':
    case 's': {
      std::string text;
      if (auto s = std::get_if<std::string>(&a))
        text = *s;
      else if (auto i = std::get_if<int64_t>(&a))
        text = std::to_string(*i);
      else if (auto u = std::get_if<uint64_t>(&a))
        text = std::to_string(*u);
      else
        text = shortest(std::get<double>(a));
      return fitText(std::move(text), c);
    }
    case 'f':
    case 'e':
    case 'g': {
      double d;
      if (auto v = std::get_if<double>(&a))
        d = *v;
      else if (auto i = std::get_if<int64_t>(&a))
        d = static_cast<double>(*i);
      else if (auto u = std::get_if<uint64_t>(&a))
        d = static_cast<double>(*u);
      else
        return std::nullopt;
      if (unadorned(c) && std::isfinite(d))
        if (auto text = floatText(d, c)) return text;
      return cformat(printfSpec(c, "", conv).c_str(), d);
    }
    case 'c': {
      auto n = integerOf(a);
      if (!n) return std::nullopt;
      auto cp = std::visit([](auto v) { return std::in_range<int64_t>(v) ? int64_t(v) : -1; }, *n);
      auto text = utf8(cp);
      if (!text) return std::nullopt;
      Conversion padOnly = c;
      padOnly.precision = -1;
      return fitText(std::move(*text), padOnly);
    }
    default: {  // d i u x X o
      auto n = integerOf(a);
      if (!n) return std::nullopt;
      bool isSigned = conv == 'd' || conv == 'i';
      // A precision pads integers with zeros: printf's.
      const bool direct = unadorned(c) && c.precision < 0;
      if (isSigned && std::holds_alternative<int64_t>(*n)) {
        long long v = narrowSigned(std::get<int64_t>(*n), c.length);
        if (direct) return integerText(v, 10, false);
        return cformat(printfSpec(c, "ll", 'd').c_str(), v);
      }
      // Unsigned conversions show a negative value in two's complement, as printf does; %d of a
      // value above the signed range shows it unsigned rather than wrapped.
      uint64_t u = std::visit([](auto v) { return static_cast<uint64_t>(v); }, *n);
      unsigned long long v = narrowUnsigned(u, c.length);
      if (direct) {
        const int base = conv == 'x' || conv == 'X' ? 16 : conv == 'o' ? 8 : 10;
        return integerText(v, base, conv == 'X');
      }
      return cformat(printfSpec(c, "ll", isSigned ? 'u' : conv).c_str(), v);
    }
  }
}

}  // namespace

namespace {

// Room for a line of this format, so that it is not grown piece by piece: most values are short.
size_t roughLength(std::string_view format, std::span<const LogArg> args) {
  return format.size() + 12 * args.size();
}

// One pass over the format: the text in *plain and, where asked, the redacted text in *redacted.
bool renderInto(std::string_view format, std::span<const LogArg> args, std::string* plain,
                std::string* redacted) {
  if (plain) plain->reserve(roughLength(format, args));
  if (redacted) redacted->reserve(roughLength(format, args));
  bool broken = false;
  size_t next = 0;
  auto add = [&](std::string_view piece, bool isPrivate) {
    if (plain) *plain += piece;
    if (redacted) *redacted += isPrivate ? kPrivate : piece;
  };
  scan(format, [&](const Piece& p) {
    switch (p.kind) {
      case Piece::Kind::Text:
        add(p.text, false);
        return;
      case Piece::Kind::Broken:
        add(kUnknown, false);
        broken = true;
        return;
      case Piece::Kind::Conversion: {
        if (next >= args.size()) {
          add(kUnknown, false);
          broken = true;
          return;
        }
        std::optional<std::string> text = formatArg(p.conversion, args[next++]);
        if (!text) broken = true;
        add(text ? std::string_view(*text) : kUnknown, p.conversion.spec.isPrivate);
        return;
      }
    }
  });
  return broken;
}

}  // namespace

std::string renderLog(std::string_view format, std::span<const LogArg> args, bool redactPrivate,
                      bool* malformed) {
  std::string out;
  const bool broken = redactPrivate ? renderInto(format, args, nullptr, &out)
                                    : renderInto(format, args, &out, nullptr);
  if (malformed) *malformed = broken;
  return out;
}

RenderedLog renderLogBoth(std::string_view format, std::span<const LogArg> args) {
  RenderedLog r;
  r.malformed = renderInto(format, args, &r.text, &r.redacted);
  return r;
}

std::vector<LogSpec> parseLogFormat(std::string_view format, bool* malformed) {
  std::vector<LogSpec> specs;
  bool broken = false;
  scan(format, [&](const Piece& p) {
    if (p.kind == Piece::Kind::Conversion) specs.push_back(p.conversion.spec);
    if (p.kind == Piece::Kind::Broken) broken = true;
  });
  if (malformed) *malformed = broken;
  return specs;
}

}  // namespace vemble::plat
