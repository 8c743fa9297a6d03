/*
 * Turns a text value into the UUID of one active display. The value is trimmed and lowercased, the
 * main display is picked and the rest are sorted by left edge; then come the two words, a number
 * read by parseDecimal, and last a comparison with the UUIDs. The order matters: a value that
 * parses as a number is never compared with a UUID, even when the number is out of range.
 */
#include "workspaces/core/DisplayParam.h"

#include <algorithm>
#include <charconv>

#include "base/Text.h"

namespace vemble::DisplayParam {

namespace {
// Spaces and tabs at both ends go; line breaks stay (they make the value name nothing).
std::string trimBlanksForDisplay(std::string_view s) {
  std::u32string u = text::toUtf32(s);
  size_t b = 0, e = u.size();
  while (b < e && text::isHorizontalSpace(u[b])) ++b;
  while (e > b && text::isHorizontalSpace(u[e - 1])) --e;
  return text::fromUtf32(std::u32string_view(u).substr(b, e - b));
}
}  // namespace

std::optional<int64_t> parseDecimal(std::string_view t) {
  if (t.empty()) return std::nullopt;
  bool negative = false;
  if (t.front() == '+' || t.front() == '-') {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  // A lone sign leaves nothing here and a second sign is not a digit, so "+" and "--1" both give
  // none.
  if (t.empty() || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  // Parsed with its sign so that the most negative value is in range.
  std::string digits = negative ? "-" + std::string(t) : std::string(t);
  int64_t value = 0;
  // A value beyond 64 bits, such as 9223372036854775808, comes back as an error and gives none
  // instead of a clamped number.
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::optional<std::string> resolve(std::string_view param, const std::vector<Entry>& entries) {
  std::string p = text::lowercased(trimBlanksForDisplay(param));
  if (p.empty() || entries.empty()) return std::nullopt;
  auto mainIt =
      std::find_if(entries.begin(), entries.end(), [](const Entry& e) { return e.isMain; });
  // When no entry is flagged as main the first one stands in; the check above guarantees there is
  // one.
  const Entry& main = mainIt != entries.end() ? *mainIt : entries.front();
  std::vector<Entry> others;
  for (const Entry& e : entries)
    if (!(e == main)) others.push_back(e);
  // Stable, so displays with the same left edge keep their listed order and their numbers.
  std::stable_sort(others.begin(), others.end(),
                   [](const Entry& a, const Entry& b) { return a.frame.minX() < b.frame.minX(); });
  if (p == "main") return main.uuid;
  if (p == "secondary") {
    if (others.empty()) return std::nullopt;
    return others.front().uuid;
  }
  if (auto k = parseDecimal(p)) {
    int64_t count = static_cast<int64_t>(others.size()) + 1;
    if (*k < 1 || *k > count) return std::nullopt;
    // With three displays, 1 is the main one, 2 is others[0] and 3 is others[1]; the range check
    // above keeps the index inside the list.
    return *k == 1 ? main.uuid : others[static_cast<size_t>(*k - 2)].uuid;
  }
  for (const Entry& e : entries)
    if (text::lowercased(e.uuid) == p) return e.uuid;
  return std::nullopt;
}

}  // namespace vemble::DisplayParam
