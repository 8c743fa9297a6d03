/*
 * Arranges ring items by a remembered order of keys, and edits and filters those orders. The
 * remembered list may hold keys that are not in the pie now, so an item can return to its old
 * place. lay yields both the updated list and the shown order, and move takes such a pair,
 * translating shown positions into places in the list.
 */
#include "pie/core/SlotOrder.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "pie/core/PieGeometry.h"

namespace vemble::SlotOrder {

std::vector<PieItem> unique(const std::vector<PieItem>& items) {
  std::unordered_set<std::string> seen;
  std::vector<PieItem> out;
  out.reserve(items.size());
  // The first item with a key wins, and the order is kept.
  for (const PieItem& item : items)
    if (seen.insert(item.key).second) out.push_back(item);
  return out;
}

Laid lay(const std::vector<std::string>& remembered, const std::vector<std::string>& ringKeys) {
  Laid out;
  // A list read back with a key twice counts by its first place.
  std::unordered_set<std::string> known;
  for (const std::string& key : remembered)
    if (known.insert(key).second) out.remembered.push_back(key);
  // New keys go to the end, so known ones keep their places.
  for (const std::string& key : ringKeys)
    if (known.insert(key).second) out.remembered.push_back(key);

  std::unordered_set<std::string> present(ringKeys.begin(), ringKeys.end());
  std::vector<std::string>& list = out.remembered;
  // Only absent keys are dropped, the earliest in the list first. If every key left is present,
  // the list may stay longer than kCap.
  while (list.size() > kCap) {
    auto absent = std::find_if(list.begin(), list.end(),
                               [&](const std::string& key) { return !present.contains(key); });
    if (absent == list.end()) break;
    list.erase(absent);
  }

  std::unordered_map<std::string, size_t> place;
  for (size_t i = 0; i < list.size(); ++i) place.emplace(list[i], i);
  out.shown.reserve(ringKeys.size());
  // Sorting stays within a page: the incoming ring order decides which page a key is on, the
  // remembered order only its place there. Every ring key has a place, since it was added above
  // and present keys are not dropped.
  for (const PieRange& r : PieGeometry::pages(static_cast<int>(ringKeys.size()))) {
    std::vector<std::string> page(ringKeys.begin() + r.start, ringKeys.begin() + r.end);
    std::sort(page.begin(), page.end(),
              [&](const std::string& a, const std::string& b) { return place[a] < place[b]; });
    out.shown.insert(out.shown.end(), page.begin(), page.end());
  }
  return out;
}

std::optional<std::vector<std::string>> move(const std::vector<std::string>& remembered,
                                             const std::vector<std::string>& shown, int from,
                                             int to) {
  int n = static_cast<int>(shown.size());
  if (from < 0 || to < 0 || from >= n || to >= n) return std::nullopt;
  auto i = std::find(remembered.begin(), remembered.end(), shown[static_cast<size_t>(from)]);
  auto j = std::find(remembered.begin(), remembered.end(), shown[static_cast<size_t>(to)]);
  if (i == remembered.end() || j == remembered.end()) return std::nullopt;
  std::vector<std::string> list = remembered;
  auto at = static_cast<size_t>(i - remembered.begin());
  auto target = static_cast<size_t>(j - remembered.begin());
  std::string key = list[at];
  list.erase(list.begin() + static_cast<long>(at));
  // The key takes the index the target had before the removal. In a, b, c, d, moving a onto c
  // gives b, c, a, d, and moving d onto b gives a, d, b, c.
  list.insert(list.begin() + static_cast<long>(std::min(target, list.size())), key);
  return list;
}

// Keeps only application and window orders whose workspace is live. A context with a single part,
// such as "workspace", is dropped.
Orders storable(const Orders& orders, const std::set<std::string>& liveWorkspaces,
                const std::set<std::string>& practiceBundleIDs) {
  Orders out;
  for (const auto& [context, keys] : orders) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (parts.size() < 3 && start <= context.size()) {
      // The third part takes the rest of the context, further bars included. Empty parts are not
      // counted.
      size_t bar = parts.size() == 2 ? std::string::npos : context.find('|', start);
      std::string part =
          context.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
      if (!part.empty()) parts.push_back(part);
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    if (parts.size() < 2 || (parts[0] != "app" && parts[0] != "window") ||
        !liveWorkspaces.contains(parts[1]))
      continue;
    std::vector<std::string> kept;
    // An order left with no keys is still stored, as an empty list.
    for (const std::string& key : keys)
      if (!practiceBundleIDs.contains(key)) kept.push_back(key);
    out.emplace(context, std::move(kept));
  }
  return out;
}

}  // namespace vemble::SlotOrder
