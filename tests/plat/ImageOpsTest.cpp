// Pure drawing helpers of the platform: colour matrices, the blur and colour passes over pixels,
// and the continuous rounded rectangle's outline.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/Canvas.h"
#include "platform/ImageOps.h"

namespace vemble {
namespace {

using gfx::ColorMatrix;
using gfx::Rgba;

// A picture of premultiplied ARGB pixels, rows without gaps.
struct Pixels {
  int width = 0, height = 0;
  std::vector<uint32_t> data;
};

Pixels filled(int w, int h, uint32_t colour) {
  return {w, h, std::vector<uint32_t>(static_cast<size_t>(w) * static_cast<size_t>(h), colour)};
}

uint32_t pixel(const Pixels& p, int x, int y) {
  return p.data[static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)];
}

int alphaOf(uint32_t p) {
  return static_cast<int>(p >> 24);
}

void blurInPlace(Pixels& p, double sigma) {
  plat::blur(p.data.data(), p.width, p.height, p.width, sigma);
}

TEST(ColorMatrixTest, ActsOnStraightColours) {
  struct Case {
    const char* name;
    ColorMatrix m;
    Rgba in, want;
  };
  const Case cases[] = {
      {"identity", ColorMatrix::identity(), {0.2, 0.4, 0.6, 0.5}, {0.2, 0.4, 0.6, 0.5}},
      {"grey", ColorMatrix::saturation(0), {1, 0, 0, 1}, {0.2126, 0.2126, 0.2126, 1}},
      {"grey keeps white", ColorMatrix::saturation(0), {1, 1, 1, 1}, {1, 1, 1, 1}},
      {"more colour clamps", ColorMatrix::saturation(2), {1, 0, 0, 1}, {1, 0, 0, 1}},
      {"darker", ColorMatrix::brightness(-0.2), {0.5, 0.1, 1, 0.7}, {0.3, 0, 0.8, 0.7}},
      {"hue 0", ColorMatrix::hueRotation(0), {0.3, 0.6, 0.9, 1}, {0.3, 0.6, 0.9, 1}},
      {"hue keeps grey", ColorMatrix::hueRotation(150), {0.5, 0.5, 0.5, 1}, {0.5, 0.5, 0.5, 1}},
      {"tint", ColorMatrix::tinted({1, 0.5, 0, 1}), {1, 1, 1, 1}, {1, 0.5, 0, 1}},
      {"composed",
       ColorMatrix::brightness(0.1).after(ColorMatrix::saturation(0)),
       {1, 0, 0, 1},
       {0.3126, 0.3126, 0.3126, 1}},
  };
  for (const Case& c : cases) {
    const Rgba got = c.m.apply(c.in);
    EXPECT_NEAR(got.r, c.want.r, 1e-3) << c.name;
    EXPECT_NEAR(got.g, c.want.g, 1e-3) << c.name;
    EXPECT_NEAR(got.b, c.want.b, 1e-3) << c.name;
    EXPECT_NEAR(got.a, c.want.a, 1e-3) << c.name;
  }
  // A full turn is no turn; hue turns keep luminance.
  const Rgba c{0.8, 0.3, 0.1, 1};
  const Rgba full = ColorMatrix::hueRotation(360).apply(c);
  EXPECT_NEAR(full.r, c.r, 1e-9);
  const Rgba turned = ColorMatrix::hueRotation(120).apply(c);
  auto lum = [](Rgba v) { return 0.2126 * v.r + 0.7152 * v.g + 0.0722 * v.b; };
  EXPECT_NEAR(lum(turned), lum(c), 0.02);
}

TEST(ImageOpsTest, BlurSpreadsAnEdgeAndKeepsUniformRegions) {
  const int w = 40, h = 3;
  std::vector<uint32_t> px(w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[y * w + x] = x < 20 ? 0xFF000000u : 0xFFFFFFFFu;
  plat::blur(px.data(), w, h, w, 2);
  auto red = [&](int x) { return static_cast<int>((px[w + x] >> 16) & 0xFF); };
  EXPECT_EQ(red(0), 0);  // clamped: the edge repeats, no light leaks in
  EXPECT_EQ(red(39), 255);
  EXPECT_NEAR(red(19) + red(20), 255, 4);  // symmetric about the edge
  for (int x = 1; x < w; ++x) EXPECT_GE(red(x), red(x - 1));
  EXPECT_EQ(px[w + 19] >> 24, 0xFFu) << "opaque stays opaque";
  // Premultiplied: no channel ends above alpha.
  std::vector<uint32_t> soft = {0x80800000u, 0u, 0x80008000u, 0u};
  plat::blur(soft.data(), 4, 1, 4, 1);
  for (uint32_t p : soft) {
    EXPECT_LE((p >> 16) & 0xFF, p >> 24);
    EXPECT_LE((p >> 8) & 0xFF, p >> 24);
  }
  // Whole images: pixels blurred, a view-only image unchanged.
  plat::Image img;
  img.pixelWidth = 2, img.pixelHeight = 1;
  img.pixels = std::make_shared<const std::vector<uint32_t>>(
      std::vector<uint32_t>{0xFF000000u, 0xFFFFFFFFu});
  plat::Image out = plat::blurred(img, 1);
  EXPECT_NE((*out.pixels)[0], 0xFF000000u);
  EXPECT_EQ((*img.pixels)[0], 0xFF000000u) << "the source is left alone";
  plat::Image grey = plat::filtered(img, ColorMatrix::saturation(0));
  EXPECT_EQ((*grey.pixels)[1], 0xFFFFFFFFu);
  plat::Image tagged;
  tagged.tag = "icon";
  EXPECT_EQ(plat::blurred(tagged, 3).tag, "icon");
}

// A shadow's mask blurred against a plain Gaussian worked out here (edges clamped): the exact
// kernel for small sigmas, boxes within a few levels for large ones, nothing left outside, and
// only the part near the shape worked on giving what the whole mask would.
TEST(ImageOpsTest, BlurFollowsAGaussianAtEverySigma) {
  struct Case {
    const char* name;
    double sigma;
    int x0, y0, side;  // an opaque square in a 90 × 70 mask
    int within;        // levels of 255
  };
  const Case cases[] = {
      {"none", 0, 30, 20, 20, 0},
      {"small", 1, 30, 20, 20, 1},
      {"below boxes", 2.5, 30, 20, 20, 1},
      {"boxes", 6, 30, 20, 20, 5},
      {"wide", 15, 30, 20, 20, 5},
      {"at the corner", 6, 0, 0, 20, 5},
      {"wider than the mask", 40, 30, 20, 20, 10},
  };
  const int w = 90, h = 70;
  for (const Case& c : cases) {
    std::vector<uint32_t> mask(w * h, 0x00FFFFFFu);  // clear, whatever its colour
    std::vector<double> want(w * h, 0);
    for (int y = c.y0; y < c.y0 + c.side; ++y)
      for (int x = c.x0; x < c.x0 + c.side; ++x)
        mask[y * w + x] = 0xFF000000u, want[y * w + x] = 255;
    if (c.sigma > 0) {
      const int r = static_cast<int>(std::ceil(3 * c.sigma));
      std::vector<double> k(2 * r + 1);
      double sum = 0;
      for (int i = -r; i <= r; ++i) sum += k[i + r] = std::exp(-i * i / (2 * c.sigma * c.sigma));
      for (double& v : k) v /= sum;
      auto pass = [&](bool across) {
        std::vector<double> out(w * h, 0);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            for (int i = -r; i <= r; ++i) {
              const int sx = across ? std::clamp(x + i, 0, w - 1) : x;
              const int sy = across ? y : std::clamp(y + i, 0, h - 1);
              out[y * w + x] += k[i + r] * want[sy * w + sx];
            }
        want = out;
      };
      pass(true);
      pass(false);
    }
    plat::blur(mask.data(), w, h, w, c.sigma);
    int worst = 0;
    for (int i = 0; i < w * h; ++i)
      worst = std::max(worst, std::abs(alphaOf(mask[i]) - static_cast<int>(std::lround(want[i]))));
    EXPECT_LE(worst, c.within) << c.name;
  }
  std::vector<uint32_t> clear(12, 0);
  plat::blur(clear.data(), 4, 3, 4, 5);
  EXPECT_EQ(clear, std::vector<uint32_t>(12, 0)) << "a clear mask casts nothing";
}

TEST(ImageOpsTest, TheBoxesAddUpToTheGaussiansVariance) {
  for (double sigma : {0.8, 2.0, 3.6, 12.0, 40.0, 80.0}) {
    const std::array<int, 3> boxes = plat::blurBoxes(sigma);
    double variance = 0;
    for (int w : boxes) {
      EXPECT_EQ(w % 2, 1) << sigma;
      variance += (w * w - 1) / 12.0;
    }
    EXPECT_NEAR(std::sqrt(variance), sigma, std::max(0.6, sigma * 0.06)) << sigma;
  }
}

TEST(ImageOpsTest, BlurSpreadsLikeAGaussianAndExtendsTheEdges) {
  // A small bright square (enough light to survive 8-bit rounding) spreads with the standard
  // deviation asked for, its light kept.
  const int n = 121, c = 60;
  const double sigma = 6;
  Pixels spread = filled(n, n, 0);
  for (int y = c - 2; y <= c + 2; ++y)
    for (int x = c - 2; x <= c + 2; ++x) spread.data[static_cast<size_t>(y * n + x)] = 0xffffffff;
  double before = 0;
  for (uint32_t p : spread.data) before += alphaOf(p);
  blurInPlace(spread, sigma);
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
  blurInPlace(halves, 4);
  EXPECT_EQ(pixel(halves, 0, 0), 0xffffffffu);
  EXPECT_EQ(pixel(halves, 63, 15), 0xff000000u);
  uint32_t mid = pixel(halves, 32, 8);
  EXPECT_GT(mid & 0xff, 0x40u);
  EXPECT_LT(mid & 0xff, 0xc0u);

  // A flat picture, and no blur at all, leave the pixels as they were.
  Pixels flat = filled(20, 20, 0xff336699);
  blurInPlace(flat, 10);
  for (uint32_t p : flat.data) EXPECT_EQ(p, 0xff336699u);
  Pixels untouched = halves;
  blurInPlace(untouched, 0);
  EXPECT_EQ(untouched.data, halves.data);
}

TEST(ContinuousCornersTest, TheOutlineStaysInItsBoxAndTouchesEachSide) {
  for (const Rect& box : {Rect{0, 0, 100, 60}, Rect{10, 20, 30, 30}, Rect{0, 0, 200, 10}}) {
    for (double r : {0.0, 5.0, 20.0, 1000.0}) {
      const gfx::Path p = gfx::Path::ofContinuous(box, r);
      double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
      for (const auto& s : p.steps()) {
        const int points = s.op == gfx::Path::Op::CubicTo ? 3
                           : s.op == gfx::Path::Op::Rect  ? 0
                           : s.op == gfx::Path::Op::Close ? 0
                                                          : 1;
        for (int i = 0; i < points; ++i) {
          minX = std::min(minX, s.v[2 * i]), maxX = std::max(maxX, s.v[2 * i]);
          minY = std::min(minY, s.v[2 * i + 1]), maxY = std::max(maxY, s.v[2 * i + 1]);
        }
      }
      if (r == 0) {
        ASSERT_EQ(p.steps().size(), 1u);
        EXPECT_EQ(p.steps()[0].op, gfx::Path::Op::Rect);
        continue;
      }
      EXPECT_NEAR(minX, box.x, 1e-9) << box << " r " << r;
      EXPECT_NEAR(minY, box.y, 1e-9) << box << " r " << r;
      EXPECT_NEAR(maxX, box.maxX(), 1e-9) << box << " r " << r;
      EXPECT_NEAR(maxY, box.maxY(), 1e-9) << box << " r " << r;
    }
  }
}

}  // namespace
}  // namespace vemble
