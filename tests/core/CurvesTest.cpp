// The timing curves: Bézier easing, springs (by response and by mass, stiffness and damping),
// settling times, keyframe tracks and the progress an animation shows at a moment.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "anim/Curves.h"

namespace vemble::anim {
namespace {

constexpr double pi = std::numbers::pi;

TEST(CurvesTest, BezierTable) {
  struct Row {
    std::string name;
    double t, x1, y1, x2, y2, want;
  };
  // Expected values from the curve's definition, solved independently to 1e-9.
  const std::vector<Row> rows = {
      {"ease at the middle", 0.5, 0.25, 0.1, 0.25, 1.0, 0.802403388},
      {"ease early", 0.1, 0.25, 0.1, 0.25, 1.0, 0.094796306},
      {"ease-out at the middle", 0.5, 0, 0, 0.58, 1, 0.684643187},
      {"the HUD's morph curve", 0.25, 0.2, 0.8, 0.2, 1.0, 0.767284301},
      {"the pie's motion curve", 0.5, 0.33, 1, 0.68, 1, 0.872201748},
      {"linear control points", 0.3, 0, 0, 1, 1, 0.3},
      {"before the start", -0.5, 0.25, 0.1, 0.25, 1.0, 0},
      {"at the end", 1, 0.25, 0.1, 0.25, 1.0, 1},
      {"past the end", 7, 0.25, 0.1, 0.25, 1.0, 1},
      {"an undefined time", std::nan(""), 0.25, 0.1, 0.25, 1.0, 0},
  };
  for (const Row& r : rows)
    EXPECT_NEAR(bezier(r.t, r.x1, r.y1, r.x2, r.y2), r.want, 1e-7) << r.name;
}

TEST(CurvesTest, SpringTable) {
  struct Row {
    double t, want;
  };
  // The swell spring: response 0.2, damping fraction 0.78. Values from integrating
  // x'' = −k(x − 1) − c·x' numerically.
  const std::vector<Row> rows = {{0, 0},
                                 {0.05, 0.5325056628},
                                 {0.1, 0.9339758596},
                                 {0.15, 1.0188175083},  // past the target: it overshoots
                                 {0.3, 0.9997059900}};
  for (const Row& r : rows) {
    EXPECT_NEAR(spring(r.t, 0.2, 0.78), r.want, 1e-6) << r.t;
    // The same spring as mass 1, stiffness 100π², damping 15.6π.
    EXPECT_NEAR(springMSK(r.t, 1, 100 * pi * pi, 15.6 * pi), r.want, 1e-6) << r.t;
  }
  // Critically damped and overdamped springs never pass the target.
  for (double fraction : {1.0, 1.5})
    for (double t = 0.01; t < 2; t += 0.01) EXPECT_LE(spring(t, 0.3, fraction), 1.0) << t;
  EXPECT_NEAR(spring(3, 0.3, 1.0), 1, 1e-6);
  EXPECT_NEAR(spring(3, 0.3, 1.5), 1, 1e-6);
}

TEST(CurvesTest, SettlingTimeIsWhereTheEnvelopeFallsBelowEpsilon) {
  // e^(−ζω0·t) = 1e-3 with ζ = 0.78, ω0 = 10π.
  EXPECT_NEAR(settlingTime(0.2, 0.78), std::log(1000) / (0.78 * 10 * pi), 1e-12);
  EXPECT_NEAR(settlingTimeMSK(1, 100 * pi * pi, 15.6 * pi), settlingTime(0.2, 0.78), 1e-12);
  // After it the spring stays within eps of its target, times the oscillation's amplitude
  // factor 1/√(1 − ζ²).
  const double end = settlingTime(0.32, 0.72), bound = 1e-3 / std::sqrt(1 - 0.72 * 0.72);
  for (double t = end; t < end + 1; t += 0.005) EXPECT_NEAR(spring(t, 0.32, 0.72), 1, bound) << t;
  EXPECT_TRUE(std::isinf(settlingTime(0.2, 0)));
  // An overdamped spring creeps: it settles later than the critically damped one.
  EXPECT_GT(settlingTime(0.2, 2), settlingTime(0.2, 1));
}

TEST(CurvesTest, KeyframeTable) {
  struct Row {
    std::string name;
    double t;
    std::vector<double> values, keyTimes;
    double want;
  };
  const std::vector<Row> rows = {
      {"evenly spaced, between", 0.25, {0, 1, 0}, {}, 0.5},
      {"evenly spaced, on a key", 0.5, {0, 1, 0}, {}, 1},
      {"key times, between", 0.3, {0, 10, 20}, {0, 0.2, 1}, 11.25},
      {"before the first key time", 0.05, {3, 4}, {0.1, 1}, 3},
      {"after the last", 2, {3, 4, 9}, {}, 9},
      {"one value", 0.7, {5}, {}, 5},
      {"no values", 0.7, {}, {}, 0},
      {"key times that do not match the values are ignored", 0.5, {0, 2}, {0, 0.1, 1}, 1},
  };
  for (const Row& r : rows)
    EXPECT_NEAR(keyframes(r.t, r.values, r.keyTimes), r.want, 1e-12) << r.name;
}

TEST(CurvesTest, ProgressOfEachTiming) {
  struct Row {
    std::string name;
    Timing timing;
    double elapsed, duration, want;
  };
  const std::vector<Row> rows = {
      {"linear", Timing::linear(), 0.1, 0.4, 0.25},
      {"ease-out", Timing::easeOut(), 0.2, 0.4, 0.684643187},
      {"default", Timing::standard(), 0.21, 0.42, 0.802403388},
      {"cubic", Timing::cubic(0.2, 0.8, 0.2, 1.0), 0.065, 0.26, 0.767284301},
      {"keyframes", Timing::keyframed({0, 1, 0.5}), 0.75, 1, 0.75},
      {"spring follows its own time", Timing::springResponse(0.2, 0.78), 0.1, 5, 0.9339758596},
      {"spring settled", Timing::springResponse(0.2, 0.78), 0.5, 0.1, 1},
      {"no duration ends at once", Timing::standard(), 0, 0, 1},
      {"before the start", Timing::linear(), -1, 1, 0},
      {"after the end", Timing::easeOut(), 3, 1, 1},
  };
  for (const Row& r : rows)
    EXPECT_NEAR(progress(r.timing, r.elapsed, r.duration), r.want, 1e-7) << r.name;
  // A declarative spring is the same spring by mass, stiffness and damping.
  Timing swell = Timing::springResponse(0.2, 0.78);
  EXPECT_DOUBLE_EQ(swell.mass, 1);
  EXPECT_NEAR(swell.stiffness, 100 * pi * pi, 1e-9);
  EXPECT_NEAR(swell.damping, 15.6 * pi, 1e-9);
}

}  // namespace
}  // namespace vemble::anim
