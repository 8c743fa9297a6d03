/*
 * Works out where a key step takes the hover, and what to expect after an item command. The
 * recency order is built first, and both the hint and the recency target index into it; when there
 * is no recency target, acrossTarget steps by position instead. Everything is computed from the
 * arguments, with keys as the identity of items and indices wrapping at both ends.
 */
#include "pie/core/PieSteps.h"

#include <algorithm>
#include <unordered_set>

namespace vemble::PieSteps {

std::vector<std::string> recentOrder(const std::vector<std::string>& ringKeys,
                                     const std::vector<std::string>& gapKeys,
                                     const std::vector<std::string>& recentKeys,
                                     const std::set<std::string>& unrankedKeys) {
  std::vector<std::string> keys = ringKeys;
  // Gap keys join in reverse to match the stepping order, which also fixes the order of unranked
  // gap keys.
  keys.insert(keys.end(), gapKeys.rbegin(), gapKeys.rend());
  std::unordered_set<std::string> inPie(keys.begin(), keys.end()), taken;
  std::vector<std::string> out;
  // A key listed twice would make stepping loop between its places; it counts once.
  for (const std::string& key : recentKeys)
    if (inPie.contains(key) && taken.insert(key).second) out.push_back(key);
  for (const std::string& key : keys)
    if (unrankedKeys.contains(key) && taken.insert(key).second) out.push_back(key);
  return out;
}

std::optional<std::string> nextHint(const std::vector<std::string>& order,
                                    const std::optional<std::string>& keyHovered) {
  if (!keyHovered || order.size() < 3) return std::nullopt;
  auto at = std::find(order.begin(), order.end(), *keyHovered);
  if (at == order.end()) return std::nullopt;
  // The last key's hint wraps to the first.
  return order[(static_cast<size_t>(at - order.begin()) + 1) % order.size()];
}

std::optional<int> recentTarget(const std::vector<std::string>& order,
                                const std::optional<std::string>& hovered, int step) {
  int n = static_cast<int>(order.size());
  if (n < 2) return std::nullopt;
  // With nothing hovered, a forward step skips the first key and lands on index 1, while a
  // backward step takes the last.
  if (!hovered) return step > 0 ? 1 : n - 1;
  auto at = std::find(order.begin(), order.end(), *hovered);
  if (at == order.end()) return std::nullopt;
  int i = static_cast<int>(at - order.begin());
  return ((i + step) % n + n) % n;
}

// Turns the hovered place into an index over all pages, then wraps it. An arrow leads to the
// neighbouring page's nearest item or back into the shown page, depending on the direction.
std::optional<int> acrossTarget(From from, int step, PieRange shown, int ringCount, int gapCount,
                                std::optional<int> start) {
  int total = ringCount + gapCount;
  if (total <= 0) return std::nullopt;
  int d = 0;
  switch (from.kind) {
    case From::Kind::nothing:
      d = start ? *start : (step > 0 ? shown.start : shown.end - 1);
      break;
    case From::Kind::previousArrow:
      d = step > 0 ? shown.start : shown.start - 1;
      break;
    case From::Kind::nextArrow:
      d = step > 0 ? shown.end : shown.end - 1;
      break;
    case From::Kind::ring:
      // A ring key that was not found counts as the first item of the shown page.
      d = (from.index < 0 ? shown.start : from.index) + step;
      break;
    case From::Kind::gap:
      // With 8 ring and 3 gap items, gap slot 0 has index 8 + 2 = 10. A forward step gives 11,
      // which wraps to ring item 0.
      d = ringCount + (gapCount - 1 - from.index) + step;
      break;
  }
  return (d % total + total) % total;
}

std::optional<Effect> effect(PieKey key, PieKind::Case pie, bool gapItem, size_t miniIcons,
                             const std::vector<PieKey>& badgeKeys) {
  auto offers = [&](PieKey k) {
    return std::find(badgeKeys.begin(), badgeKeys.end(), k) != badgeKeys.end();
  };
  Effect e;
  switch (key) {
    case PieKey::next:
    case PieKey::previous:
    case PieKey::select:
      return std::nullopt;
    case PieKey::quit:
      e.expects = e.leaves = true;
      e.grace = 3.0;
      return e;
    case PieKey::hide:
    case PieKey::minimize:
      e.marksActedOn = e.expects = true;
      // The dimming flips only when the item offers this key among its badge keys; the other
      // effects apply regardless.
      e.flipsDim = offers(key);
      e.grace = 1.5;
      e.rest = Rest::slot;
      return e;
    case PieKey::close:
      e.marksActedOn = e.expects = true;
      e.grace = 1.5;
      // An application on the ring leaves only with fewer than two mini icons; with more it stays
      // and the hover rests on its slot. Other ring items leave, and gap items stay.
      if (pie == PieKind::Case::app && !gapItem) {
        e.leaves = miniIcons < 2;
        e.rest = miniIcons >= 2 ? Rest::slot : Rest::point;
      } else {
        e.leaves = !gapItem;
      }
      return e;
    case PieKey::pin:
      e.reloads = true;
      return e;
    case PieKey::keep:
      e.reloads = true;
      e.rest = Rest::slot;
      return e;
  }
  return std::nullopt;
}

}  // namespace vemble::PieSteps
