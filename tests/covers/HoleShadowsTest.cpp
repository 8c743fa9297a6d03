// The shadows around a cover's holes, as the covers draw them with the platform's blur.
#include "covers/HoleShadows.h"

#include <gtest/gtest.h>

#include <vector>

namespace vemble {
// Named: the folder compiles as one unit, and its neighbours use the same short names.
namespace hole_shadows_test {
namespace {

using CoverGeometry::Pixels;

uint32_t pixel(const Pixels& p, int x, int y) {
  return p.data[static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)];
}

int alphaOf(uint32_t p) {
  return static_cast<int>(p >> 24);
}

// A cover of 200 × 120 pt at scale 2 with one hole of a window reaching up out of it.
class HoleShadowsTest : public testing::Test {
 protected:
  static constexpr double kScale = 2;
  const Rect hole{40, -50, 100, 110};  // bottom edge at y 60
  Pixels shade(int shaded, std::vector<bool> focused, bool dark,
               std::vector<Rect> holes = {}) const {
    if (holes.empty()) holes = {hole};
    return holeShadows(400, 240, kScale, holes, shaded, focused, dark, 16);
  }
  // The shadow's opacity at a point of the cover (points).
  static int at(const Pixels& p, double x, double y) {
    return alphaOf(pixel(p, static_cast<int>(x * kScale), static_cast<int>(y * kScale)));
  }
};

TEST_F(HoleShadowsTest, AShadedHoleCastsItsShadowDownwardsAndStaysClear) {
  Pixels p = shade(1, {false}, false);
  for (uint32_t v : p.data) EXPECT_EQ(v & 0x00ffffffu, 0u) << "black, premultiplied";
  EXPECT_EQ(at(p, 90, 30), 0) << "inside the hole";
  EXPECT_EQ(at(p, 90, 60.2), 0) << "the hole grown by one pixel";
  EXPECT_GT(at(p, 90, 66), 0) << "below the hole";
  EXPECT_GT(at(p, 90, 66), at(p, 90, 80)) << "fading with the distance";
  EXPECT_GT(at(p, 90, 70), at(p, 35, 20)) << "more below than beside it: offset downwards";
  EXPECT_EQ(at(p, 195, 115), 0) << "far from it";
}

TEST_F(HoleShadowsTest, TheTableByFocusAndAppearance) {
  // Measured 20 pt below the hole, where the large focused shadow still reaches far.
  int light = at(shade(1, {false}, false), 90, 80);
  int dark = at(shade(1, {false}, true), 90, 80);
  int focused = at(shade(1, {true}, false), 90, 80);
  int focusedDark = at(shade(1, {true}, true), 90, 80);
  EXPECT_LT(light, dark) << "the dark appearance casts darker shadows";
  EXPECT_LT(light, focused) << "the focused window casts the larger shadow";
  EXPECT_LT(focused, focusedDark);
  EXPECT_EQ(at(shade(1, {}, false), 90, 80), light) << "a short focus list counts as unfocused";
}

TEST_F(HoleShadowsTest, OnlyTheFirstShadedHolesCastAndEveryHoleIsCleared) {
  const Rect other{150, 80, 30, 30};
  Pixels none = shade(0, {}, false, {hole, other});
  for (uint32_t v : none.data) EXPECT_EQ(v, 0u) << "nothing shaded: no shadow at all";

  Pixels first = shade(1, {false}, false, {hole, other});
  EXPECT_GT(at(first, 90, 66), 0);
  EXPECT_EQ(at(first, 165, 118), 0) << "the second hole casts nothing";
  Pixels across = shade(1, {false}, false, {hole, {60, 62, 30, 10}});
  EXPECT_EQ(at(across, 75, 66), 0) << "an unshaded hole is cleared of the first one's shadow";
}

}  // namespace
}  // namespace hole_shadows_test
}  // namespace vemble
