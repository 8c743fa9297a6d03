// What lies under the pointer on a shown pie, hover steps, the lens and the drag, as tables.
#include "pie/core/PiePointer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vemble {
namespace {

using namespace PieDims;
using PieHit = PiePointer::Hit;

// Turns an angle in radians and a distance into a point measured from the pie's centre. Y points
// up, so the -90 degree cases lie straight below the centre.
ScreenPoint at(double angle, double radius) {
  return {radius * std::cos(angle), radius * std::sin(angle)};
}

// Builds a shown pie with `ring` filled wedges followed by `gap` items, so with 3 and 2 the gap
// items are slots 3 and 4. Zero wedges means as many as there are ring items. A larger count
// leaves the last wedges empty, as on a short page; a smaller one would copy angles past the end
// of the list.
PiePointer::Scene scene(double s, int ring, int gap, double reach = 400, int wedges = 0) {
  PiePointer::Scene sc;
  int w = wedges ? wedges : ring;
  auto all = PieGeometry::angles(w);
  sc.angles.assign(all.begin(), all.begin() + ring);
  sc.slotCount = ring + gap;
  sc.layout = RingLayout::of(s, w, ring, ring + gap, reach);
  return sc;
}

TEST(PiePointerTest, HitTestBoundsAndOrder) {
  auto four = scene(1.1, 4, 0);
  auto a = four.angles;
  struct Case {
    const char* what;
    PiePointer::Scene sc;
    ScreenPoint p;
    PieHit hit;
  };
  // The dead zone scales with the pie: at 1.1 its edge is 62 * 1.1 = 68.2 points and already hits,
  // while 61.9 * 1.1 = 68.09 does not. An empty {} expects neither slot nor badge.
  const Case cases[] = {
      {"exactly on the dead zone's edge", four, at(a[1], 62 * 1.1), {1, {}}},
      {"just inside the dead zone", four, at(a[1], 61.9 * 1.1), {}},
      {"598 points out with the default reach", four, at(a[2], 598), {2, {}}},
      {"beyond the reach", four, at(a[2], 599), {}},
      {"unlimited reach",
       scene(1.1, 4, 0, std::numeric_limits<double>::infinity()),
       at(a[2], 1e6),
       {2, {}}},
      {"one item covers all but the gap", scene(1.1, 1, 0), at(-54 * kDeg, 100), {0, {}}},
      {"one item: the gap is empty", scene(1.1, 1, 0), at(-90 * kDeg, 100), {}},
      {"one gap item straight down", scene(1, 3, 1), at(-90 * kDeg, 100), {3, {}}},
      {"two gap items: a tie goes to the lower index",
       scene(1, 3, 2),
       at(-90 * kDeg, 100),
       {3, {}}},
      {"two gap items: the nearer one", scene(1, 3, 2), at(-80 * kDeg, 100), {4, {}}},
      {"the gap sector beyond the gap band falls to the ring",
       scene(1, 1, 1),
       at(-90 * kDeg, 600),
       {}},
      {"an empty wedge of a short page", scene(1, 3, 0, 400, 12), at(-300 * kDeg, 100), {}},
  };
  for (const Case& c : cases) {
    PieHit h = PiePointer::hit(c.sc, c.p);
    EXPECT_EQ(h.slot, c.hit.slot) << c.what;
    EXPECT_EQ(h.badge, c.hit.badge) << c.what;
  }
}

TEST(PiePointerTest, BadgePillButtonsWinAndGrowWhileHot) {
  auto sc = scene(1, 4, 0);
  sc.hovered = 1;
  sc.hoveredButtons = {BadgeButton::rename, BadgeButton::delete_};
  // The 2 is the number of buttons set above. They sit 8.5 points either side of this centre, and
  // hits on them take precedence over the slot below.
  auto c = *sc.layout.badgePillCenter(1, sc.angles, 2);
  EXPECT_EQ(PiePointer::hit(sc, {c.x - 8.5, c.y}), (PieHit{1, BadgeButton::rename}));
  EXPECT_EQ(PiePointer::hit(sc, {c.x + 8.5, c.y}), (PieHit{1, BadgeButton::delete_}));
  EXPECT_EQ(PiePointer::hit(sc, {c.x, c.y}), (PieHit{1, BadgeButton::rename}))
      << "where neighbours overlap the left one wins";
  // This point is 11.5 right of the delete button's centre: outside its normal size, but inside
  // once badgeHot enlarges it.
  ScreenPoint edge{c.x + 8.5 + 8.5 + 3, c.y};
  EXPECT_NE(PiePointer::hit(sc, edge).badge, BadgeButton::delete_);
  sc.badgeHot = true;
  EXPECT_EQ(PiePointer::hit(sc, edge).badge, BadgeButton::delete_) << "1.12 times larger";
  // With no buttons on the hovered slot the same place gives no badge, even though badgeHot is
  // still set.
  sc.hoveredButtons = {};
  EXPECT_FALSE(PiePointer::hit(sc, {c.x - 8.5, c.y}).badge);
}

TEST(PiePointerTest, HoverStepsWrapOverRingAndGap) {
  struct Case {
    std::optional<int> hovered;
    int k, n;
    std::optional<int> to;
  };
  // A step wraps modulo the slot count: 2 + 7 = 9, and 9 mod 5 = 4. Without a hover, step 1 enters
  // at slot 0, while -1 and 0 enter at the last slot. A pie with no slots has no target.
  const Case cases[] = {
      {4, 1, 5, 0},
      {0, -1, 5, 4},
      {std::nullopt, -1, 5, 4},
      {std::nullopt, 1, 5, 0},
      {std::nullopt, 0, 5, 4},
      {2, 7, 5, 4},
      {1, 1, 0, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PiePointer::stepHover(c.hovered, c.k, c.n), c.to) << c.k << " of " << c.n;
}

TEST(PiePointerTest, TheLensTurnsTheShortWay) {
  auto a = PieGeometry::angles(6);
  // From the last slot to the first the lens crosses the gap: one whole turn back.
  double turn = PiePointer::lensTurn(0, 5, 0, a);
  // Six slots stand about 48 degrees apart, so from slot 5 to slot 0 it is some 242 degrees along
  // the ring but only 118 across the gap. Angles fall from slot to slot, hence the whole turn is
  // subtracted.
  EXPECT_NEAR(turn, -2 * kPi, 1e-12);
  EXPECT_LE(std::fabs(a[5] - (a[0] + turn)), kPi);
  EXPECT_EQ(PiePointer::lensTurn(0, 1, 2, a), 0);
  // The first argument is the turn gathered so far, so crossing the gap the other way takes it
  // back to zero.
  EXPECT_NEAR(PiePointer::lensTurn(-2 * kPi, 0, 5, a), 0, 1e-12);
}

TEST(PiePointerTest, DropPositionsAndDragSpots) {
  // The first true flag gives the index. When no item may move the result is the list's size, one
  // past the last index.
  EXPECT_EQ(PiePointer::firstMovable({false, true, true}), 1);
  EXPECT_EQ(PiePointer::firstMovable({false, false}), 2);
  // Twelve slots end at index 11, and the next arrow holds that one, which leaves 10. An empty
  // ring gives -1, so no index lies in its range.
  EXPECT_EQ(PiePointer::lastMovable(12, true), 10);
  EXPECT_EQ(PiePointer::lastMovable(5, false), 4);
  EXPECT_EQ(PiePointer::lastMovable(0, false), -1);

  double wedge = kRingArc / 6;
  auto a = PieGeometry::angles(6);
  struct Case {
    const char* what;
    ScreenPoint p;
    int first, last;
    int target;
    double angleDeg;
  };
  // Target and angle are limited separately. The target is kept within first..last, while the
  // angle follows the pointer and stops only at the ring's ends, -125 and -415 degrees. So -60,
  // which is the same direction as -420, stops at -415 with target 5.
  const Case cases[] = {
      {"on slot 3", at(a[3], 100), 0, 5, 3, a[3] / kDeg},
      {"towards a first item that stays put", at(a[0], 100), 1, 5, 1, a[0] / kDeg},
      {"never onto the next arrow", at(a[5], 100), 0, 4, 4, a[5] / kDeg},
      {"over the gap, nearer its left end", at(-120 * kDeg, 100), 0, 5, 0, -125},
      {"over the gap, nearer its right end", at(-60 * kDeg, 100), 0, 5, 5, -415},
  };
  for (const Case& c : cases) {
    auto spot = PiePointer::dragSpot(c.p, wedge, c.first, c.last);
    EXPECT_EQ(spot.target, c.target) << c.what;
    EXPECT_NEAR(spot.angle / kDeg, c.angleDeg, 1e-6) << c.what;
  }
}

TEST(PiePointerTest, CurvesOfTheAnimatedChanges) {
  using PiePointer::Curve;
  EXPECT_EQ(PiePointer::Curves::kHover, (Curve{Curve::Kind::spring, 0.2, 0.78}));
  EXPECT_EQ(PiePointer::Curves::kBadge, (Curve{Curve::Kind::spring, 0.22, 0.72}));
  // Only the kind is pinned here; the other curves are compared with their numbers as well.
  EXPECT_EQ(PiePointer::Curves::kNextHint.kind, Curve::Kind::easeOut);
  EXPECT_EQ(PiePointer::Curves::kDragTarget, (Curve{Curve::Kind::spring, 0.32, 0.72}));
}

}  // namespace
}  // namespace vemble
