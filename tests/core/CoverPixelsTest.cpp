// The covers' pure pixel work: scaling a picture into a strip.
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

}  // namespace
}  // namespace vemble
