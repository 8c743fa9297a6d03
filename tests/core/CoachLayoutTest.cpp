// The tour card's size and placement and the overlay's arrows, against worked values.
#include <gtest/gtest.h>

#include <cmath>

#include "onboarding/core/CoachLayout.h"

namespace vemble::tour {
namespace {

TEST(CoachCardSize, RoundsUpAndFallsBackOutsideTheBounds) {
  struct Case {
    Size ideal, panel;
  };
  const Case cases[] = {
      {{359.2, 120.4}, {360, 121}}, {{0, 0}, {360, 200}},         {{2400, 100}, {360, 200}},
      {{300, 2001}, {360, 200}},    {{2000, 2000}, {2000, 2000}}, {{0.5, 10}, {1, 10}},
      {{10, -3}, {360, 200}},       {{NAN, 10}, {360, 200}},
  };
  for (const Case& c : cases) EXPECT_EQ(measuredCardSize(c.ideal), c.panel) << c.ideal.w;
}

TEST(CoachCardSize, RefitsOnlyOnAWholePointOfChange) {
  struct Case {
    Size reported, panel;
    std::optional<Size> next;
  };
  const Case cases[] = {
      {{359.3, 199.6}, {360, 200}, std::nullopt},
      {{360.2, 200}, {360, 200}, Size{361, 200}},
      {{360, 220}, {360, 200}, Size{360, 220}},
      {{0, 220}, {360, 200}, std::nullopt},
      {{300, -1}, {360, 200}, std::nullopt},
      // The shown size's bounds do not apply to a refit.
      {{2400, 200}, {360, 200}, Size{2400, 200}},
  };
  for (const Case& c : cases) EXPECT_EQ(refitSize(c.reported, c.panel), c.next) << c.reported.w;
}

TEST(CoachCardPlacement, EachPlacementOnTheVisibleFrame) {
  const ScreenRect vf{0, 0, 1440, 875};
  const ScreenRect status{1200, 875, 30, 24};
  struct Case {
    const char* name;
    CardPlacement placement;
    Size size;
    std::optional<ScreenRect> status;
    ScreenPoint at, origin;
  };
  using P = CardPlacement;
  const Case cases[] = {
      {"centre", P::center, {360, 200}, std::nullopt, {}, {540, 378}},
      {"bottom", P::bottom, {360, 200}, std::nullopt, {}, {540, 110}},
      {"below the status item", P::belowMenuBar, {360, 200}, status, {}, {895, 555}},
      {"status item hidden", P::belowMenuBar, {360, 200}, std::nullopt, {}, {920, 555}},
      // The left bound, then the right one winning.
      {"status item far left",
       P::belowMenuBar,
       {360, 200},
       ScreenRect{0, 875, 30, 24},
       {},
       {12, 555}},
      {"at, half points", P::at, {360, 200}, std::nullopt, {100.5, 200.5}, {101, 201}},
      {"at, clamped low", P::at, {360, 200}, std::nullopt, {-100.5, -3}, {8, 8}},
      {"at, clamped high", P::at, {360, 200}, std::nullopt, {1400, 800}, {1072, 667}},
      // Too wide: the right margin wins and the left edge falls off the screen.
      {"wider than the screen", P::center, {1500, 200}, std::nullopt, {}, {-68, 378}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cardOrigin(c.placement, c.size, vf, c.status, c.at), c.origin) << c.name;
  EXPECT_EQ(wholePoint(100.5), 101);
  EXPECT_EQ(wholePoint(-100.5), -101);
  // A screen whose visible frame does not start at zero.
  EXPECT_EQ(cardOrigin(P::center, {360, 200}, {1440, -200, 1920, 1055}, std::nullopt),
            (ScreenPoint{2220, 268}));
}

// An open pie pushes the card aside: below or above it where there is room, else beside it,
// whichever is nearest; a card clear of it stays.
TEST(CoachCardPlacement, ACardStepsClearOfAnOpenPie) {
  const ScreenRect vf{0, 0, 1440, 876};
  const Size card{440, 380};
  const ScreenPoint bottom{500, 110};
  struct Case {
    const char* name;
    ScreenPoint pie;
    ScreenPoint want;
  } cases[] = {
      // In the middle of the screen: no room above or below, so beside it (left when both sides
      // are as near).
      {"middle", {720, 450}, {80, 110}},
      // Right of the middle: no room on its right.
      {"right of the middle", {800, 450}, {160, 110}},
      // High up: the card keeps its place.
      {"high", {720, 760}, {500, 110}},
      // Low: the card goes above it.
      {"low", {720, 160}, {500, 350}},
  };
  for (const Case& c : cases) {
    const ScreenRect area = pieArea(c.pie, 158);
    const ScreenPoint got = clearOf(bottom, card, vf, area);
    EXPECT_EQ(got, c.want) << c.name;
    EXPECT_FALSE((ScreenRect{got.x, got.y, card.w, card.h}).intersects(area)) << c.name;
  }
  // Nowhere to go on a small screen: it stays.
  EXPECT_EQ(clearOf(bottom, card, {0, 0, 900, 600}, pieArea({450, 300}, 158)), bottom);
}

TEST(CalloutGeometry, ScreenPointsInTheOverlaysView) {
  EXPECT_EQ(overlayPoint({100, 800}, {0, 0, 1440, 900}), (Point{100, 100}));
  EXPECT_EQ(overlayPoint({1500, 700}, {1440, -200, 1920, 1080}), (Point{60, 180}));
}

void expectNear(Point got, Point want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 0.01) << what;
  EXPECT_NEAR(got.y, want.y, 0.01) << what;
}

TEST(CalloutGeometry, ShaftAndBarbs) {
  ArrowGeometry g = arrowGeometry({0, 0}, {100, 0}, arrowInset(0), arrowTailInset(false));
  expectNear(g.start, {0, 0}, "start");
  expectNear(g.end, {98, 0}, "end");
  expectNear(g.control, {49, 18}, "control: bowed downwards on screen");
  EXPECT_NEAR(g.arrival, std::atan2(-18, 49), 1e-9);
  EXPECT_NEAR(g.arrival, -0.352, 0.001);
  expectNear(g.barbA, {91.80, 9.09}, "barb A");
  expectNear(g.tip, {98, 0}, "tip");
  expectNear(g.barbB, {87.39, -2.91}, "barb B");

  // A ring of 30 stops the arrow 34 points short; a label starts the shaft 18 points out.
  g = arrowGeometry({0, 0}, {100, 0}, arrowInset(30), arrowTailInset(true));
  expectNear(g.end, {66, 0}, "ringed end");
  expectNear(g.start, {18, 0}, "labelled start");
  expectNear(g.control, {42, 18}, "control of the trimmed shaft");
  EXPECT_EQ(arrowInset(-1), 2);

  // From the target itself: no direction, the head points along 0 and both barbs lie left.
  g = arrowGeometry({50, 50}, {50, 50}, arrowInset(0), arrowTailInset(true));
  expectNear(g.start, {50, 50}, "degenerate start");
  expectNear(g.end, {50, 50}, "degenerate end");
  EXPECT_EQ(g.arrival, 0);
  EXPECT_LT(g.barbA.x, 50);
  EXPECT_LT(g.barbB.x, 50);
}

TEST(CalloutGeometry, TheRingSwingsBetweenItsTwoStates) {
  struct Case {
    double seconds, scale, opacity;
  };
  const Case cases[] = {
      {0, 0.96, 1}, {0.9, 1.12, 0.55}, {1.8, 0.96, 1}, {2.7, 1.12, 0.55}, {0.45, 1.04, 0.775},
  };
  for (const Case& c : cases) {
    RingPulse p = ringPulse(pulseSwell(c.seconds));
    EXPECT_NEAR(p.scale, c.scale, 1e-9) << c.seconds;
    EXPECT_NEAR(p.opacity, c.opacity, 1e-9) << c.seconds;
  }
}

}  // namespace
}  // namespace vemble::tour
