// The switch display's decisions, as tables at virtual times.
#include "pies/core/HUDCore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vemble::hud_core_test {

using HUDCore::CardPlace, HUDCore::Ease, HUDCore::FollowPlaces, HUDCore::MorphStep, HUDCore::Notice,
    HUDCore::Seen, HUDCore::Verdict;
using HUDCore::crossed, HUDCore::duration, HUDCore::eased, HUDCore::follow, HUDCore::followTravel,
    HUDCore::followWidth, HUDCore::hideAfterSwipe, HUDCore::morph, HUDCore::place, HUDCore::slide,
    HUDCore::slideTravel, HUDCore::tell, HUDCore::whole;
using HUDCore::kSettleEase, HUDCore::kSettleSeconds, HUDCore::kSlideEase, HUDCore::kSlideSeconds;

const Uuid kA = Uuid::parse("00000000-0000-0000-0000-00000000000A").value();
const Uuid kB = Uuid::parse("00000000-0000-0000-0000-00000000000B").value();

TEST(HUDCoreTest, TellsARealSwitchFromOtherNotices) {
  struct Case {
    std::string name;
    // Seen is the workspace and serial remembered from the last notice. A Notice holds the active
    // workspace, whether workspaces are per display, the serial, the switched display and the
    // previous workspace.
    Seen seen;
    Notice notice;
    bool show;
    std::optional<std::string> display;
    std::optional<Uuid> previous;
    Seen after;
  };
  const std::vector<Case> cases = {
      {"no active workspace", {kA, 3}, {std::nullopt, false, 3, {}, {}}, false, {}, {}, {kA, 3}},
      {"same workspace: a rename or recolour",
       {kA, 3},
       {kA, false, 3, {}, {}},
       false,
       {},
       {},
       {kA, 3}},
      {"another workspace", {kA, 3}, {kB, false, 3, {}, {}}, true, {}, kA, {kB, 3}},
      {"the launch notice after start", {kA, 0}, {kA, false, 0, {}, {}}, false, {}, {}, {kA, 0}},
      {"per display, serial unchanged, other active: remembered, no card",
       {kA, 3},
       {kB, true, 3, "D2", kA},
       false,
       {},
       {},
       {kB, 3}},
      {"per display, a new serial on the same workspace still shows",
       {kA, 3},
       {kA, true, 4, "D2", kB},
       true,
       "D2",
       kB,
       {kA, 4}},
      {"per display without a switched display: under the pointer",
       {kA, 3},
       {kB, true, 5, std::nullopt, std::nullopt},
       true,
       {},
       {},
       {kB, 5}},
  };
  for (const Case& c : cases) {
    // Without per-display workspaces a different active workspace decides, and the previous one is
    // taken from seen. With them only a new serial decides, and the previous one comes from the
    // notice: in the same-workspace row it is kB although kA was remembered.
    const Verdict v = tell(c.seen, c.notice);
    EXPECT_EQ(v.show, c.show) << c.name;
    EXPECT_EQ(v.display, c.display) << c.name;
    EXPECT_EQ(v.previous, c.previous) << c.name;
    // This is the state to pass into the next call. It can move on without a card, as in the
    // unchanged-serial row, where kB is remembered; a notice without an active workspace leaves it
    // as it was.
    EXPECT_EQ(v.seen, c.after) << c.name;
  }
}

TEST(HUDCoreTest, DurationsSlidesAndPlace) {
  EXPECT_EQ(duration(false), 1.5);
  EXPECT_EQ(duration(true), 2.0);
  struct Case {
    bool reduce, previous, showing;
    int step, slide;
  };
  const std::vector<Case> slides = {
      {false, false, false, 1, 0},  {false, true, false, 1, 1}, {false, false, true, -1, -1},
      {false, true, true, 3, 1},    {false, true, true, 0, 0},  {true, true, true, 1, 0},
      {false, false, true, -2, -1},
  };
  // Only the direction of the step matters, so 3 gives 1 and -2 gives -1. The result is 0 with
  // reduced motion, for a step of 0, or when there is neither a previous workspace nor a card
  // already showing.
  for (const Case& c : slides)
    EXPECT_EQ(slide(c.reduce, c.previous, c.showing, c.step), c.slide)
        << c.reduce << c.previous << c.showing << " step " << c.step;

  // Centred, 40 above the visible frame's bottom; halves away from zero.
  EXPECT_EQ(place({121, 40}, {0, 70, 1440, 800}), (ScreenRect{660, 110, 121, 40}));
  // x is 1440 + (1920 - 120) / 2 = 2340. y grows upwards, so 40 is added to the frame's lower
  // edge. In the case above, (1440 - 121) / 2 = 659.5 becomes 660.
  EXPECT_EQ(place({120, 40}, {1440, 0, 1920, 1080}), (ScreenRect{2340, 40, 120, 40}));
  EXPECT_EQ(whole(2.5), 3);
  // The negative half tells this rounding from adding 0.5 and rounding down, which would give -2.
  EXPECT_EQ(whole(-2.5), -3);
}

