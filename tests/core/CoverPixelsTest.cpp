// The covers' pixel work: scaling a picture into a strip, the blur, and the shadows around holes.
#include "covers/core/CoverPixels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vemble {
namespace {

using CoverGeometry::Pixels;

Pixels filled(int w, int h, uint32_t colour) {
  return {w, h, std::vector<uint32_t>(static_cast<size_t>(w) * static_cast<size_t>(h), colour)};
}

uint32_t pixel(const Pixels& p, int x, int y) {
  return p.data[static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)];
}

int alphaOf(uint32_t p) {
  return static_cast<int>(p >> 24);
}

TEST(CoverPixelsTest, ScalingKeepsFlatColoursExactAndBlendsBetweenPixels) {
  // Two flat blocks, scaled up 8 times into part of a larger picture.
  std::vector<uint32_t> src{0xff2050a0, 0xff2050a0, 0xffa0a020, 0xffa0a020};
  Pixels dst = filled(40, 10, 0xff000000);
  CoverPixels::drawScaled(dst, {src.data(), 4, 1}, {4, 2, 32, 6});
  EXPECT_EQ(pixel(dst, 3, 4), 0xff000000u) << "left of the target: untouched";
  EXPECT_EQ(pixel(dst, 10, 1), 0xff000000u) << "above the target: untouched";
  EXPECT_EQ(pixel(dst, 5, 4), 0xff2050a0u) << "inside a block: its colour exactly";
  EXPECT_EQ(pixel(dst, 34, 7), 0xffa0a020u);
  uint32_t middle = pixel(dst, 20, 4);
  EXPECT_GT(middle >> 16 & 0xff, 0x20u) << "between the blocks: blended";
  EXPECT_LT(middle >> 16 & 0xff, 0xa0u);

  // A target reaching out of the picture only draws the part inside it.
  Pixels edge = filled(8, 8, 0);
  CoverPixels::drawScaled(edge, {src.data(), 4, 1}, {-100, -100, 400, 400});
  for (uint32_t p : edge.data) EXPECT_EQ(p, 0xff2050a0u);
}

TEST(CoverPixelsTest, TheBoxesAddUpToTheGaussiansVariance) {
  for (double sigma : {0.8, 2.0, 3.6, 12.0, 40.0, 80.0}) {
    std::vector<int> boxes = CoverPixels::boxesFor(sigma);
    ASSERT_EQ(boxes.size(), 3u);
    double variance = 0;
    for (int w : boxes) {
      EXPECT_EQ(w % 2, 1) << sigma;
      variance += (w * w - 1) / 12.0;
    }
    EXPECT_NEAR(std::sqrt(variance), sigma, std::max(0.6, sigma * 0.06)) << sigma;
  }
}

TEST(CoverPixelsTest, BlurSpreadsLikeAGaussianAndExtendsTheEdges) {
  // A small bright square (enough light to survive 8-bit rounding) spreads with the standard
  // deviation asked for, its light kept.
  const int n = 121, c = 60;
  const double sigma = 6;
  Pixels spread = filled(n, n, 0);
  for (int y = c - 2; y <= c + 2; ++y)
    for (int x = c - 2; x <= c + 2; ++x) spread.data[static_cast<size_t>(y * n + x)] = 0xffffffff;
  double before = 0;
  for (uint32_t p : spread.data) before += alphaOf(p);
  CoverPixels::blur(spread, sigma);
  double mass = 0, moment = 0;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      double a = alphaOf(pixel(spread, x, y));
      mass += a;
      moment += a * (x - c) * (x - c);
    }
  EXPECT_NEAR(mass, before, before * 0.05) << "the light is kept";
  // The square itself has a variance of 2 px² along each axis.
  EXPECT_NEAR(std::sqrt(moment / mass), std::sqrt(sigma * sigma + 2), 0.6);

  // Half white, half black: the outer columns keep their colour (the edge is extended, not
  // faded into black), the middle is blended.
  Pixels halves = filled(64, 16, 0xff000000);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) halves.data[static_cast<size_t>(y * 64 + x)] = 0xffffffff;
  CoverPixels::blur(halves, 4);
  EXPECT_EQ(pixel(halves, 0, 0), 0xffffffffu);
  EXPECT_EQ(pixel(halves, 63, 15), 0xff000000u);
  uint32_t mid = pixel(halves, 32, 8);
  EXPECT_GT(mid & 0xff, 0x40u);
  EXPECT_LT(mid & 0xff, 0xc0u);

  // A flat picture, and no blur at all, leave the pixels as they were.
  Pixels flat = filled(20, 20, 0xff336699);
  CoverPixels::blur(flat, 10);
  for (uint32_t p : flat.data) EXPECT_EQ(p, 0xff336699u);
  Pixels untouched = halves;
  CoverPixels::blur(untouched, 0);
  EXPECT_EQ(untouched.data, halves.data);
}

// A cover of 200 × 120 pt at scale 2 with one hole of a window reaching up out of it.
class ShadowTest : public testing::Test {
 protected:
  static constexpr double kScale = 2;
  const Rect hole{40, -50, 100, 110};  // bottom edge at y 60
  Pixels shade(int shaded, std::vector<bool> focused, bool dark,
               std::vector<Rect> holes = {}) const {
    if (holes.empty()) holes = {hole};
    return CoverPixels::shadows(400, 240, kScale, holes, shaded, focused, dark, 16);
  }
  // The shadow's opacity at a point of the cover (points).
  static int at(const Pixels& p, double x, double y) {
    return alphaOf(pixel(p, static_cast<int>(x * kScale), static_cast<int>(y * kScale)));
  }
};

TEST_F(ShadowTest, AShadedHoleCastsItsShadowDownwardsAndStaysClear) {
  Pixels p = shade(1, {false}, false);
  for (uint32_t v : p.data) EXPECT_EQ(v & 0x00ffffffu, 0u) << "black, premultiplied";
  EXPECT_EQ(at(p, 90, 30), 0) << "inside the hole";
  EXPECT_EQ(at(p, 90, 60.2), 0) << "the hole grown by one pixel";
  EXPECT_GT(at(p, 90, 66), 0) << "below the hole";
  EXPECT_GT(at(p, 90, 66), at(p, 90, 80)) << "fading with the distance";
  EXPECT_GT(at(p, 90, 70), at(p, 35, 20)) << "more below than beside it: offset downwards";
  EXPECT_EQ(at(p, 195, 115), 0) << "far from it";
}

TEST_F(ShadowTest, TheTableByFocusAndAppearance) {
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

TEST_F(ShadowTest, OnlyTheFirstShadedHolesCastAndEveryHoleIsCleared) {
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
}  // namespace vemble
