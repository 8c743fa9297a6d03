/*
 * Splits a URL text into scheme, host and decoded query items, then answers questions about those
 * items for commands such as the scripted pie. parse fills a Url once; the later functions only
 * read it, through first, value and anyOn or by walking the items themselves. Decoding is all or
 * nothing: one bad escape leaves the item list empty, so the readers then see a URL without a
 * query. Where a name occurs twice, some readers take the first item and others accept a match
 * anywhere.
 */
#include "app/core/UrlCore.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "base/Text.h"
#include "workspaces/core/DisplayParam.h"

namespace vemble::UrlCore {

namespace {

int hexDigitOfUrl(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Walks the bytes sequence by sequence: the lead byte gives the number of continuation bytes, n,
// and each of those adds six bits to cp. C3 A9 has n = 1 and starts with cp = 3, then (3 << 6) |
// 0x29 = 0xE9.
bool validUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    // The value 4 marks a byte that cannot lead a sequence, such as a stray continuation byte.
    size_t n = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : 4;
    if (n == 4 || s.size() - i < n + 1) return false;
    uint32_t cp = n == 0 ? c : n == 1 ? (c & 0x1F) : n == 2 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k <= n; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc >> 6) != 0x2) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode are not text.
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) ||
        cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

// Percent-decoding; none for a broken escape or a result that is not UTF-8.
std::optional<std::string> percentDecoded(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out.push_back(s[i]);
      continue;
    }
    // An escape takes three bytes, so "%4" at the end of the text is refused before the digits are
    // read.
    if (s.size() - i < 3) return std::nullopt;
    int hi = hexDigitOfUrl(s[i + 1]), lo = hexDigitOfUrl(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
    // The loop's own ++i steps over the third byte.
    i += 2;
  }
  // Checked on the whole result, not per escape, because one character may be spread over several:
  // "%C3%A9" is a single letter.
  if (!validUtf8(out)) return std::nullopt;
  return out;
}

// The casts matter: the cctype functions are undefined for a negative char.
bool isSchemeChar(char c, bool first) {
  if (std::isalpha(static_cast<unsigned char>(c))) return true;
  return !first &&
         (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.');
}

}  // namespace

const QueryItem* Url::first(std::string_view name) const {
  for (const QueryItem& item : items)
    if (item.name == name) return &item;
  return nullptr;
}

std::optional<std::string> Url::value(std::string_view name) const {
  const QueryItem* item = first(name);
  // Only the first item counts: for "a&a=1" the answer is none.
  return item ? item->value : std::nullopt;
}

// An empty value counts as on, and a "0" item does not cancel another item of the same name that
// is on.
bool Url::anyOn(std::string_view name) const {
  for (const QueryItem& item : items)
    if (item.name == name && (!item.value || *item.value != "0")) return true;
  return false;
}

Url parse(std::string_view text) {
  Url url;
  std::string_view rest = text;
  // The scheme: a letter, then letters, digits, "+", "-" or ".", up to the first ":".
  size_t colon = rest.find(':');
  // When the part before ":" is no scheme, nothing is removed and the whole text is read on.
  if (colon != std::string_view::npos && colon > 0) {
    bool ok = true;
    for (size_t i = 0; i < colon && ok; ++i) ok = isSchemeChar(rest[i], i == 0);
    if (ok) {
      url.scheme = std::string(rest.substr(0, colon));
      rest.remove_prefix(colon + 1);
    }
  }
  // The fragment goes first, so that a "?" after "#" does not start a query.
  size_t hash = rest.find('#');
  if (hash != std::string_view::npos) rest = rest.substr(0, hash);
  std::optional<std::string_view> query;
  // The query is cut off before the host is sought, so a "/", "@" or ":" in a value cannot shift
  // the host's limits.
  size_t question = rest.find('?');
  if (question != std::string_view::npos) {
    query = rest.substr(question + 1);
    rest = rest.substr(0, question);
  }
  if (rest.starts_with("//")) {
    std::string_view authority = rest.substr(2);
    authority = authority.substr(0, authority.find('/'));
    size_t at = authority.rfind('@');
    if (at != std::string_view::npos) authority.remove_prefix(at + 1);
    // A bracketed IPv6 address has colons of its own, so text starting with "[" is not cut at ":".
    if (!authority.starts_with('[')) authority = authority.substr(0, authority.find(':'));
    if (auto host = percentDecoded(authority); host && !host->empty()) url.host = *host;
  }
  if (query && !query->empty()) {
    std::vector<QueryItem> items;
    bool decodes = true;
    std::string_view q = *query;
    // An empty part still makes an item: "a=1&&b" gives a, an item with an empty name, and b.
    while (decodes) {
      size_t amp = q.find('&');
      std::string_view part = q.substr(0, amp);
      size_t eq = part.find('=');
      QueryItem item;
      auto name = percentDecoded(part.substr(0, eq));
      decodes = name.has_value();
      if (decodes) item.name = *name;
      // Only the first "=" splits: "a=b=c" has the value "b=c", "a=" an empty value and "a" none.
      if (decodes && eq != std::string_view::npos) {
        auto value = percentDecoded(part.substr(eq + 1));
        decodes = value.has_value();
        if (decodes) item.value = *value;
      }
      if (decodes) items.push_back(std::move(item));
      if (amp == std::string_view::npos) break;
      q.remove_prefix(amp + 1);
    }
    if (decodes) url.items = std::move(items);
  }
  return url;
}

