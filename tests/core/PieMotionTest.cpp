/*
 * Checks the timing curves of the pie and the glide from one ring to the next, without drawing
 * anything. The PieMotion tests sample easings, scales and opacities for opening, closing and
 * retracting, and the clock that turns back after a retract. The PieMorph tests take a snapshot of
 * a ring at rest, change it or the target page, let make build the glide and then ask it for
 * frames at chosen times. make returns nothing when there is nothing to move, so its result has to
 * be checked before frames are taken.
 */
#include "pie/core/PieMotion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace vemble {
namespace {

using PieMotion::backOut;
using PieMotion::cubicOut;

TEST(PieMotionTest, EasingsMeetTheirEnds) {
  EXPECT_NEAR(backOut(0), 0, 1e-12);
  EXPECT_DOUBLE_EQ(backOut(1), 1);
  EXPECT_NEAR(backOut(-3), 0, 1e-12);
  EXPECT_DOUBLE_EQ(backOut(7), 1);
  double peak = 0;
  for (int i = 0; i <= 1000; ++i) peak = std::max(peak, backOut(i / 1000.0));
  EXPECT_NEAR(peak, 1.1, 0.001);
  EXPECT_DOUBLE_EQ(cubicOut(0), 0);
  EXPECT_DOUBLE_EQ(cubicOut(0.5), 0.875);
  EXPECT_DOUBLE_EQ(cubicOut(1), 1);
}

TEST(PieMotionTest, OpenSpanGrowsWithTheStaggerUpToItsCap) {
  struct Row {
    int n;
    double seconds;
  };
  // The span is 0.15 s plus 0.025 s for each slot after the first, capped at 0.23 s. Four slots
  // give 0.225; five would give 0.25 and hit the cap.
  for (Row r : {Row{0, 0.15}, Row{1, 0.15}, Row{2, 0.175}, Row{3, 0.2}, Row{4, 0.225}, Row{5, 0.23},
                Row{12, 0.23}, Row{40, 0.23}})
    EXPECT_NEAR(PieMotion::openSpan(r.n), r.seconds, 1e-12) << r.n << " slots";
}

TEST(PieMotionTest, OpeningRisesFromNinetyPercentOvershootsAndSettles) {
  std::vector<double> s = PieMotion::openScales();
  ASSERT_EQ(s.size(), 41u);
  EXPECT_DOUBLE_EQ(s.front(), 0.9);
  EXPECT_DOUBLE_EQ(s.back(), 1.0);
  auto peak = std::max_element(s.begin(), s.end());
  EXPECT_EQ(peak - s.begin(), 23);
  // The scale is 0.9 + 0.1 * backOut, so the easing's peak of 1.1 shows up as 1.01.
  EXPECT_NEAR(*peak, 1.01, 0.0005);
  // It passes 1 before the middle.
  auto first = std::find_if(s.begin(), s.end(), [](double v) { return v > 1; });
  EXPECT_LT(first - s.begin(), 20);
  std::vector<double> t = PieMotion::keyTimes();
  // There are 41 samples and so 40 steps, which puts sample 10 at a quarter of the time.
  EXPECT_DOUBLE_EQ(t[10], 0.25);
  EXPECT_DOUBLE_EQ(t.back(), 1);
}

TEST(PieMotionTest, CloseShrinksFromWhereTheScaleStands) {
  // From full size two values are enough. If the pie is caught while still opening, the curve is
  // sampled from the scale it has at that moment, so that it does not jump, and it swings past
  // 0.97 before ending there.
  PieMotion::CloseScales done = PieMotion::closeScales(1);
  EXPECT_FALSE(done.keyframed);
  EXPECT_EQ(done.values, (std::vector<double>{1, 0.97}));

  PieMotion::CloseScales early = PieMotion::closeScales(0.92);
  ASSERT_TRUE(early.keyframed);
  ASSERT_EQ(early.values.size(), 41u);
  EXPECT_DOUBLE_EQ(early.values.front(), 0.92);
  EXPECT_DOUBLE_EQ(early.values.back(), 0.97);
  EXPECT_GT(*std::max_element(early.values.begin(), early.values.end()), 0.97);
}

TEST(PieMotionTest, RetractRunsTheOpeningBackwards) {
  std::vector<double> s = PieMotion::retractScales(0.05);
  ASSERT_EQ(s.size(), 41u);
  // The opening takes 0.15 s, so after 0.05 s it stands at a third, and the retract has to start
  // from that same scale. From 0.15 s on it starts at 1.
  EXPECT_DOUBLE_EQ(s.front(), 0.9 + 0.1 * backOut(1.0 / 3));
  EXPECT_DOUBLE_EQ(s.back(), 0.9);
  EXPECT_DOUBLE_EQ(PieMotion::retractScales(0.15).front(), 1);
  EXPECT_DOUBLE_EQ(PieMotion::retractScales(0.4).front(), 1);

  std::vector<double> o = PieMotion::retractOpacities(0.05, 0.8);
  EXPECT_DOUBLE_EQ(o.front(), 0.8);
  EXPECT_DOUBLE_EQ(o.back(), 0);
  EXPECT_TRUE(std::is_sorted(o.rbegin(), o.rend()));
  // Barely opened: the fade falls linearly from the shown opacity.
  std::vector<double> flat = PieMotion::retractOpacities(1e-6, 0.5);
  EXPECT_DOUBLE_EQ(flat[20], 0.25);
}

TEST(PieMotionTest, OpenClockRunsBackAfterARetract) {
  PieMotion::OpenClock never;
  // A clock that was never started reads as very long open, so whatever depends on it counts as
  // finished.
  EXPECT_GT(never.at(0), 1e8);
  PieMotion::OpenClock c;
  c.openStart = 0;
  EXPECT_DOUBLE_EQ(c.at(0.3), 0.3);
  c.retractAt = 0.1;
  EXPECT_NEAR(c.at(0.05), 0.05, 1e-12);
  // After the retract at 0.1 the clock counts down at the same speed: at 0.15 it is back to 0.1 -
  // 0.05 = 0.05, at 0.2 it reaches 0, and there it stays.
  EXPECT_NEAR(c.at(0.15), 0.05, 1e-12);
  EXPECT_DOUBLE_EQ(c.at(0.2), 0);
  EXPECT_DOUBLE_EQ(c.at(3), 0);
}

PieItem item(const std::string& key) {
  PieItem i;
  i.key = key;
  i.label = PieText(key);
  return i;
}

// The angles belong to the first slots in order. Slots beyond the last angle are gap items.
struct Page {
  std::vector<PieItem> slots;
  std::vector<double> angles;
  RingLayout layout;
};

Page page(int n) {
  Page p;
  for (int i = 0; i < n; ++i) p.slots.push_back(item("k" + std::to_string(i)));
  p.angles = PieGeometry::angles(n);
  p.layout = RingLayout::of(1.1, std::nullopt, n, n, 400);
  return p;
}

// Describes a page at rest, with each ring item fully visible and not enlarged. It walks the
// angles and not the slots, so gap items are left out and a test has to enter their visibility in
// gap itself.
PieMorph::Snapshot still(const Page& p) {
  PieMorph::Snapshot s;
  for (size_t i = 0; i < p.angles.size(); ++i)
    s.ring.push_back({p.slots[i], p.angles[i], 1, false});
  s.wedge = p.layout.wedge;
  s.itemScale = p.layout.itemScale;
  return s;
}

TEST(PieMorphTest, TheSamePageDoesNotGlide) {
  Page p = page(6);
  EXPECT_FALSE(PieMorph::make(still(p), p.slots, p.angles, p.layout, 0));
  // A gap item not fully shown before still glides in.
  p.slots.push_back(item("gap"));
  p.layout = RingLayout::of(1.1, std::nullopt, 6, 7, 400);
  PieMorph::Snapshot s = still(p);
  s.gap["gap"] = 0.5;
  EXPECT_TRUE(PieMorph::make(s, p.slots, p.angles, p.layout, 0));
  s.gap["gap"] = 1;
  EXPECT_FALSE(PieMorph::make(s, p.slots, p.angles, p.layout, 0));
}

TEST(PieMorphTest, ARemovedItemFadesWhereItWasWhileTheOthersSlide) {
  Page before = page(6), after = page(6);
  // Every item after k2 moves down one index, so k3 is now at index 2 and its slide starts from
  // the old angle 3.
  after.slots.erase(after.slots.begin() + 2);
  after.angles = PieGeometry::angles(5);
  after.layout = RingLayout::of(1.1, std::nullopt, 5, 5, 400);
  PieMorph::Snapshot s = still(before);
  // An item that was enlarged when it was removed leaves from its larger size, 1.35, instead of
  // snapping back first.
  s.ring[2].big = true;
  auto m = PieMorph::make(s, after.slots, after.angles, after.layout, 10);
  ASSERT_TRUE(m);

  RingFrame f0 = m->frame(after.slots, after.angles, after.layout, 10);
  EXPECT_NEAR(f0.layout.wedge, PieDims::kRingArc / 6, 1e-12);
  EXPECT_DOUBLE_EQ(f0.layout.itemScale, 1);
  EXPECT_DOUBLE_EQ(f0.angles[2], before.angles[3]);
  ASSERT_EQ(f0.leaving.size(), 1u);
  EXPECT_EQ(f0.leaving[0].spot.item.key, "k2");
  EXPECT_DOUBLE_EQ(f0.leaving[0].spot.angle, before.angles[2]);
  EXPECT_DOUBLE_EQ(f0.leaving[0].spot.vis, 1);
  EXPECT_DOUBLE_EQ(f0.leaving[0].grow, 1.35);

  // Half way the slide overshoots its target, at full size and visibility.
  RingFrame mid = m->frame(after.slots, after.angles, after.layout, 10.15);
  double a0 = before.angles[3], a1 = after.angles[2];
  // The glide lasts 0.25 s, so 0.15 s after its start at 10 the progress is 0.6.
  double b = backOut(0.6);
  EXPECT_NEAR(mid.angles[2], a0 + b * (a1 - a0), 1e-12);
  EXPECT_GT(b, 1);
  EXPECT_DOUBLE_EQ(mid.vis[2], 1);
  EXPECT_DOUBLE_EQ(mid.grow[2], 1);

  RingFrame end = m->frame(after.slots, after.angles, after.layout, 10.25);
  EXPECT_EQ(end.angles, after.angles);
  EXPECT_NEAR(end.layout.wedge, PieDims::kRingArc / 5, 1e-12);
  // The removed item is still listed in the last frame, only with no visibility left.
  EXPECT_DOUBLE_EQ(end.leaving[0].spot.vis, 0);
  for (double v : end.vis) EXPECT_DOUBLE_EQ(v, 1);
}

TEST(PieMorphTest, NewItemsFadeAndGrowAndAReturningOneContinues) {
  Page before = page(3), after = page(3);
  after.slots[1] = item("new");
  PieMorph::Snapshot s = still(before);
  // k1 leaves; "new" is new; an old leaving item that is back keeps its partial visibility.
  s.leaving.push_back({item("k0"), 0.3, 0.4, false});
  auto m = PieMorph::make(s, after.slots, after.angles, after.layout, 0);
  ASSERT_TRUE(m);
  RingFrame f = m->frame(after.slots, after.angles, after.layout, 0);
  EXPECT_DOUBLE_EQ(f.vis[1], 0);
  EXPECT_DOUBLE_EQ(f.grow[1], 0.4);
  // The ring spot wins over the leaving one of the same key.
  EXPECT_DOUBLE_EQ(f.vis[0], 1);
  // Only what is not on the new ring leaves.
  ASSERT_EQ(f.leaving.size(), 1u);
  EXPECT_EQ(f.leaving[0].spot.item.key, "k1");

  // After 0.1 s the progress is 0.4 and cubicOut gives 1 - 0.6 cubed = 0.784, so the visibility
  // goes from 0.4 to 0.784 * 0.6 + 0.4 = 0.8704. The angle starts from the leaving spot's 0.3 but
  // follows backOut, so the fade does not overshoot while the slide can.
  s.ring.erase(s.ring.begin());  // k0 now only in the leaving list at 0.4
  m = PieMorph::make(s, after.slots, after.angles, after.layout, 0);
  f = m->frame(after.slots, after.angles, after.layout, 0.1);
  double c = cubicOut(0.4);
  EXPECT_NEAR(f.vis[0], c * 0.6 + 0.4, 1e-12);
  EXPECT_NEAR(f.angles[0], 0.3 + backOut(0.4) * (after.angles[0] - 0.3), 1e-12);
}

}  // namespace
}  // namespace vemble
