#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Unicode text operations on UTF-8 strings. Invalid UTF-8 reads as U+FFFD.
namespace vemble::text {

// User-perceived characters (extended grapheme clusters): "e" + U+0301, a flag and a family emoji
// joined with zero-width joiners each count as one.
size_t graphemeCount(std::string_view s);
std::vector<std::string> graphemes(std::string_view s);
// The first maxGraphemes characters, never splitting one.
std::string clipGraphemes(std::string_view s, size_t maxGraphemes);

// Full Unicode lower-casing, independent of the locale ("ÀÉ" -> "àé").
std::string lowercased(std::string_view s);
// Equal once both sides are lower-cased.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// Ordering in the current locale (QLocale()), ignoring case but not accents: negative, zero or
// positive. Names that differ only in case compare equal, so a stable sort keeps their order.
// The C locale has no collation of its own; it gets the Unicode root order (as in en_US) rather
// than code-point order, so "é" still sorts next to "e".
int localizedCompare(std::string_view a, std::string_view b);
// Strict weak ordering over localizedCompare, for std::sort and std::stable_sort.
struct LocalizedLess {
  bool operator()(std::string_view a, std::string_view b) const {
    return localizedCompare(a, b) < 0;
  }
};

// Full Unicode upper-casing, independent of the locale ("ßa" -> "SSA").
std::string uppercased(std::string_view s);

// Code points and back; invalid UTF-8 reads as U+FFFD.
std::u32string toUtf32(std::string_view s);
std::string fromUtf32(std::u32string_view s);
std::string fromUtf16(std::u16string_view s);

// Spaces and tabs of every script (Unicode's space separators and the tab), not line breaks.
bool isHorizontalSpace(char32_t c);
// Unicode punctuation (the P* categories).
bool isPunctuation(char32_t c);
// Unicode letters and numbers (the L* and N* categories).
bool isLetterOrNumber(char32_t c);
// Control and format characters (Unicode's Cc and Cf categories: C0, C1, zero-width joiners,
// direction marks).
bool isControlCharacter(char32_t c);

// Without white space and line breaks (Unicode's, such as U+00A0 and U+2028) at both ends.
std::string trimmed(std::string_view s);

// The parts in order with `separator` between each two ("" for none).
template <class Range>
std::string joined(const Range& parts, std::string_view separator = {}) {
  std::string out;
  bool first = true;
  for (const auto& part : parts) {
    if (!first) out += separator;
    first = false;
    out += part;
  }
  return out;
}

}  // namespace vemble::text