// Control characters go before the trimming, so a space that stood behind one is trimmed as well.
// Spaces inside the name stay, and a name of nothing but spaces comes out empty.
std::string cleanName(std::string_view raw) {
  std::u32string kept;
  for (char32_t c : text::toUtf32(raw))
    if (!text::isControlCharacter(c)) kept.push_back(c);
  size_t b = 0, e = kept.size();
  while (b < e && text::isHorizontalSpace(kept[b])) ++b;
  while (e > b && text::isHorizontalSpace(kept[e - 1])) --e;
  return text::fromUtf32(std::u32string_view(kept).substr(b, e - b));
}

bool nameTooLong(std::string_view name) {
  return text::graphemeCount(name) > kMaxName;
}

std::optional<int64_t> numberParam(const Url& url) {
  std::optional<std::string> v = url.value("number");
  if (!v || v->empty()) return std::nullopt;
  return DisplayParam::parseDecimal(*v);
}

// Looks past the first item and does not parse: for "number=&number=3" numberParam gives none, but
// this is true.
bool anyNumber(const Url& url) {
  for (const QueryItem& item : url.items)
    if (item.name == "number" && item.value && !item.value->empty()) return true;
  return false;
}

bool follows(const Url& url) {
  // An optional without a value differs from "0", so a missing "follow" item means yes.
  return url.value("follow") != std::optional<std::string>("0");
}

// The spellings strtod takes ("+1.5", ".5", "1e3", "0x1p3"), always with a decimal point,
// whatever the locale of the process says.
std::optional<double> parseNumber(std::string_view t) {
  // The sign is taken off here because from_chars accepts no "+", and because the "0x" test below
  // must see the digits first.
  bool negative = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  auto format = std::chars_format::general;
  // from_chars takes hex digits without their prefix. "-0x1p3" becomes "1p3", read as 8 and
  // returned as -8.
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    format = std::chars_format::hex;
    t.remove_prefix(2);
  }
  // from_chars takes no second sign, and neither does strtod.
  if (t.empty() || t.front() == '+' || t.front() == '-') return std::nullopt;
  double v = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v, format);
  // The whole text must be used up, so "12px" is refused; isfinite turns away the "inf" and "nan"
  // that from_chars reads.
  if (r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
  return negative ? -v : v;
}

PieRequest pieRequest(const Url& url, double primaryHeight) {
  PieRequest r;
  if (url.items.empty()) return r;
  // "open" with a value outranks the other actions. An unknown kind returns at once as
  // refreshOnly, without a look at the rest.
  if (std::optional<std::string> open = url.value("open")) {
    r.kind = text::lowercased(*open);
    if (r.kind != "workspace" && r.kind != "app" && r.kind != "window") {
      r.kind.clear();
      return r;
    }
    r.action = PieRequest::Action::open;
    std::optional<std::string> xs = url.value("x"), ys = url.value("y");
    std::optional<double> x = xs ? parseNumber(*xs) : std::nullopt;
    std::optional<double> y = ys ? parseNumber(*ys) : std::nullopt;
    // Both coordinates must parse, or the pie opens at the pointer. With a primary height of 1080,
    // y=100 becomes 980.
    if (x && y) r.at = ScreenPoint{*x, primaryHeight - *y};
    r.sticky = !url.anyOn("held");
    return r;
  }
  // Unlike anyOn, this asks only for a value: "key=0" counts and a bare "key" does not.
  auto anyValued = [&](std::string_view name) {
    for (const QueryItem& item : url.items)
      if (item.name == name && item.value) return true;
    return false;
  };
  // The order is the precedence: a URL with both "flip" and "close" gives none, not close. If no
  // test matches, the action stays refreshOnly.
  if (url.anyOn("flip")) {
    r.action = PieRequest::Action::none;
  } else if (url.anyOn("letgo")) {
    r.action = PieRequest::Action::letGo;
  } else if (anyValued("key") || anyValued("drag")) {
    r.action = PieRequest::Action::none;
  } else if (url.anyOn("close")) {
    r.action = PieRequest::Action::close;
  }
  return r;
}

}  // namespace vemble::UrlCore