TEST(HUDCoreTest, TheBezierMorphAtVirtualTimes) {
  // The ease's ends and a few values of each curve in use.
  for (const Ease& e : {kSlideEase, kSettleEase}) {
    EXPECT_NEAR(eased(e, 0), 0, 1e-6);
    EXPECT_NEAR(eased(e, 1), 1, 1e-6);
  }
  EXPECT_NEAR(eased(kSlideEase, 0.5), 0.9461, 1e-3);
  // The spring-back further down rests on this value: 200 - 100 × 0.8024 = 119.76, rounded to a
  // width of 120.
  EXPECT_NEAR(eased(kSettleEase, 0.5), 0.8024, 1e-3);
  EXPECT_NEAR(eased({0, 0, 1, 1}, 0.3), 0.3, 1e-6);  // the straight line

  const ScreenRect from{100, 34, 140, 40}, to{60, 40, 220, 42};
  struct Case {
    double at;
    ScreenRect frame;
    bool done;
  };
  // 120 Hz ticks of the 0.26 s slide: rounded edges, arriving on the last.
  const std::vector<Case> cases = {
      {0, {100, 34, 140, 40}, false},   {1.0 / 120, {95, 35, 150, 40}, false},
      {0.13, {62, 40, 216, 42}, false}, {0.26, {60, 40, 220, 42}, true},
      {0.5, {60, 40, 220, 42}, true},
  };
  for (const Case& c : cases) {
    // At 0.13 s half the time but 0.9461 of the way is done: x = 100 - 40 × 0.9461 = 62.16, shown
    // as 62, and the width is 140 + 80 × 0.9461 = 215.7, shown as 216. Past the end, as at 0.5 s,
    // the frame stays at its target and done stays true.
    const MorphStep s = morph(from, to, kSlideSeconds, kSlideEase, c.at);
    EXPECT_EQ(s.frame, c.frame) << c.at;
    EXPECT_EQ(s.done, c.done) << c.at;
  }
  // The spring-back's 0.42 s half way.
  EXPECT_EQ(morph({0, 0, 200, 40}, {0, 0, 100, 40}, kSettleSeconds, kSettleEase, 0.21).frame.w,
            120);
}

TEST(HUDCoreTest, FollowingASwipe) {
  EXPECT_EQ(followWidth(140, 200, 0), 140);
  // The width runs in a straight line with the swipe: 140 + 60 × 0.25 = 155.
  EXPECT_EQ(followWidth(140, 200, 0.25), 155);
  EXPECT_EQ(followWidth(140, 201, 0.5), 171);  // 170.5 away from zero
  EXPECT_EQ(followWidth(140, 200, 1), 200);
  // The travel is the mean of the two widths, (140 + 201) / 2 = 170.5, rounded away from zero.
  EXPECT_EQ(followTravel(140, 201), 171);

  struct Case {
    std::string name;
    double p;
    int step;
    bool toward;
    // Whether the swipe was past half way on the previous frame, with nullopt on the first. The
    // cross-fade is asked for only when this differs from the present side, so the first frame
    // never starts one.
    std::optional<bool> last;
    // A place is an offset from the centre and a brightness, which is 1 for the card that leads
    // and 0.4 for the other.
    CardPlace front, other;
    bool crossFade;
  };
  const std::vector<Case> cases = {
      {"start: current centred, neighbour one travel away on the right",
       0,
       1,
       true,
       std::nullopt,
       {0, 1},
       {100, 0.4},
       false},
      {"a quarter", 0.25, 1, true, false, {-25, 1}, {75, 0.4}, false},
      {"half way swaps the brightness", 0.5, 1, true, false, {-50, 0.4}, {50, 1}, true},
      {"and back", 0.4, 1, true, true, {-40, 1}, {60, 0.4}, true},
      {"the other way", 0.25, -1, true, false, {25, 1}, {-75, 0.4}, false},
      {"traded places", 1, 1, true, true, {-100, 0.4}, {0, 1}, false},
      {"no neighbour: at most the give", 1, 1, false, std::nullopt, {-12, 1}, {0, 0}, false},
      {"no neighbour, previous side", 0.5, -1, false, false, {6, 1}, {0, 0}, false},
  };
  for (const Case& c : cases) {
    // With a travel of 100 the front card moves against the step, to -25 at a quarter, and the
    // other stays one travel away, at 75. Without a neighbour the front card gives way by at most
    // 12, so half a swipe moves it 6, and the other place stays empty.
    const FollowPlaces f = follow(c.p, c.step, 100, c.toward, c.last);
    EXPECT_EQ(f.front, c.front) << c.name;
    EXPECT_EQ(f.other, c.other) << c.name;
    EXPECT_EQ(f.crossFade, c.crossFade) << c.name;
  }

  // One tick per crossing of half way, either way.
  std::vector<double> frames{0.1, 0.3, 0.49, 0.5, 0.7, 0.9, 0.6, 0.45, 0.2};
  // The caller keeps this flag between frames, because crossed() compares the position with it.
  bool past = false;
  int ticks = 0;
  for (double p : frames)
    if (crossed(p, past)) {
      // Without this update every further frame beyond half way would tick again. Exactly 0.5
      // counts as past, so the ticks fall at 0.5 and, on the way back, at 0.45.
      past = p >= 0.5;
      ++ticks;
    }
  EXPECT_EQ(ticks, 2);

  EXPECT_EQ(hideAfterSwipe(true), 1.0);
  EXPECT_EQ(hideAfterSwipe(false), 0.6);
  // Both results are 0.55 of the wider card, signed by the step: 0.55 × 200 = 110 and 0.55 × 140 =
  // 77.
  EXPECT_NEAR(slideTravel(1, 140, 200), 110, 1e-9);
  EXPECT_NEAR(slideTravel(-1, 140, 100), -77, 1e-9);
}

}  // namespace vemble::hud_core_test
