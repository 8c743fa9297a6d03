#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pie/core/PieGeometry.h"
#include "pie/core/PieModel.h"

namespace vemble {

// How keys move the hover of an open pie, and what an item command leaves behind.
//
// The stepping order: the ring items of all pages in ring order, then the gap items in reverse
// order (index ringCount + j is gap item gapCount − 1 − j).
namespace PieSteps {

// The keys by recency: the content's recent keys that are in the pie, then its unranked keys in
// ring order; the rest are left out.
std::vector<std::string> recentOrder(const std::vector<std::string>& ringKeys,
                                     const std::vector<std::string>& gapKeys,
                                     const std::vector<std::string>& recentKeys,
                                     const std::set<std::string>& unrankedKeys);

// The key after the keyboard's hovered key in that order (orders of 3 keys or more).
std::optional<std::string> nextHint(const std::vector<std::string>& order,
                                    const std::optional<std::string>& keyHovered);

// Where stepping by recency goes: an index into `order`. `hovered` absent: nothing hovered.
// Absent (fall back to plain stepping) with fewer than two keys or a hovered key not in it.
std::optional<int> recentTarget(const std::vector<std::string>& order,
                                const std::optional<std::string>& hovered, int step);

// What is hovered, for stepping across pages.
struct From {
  enum class Kind { nothing, previousArrow, nextArrow, ring, gap };
  Kind kind = Kind::nothing;
  int index = -1;  // ring: the ring index of its key (−1 not found); gap: its gap slot k
};
// The index in the stepping order to go to; absent when the pie has no items.
std::optional<int> acrossTarget(From from, int step, PieRange shown, int ringCount, int gapCount,
                                std::optional<int> start);

// What an item command does after the item's own closure ran.
enum class Rest { point, slot };
struct Effect {
  bool marksActedOn = false;  // a key release on the item picks nothing
  bool expects = false;       // shows the expected result at once
  bool leaves = false, flipsDim = false;
  double grace = 0;
  bool reloads = false;  // reloads at once instead
  Rest rest = Rest::point;
  friend bool operator==(const Effect&, const Effect&) = default;
};
// Absent for the keys that are not item commands (next, previous, select).
std::optional<Effect> effect(PieKey key, PieKind::Case pie, bool gapItem, size_t miniIcons,
                             const std::vector<PieKey>& badgeKeys);

}  // namespace PieSteps

}  // namespace vemble
