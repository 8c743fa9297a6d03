// The runs-itself card's looping drawings as numbers: where each loop stands at its worked
// positions, the still frames shown under reduced motion, and the seams where a loop has no jump.
#include "onboarding/core/CardLoops.h"

#include <gtest/gtest.h>

namespace vemble::tour {
namespace {

TEST(CardLoops, PulseRisesHoldsAndFalls) {
  struct Case {
    double t, want;
  } cases[] = {{0.0, 0},  {0.25, 0},   {0.325, 0.5}, {0.4, 1}, {0.6, 1},
               {0.85, 1}, {0.91, 0.5}, {0.97, 0},    {0.99, 0}};
  for (const Case& c : cases)
    EXPECT_NEAR(loopPulse(c.t, 0.25, 0.15, 0.85, 0.12), c.want, 1e-9) << c.t;
}

// The position is the fraction of the period gone by: 10 s of 4 is 2.5 turns, so 0.5, and a whole
// number of turns gives 0. A negative time wraps upwards, -1 s of 4 to 0.75. With reduce set the
// clock is ignored and the still value comes back as it is.
TEST(CardLoops, PositionFollowsTheClockOrStandsStill) {
  struct Case {
    double seconds, period, still;
    bool reduce;
    double want;
  } cases[] = {
      {0, 4.5, 0.55, false, 0},       {2.25, 4.5, 0.55, false, 0.5}, {9.0, 4.5, 0.55, false, 0},
      {10.0, 4.0, 0.55, false, 0.5},  {1e9, 4.5, 0.55, true, 0.55},  {3.15, 4.5, 0.1, true, 0.1},
      {-1.0, 4.0, 0.55, false, 0.75},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(loopPosition(c.seconds, c.period, c.still, c.reduce), c.want, 1e-9)
        << c.seconds << " s of " << c.period;
}

TEST(CardLoops, TheStillFramesUnderReducedMotion) {
  // The still position has to lie where the freeze is complete, hence the exact 1 for it and for
  // the second app's badge.
  const FreezeFrame freeze = freezeFrame(kFreezeLoop.still, 3);
  EXPECT_EQ(freeze.freeze, 1) << "the two other apps fully frozen";
  EXPECT_NEAR(freeze.memoryWidth, 36, 1e-9) << "the bar at 40 %";
  EXPECT_EQ(freeze.apps[1].badgeOpacity, 1);
  EXPECT_NEAR(freeze.apps[2].saturation, 0.2, 1e-9);
  EXPECT_NEAR(freeze.apps[2].opacity, 0.65, 1e-9);

  const RestartFrame restart = restartFrame(kRestartLoop.still);
  EXPECT_EQ(restart.arrowOpacity, 0) << "no arrow";
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(restart.opacity[i], 1);
    EXPECT_EQ(restart.scale[i], 1);
  }

  const PinnedFrame pinned = pinnedFrame(kPinnedLoop.still);
  EXPECT_EQ(pinned.iconX, 43) << "the music icon under the second workspace";
  EXPECT_NEAR(pinned.borderAlpha(1), 1, 1e-9);
  EXPECT_NEAR(pinned.borderAlpha(0), 0.35, 1e-9);

  const LinksFrame links = linksFrame(kLinksLoop.still);
  EXPECT_EQ(links.window, 1) << "the second window fully shown";
  EXPECT_NEAR(links.pointerOpacity, 0.4, 1e-9);
  // The same resting place that the pointer reaches in the moving loop.
  EXPECT_EQ(links.pointerX, -30);
  EXPECT_EQ(links.pointerY, 20);
}

TEST(CardLoops, TheFirstFrozenAppNeverGetsASnowflake) {
  for (double t = 0; t < 1; t += 0.01) {
    const FreezeFrame f = freezeFrame(t, 3);
    EXPECT_EQ(f.apps[0].badgeOpacity, 0) << t;
    EXPECT_EQ(f.apps[0].saturation, 1) << t;
    // The second app's badge follows the freeze value exactly at each sampled position, so the two
    // cannot drift apart during the ramps.
    EXPECT_EQ(f.apps[1].badgeOpacity, f.freeze) << t;
  }
}

TEST(CardLoops, RestartWindowsHaveNoJumpAtTheTurnAndComeBackInTurn) {
  // Samples both sides of the turn at 0.6. The earlier one is 1e-9 short of it, so its values may
  // differ slightly and get the looser tolerance of 1e-6.
  const RestartFrame before = restartFrame(0.6 - 1e-9), at = restartFrame(0.6);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(before.opacity[i], 0.2, 1e-6) << i;
    EXPECT_NEAR(at.opacity[i], 0.2, 1e-9) << i;
    EXPECT_NEAR(before.scale[i], 0.92, 1e-6) << i;
    EXPECT_NEAR(at.scale[i], 0.92, 1e-9) << i;
  }
  // Midway through the return the windows are staggered, the first ahead of the second and the
  // second ahead of the third. By 0.99 even the last must be back, or the loop would jump when it
  // starts again.
  const RestartFrame back = restartFrame(0.7);
  EXPECT_GT(back.opacity[0], back.opacity[1]);
  EXPECT_GT(back.opacity[1], back.opacity[2]);
  EXPECT_EQ(restartFrame(0.99).opacity[2], 1);
  EXPECT_NEAR(restartFrame(0.53).arrowDegrees, 180, 1e-9) << "half a turn halfway through";
}

TEST(CardLoops, ThePointerTravelsClicksAndFadesAsTheSecondWindowSpringsUp) {
  // The pointer goes from (-60, 40) to (-30, 20) and is halfway, at (-45, 30), at 0.2. It has
  // arrived before the click shows, and the second window is still at 0 when the click is full at
  // 0.36.
  struct Case {
    double t, pointerX, pointerY, click, window;
  } cases[] = {
      {0.0, -60, 40, 0, 0},  {0.2, -45, 30, 0, 0}, {0.34, -30, 20, 0.5, 0},
      {0.36, -30, 20, 1, 0}, {0.7, -30, 20, 0, 1},
  };
  for (const Case& c : cases) {
    const LinksFrame f = linksFrame(c.t);
    EXPECT_NEAR(f.pointerX, c.pointerX, 1e-9) << c.t;
    EXPECT_NEAR(f.pointerY, c.pointerY, 1e-9) << c.t;
    EXPECT_NEAR(f.click, c.click, 1e-9) << c.t;
    EXPECT_NEAR(f.window, c.window, 1e-9) << c.t;
  }
  EXPECT_NEAR(pinnedFrame(0).iconX, -43, 1e-9) << "under the first workspace";
  EXPECT_EQ(pinnedFrame(0).weight[0], 1);
}

}  // namespace
}  // namespace vemble::tour
