/*
 * Scales pictures by bilinear sampling in integer arithmetic, and holds the shadow table and the
 * rounded-corner test for a cover's holes. drawScaled clips the target to the destination, works
 * out the sample positions per column and row once, then blends each pixel with lerp, first across
 * and then down. Destination buffers belong to the caller and must already hold width × height
 * pixels.
 */
#include "covers/core/CoverPixels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace vemble::CoverPixels {

namespace {

constexpr uint32_t kLanes = 0x00ff00ff;

// Two channels at once in each half of the word: a weight of 0 … 256 keeps every lane under 16
// bits, and equal pixels come out exactly as they went in.
inline uint32_t lerp(uint32_t a, uint32_t b, uint32_t w) {
  // The weights add up to 256, so a lane reaches at most 255 × 256 + 128 = 65408 and cannot carry
  // into the next; the 0x80 rounds to nearest.
  const uint32_t v = 256 - w;
  uint32_t rb = (((a & kLanes) * v + (b & kLanes) * w + 0x00800080u) >> 8) & kLanes;
  uint32_t ag = ((((a >> 8) & kLanes) * v + ((b >> 8) & kLanes) * w + 0x00800080u) >> 8) & kLanes;
  return rb | ag << 8;
}

size_t at(int x, int y, int width) {
  return static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
}

}  // namespace

void drawScaled(Pixels& dst, const Source& src, const Rect& target) {
  if (!src.data || src.width <= 0 || src.height <= 0 || target.width() <= 0 ||
      target.height() <= 0) {
    return;
  }
  const int x0 = std::max(0, static_cast<int>(std::floor(target.minX())));
  const int x1 = std::min(dst.width, static_cast<int>(std::ceil(target.maxX())));
  const int y0 = std::max(0, static_cast<int>(std::floor(target.minY())));
  const int y1 = std::min(dst.height, static_cast<int>(std::ceil(target.maxY())));
  if (x0 >= x1 || y0 >= y1) return;
  const double sx = src.width / target.width(), sy = src.height / target.height();
  // Where each column and row samples the source, worked out once for the whole picture.
  struct Tap {
    int a, b;
    uint32_t w;
  };
  auto taps = [](int from, int to, double origin, double step, int size) {
    std::vector<Tap> out;
    out.reserve(static_cast<size_t>(to - from));
    for (int i = from; i < to; ++i) {
      // Maps the pixel's centre back into the source. Enlarged twice from origin 0 the step is
      // 0.5: pixel 1 gives 0.25, a blend of samples 0 and 1 with weight 64; pixel 0 gives −0.25,
      // where both samples clamp to 0 and the edge repeats.
      double f = (i + 0.5 - origin) * step - 0.5;
      double fl = std::floor(f);
      int a = static_cast<int>(fl);
      // A fraction just under 1 can round to 256, which lerp takes as the second sample alone.
      auto w = static_cast<uint32_t>(std::lround((f - fl) * 256));
      out.push_back({std::clamp(a, 0, size - 1), std::clamp(a + 1, 0, size - 1), w});
    }
    return out;
  };
  const std::vector<Tap> cols = taps(x0, x1, target.minX(), sx, src.width);
  const std::vector<Tap> rows = taps(y0, y1, target.minY(), sy, src.height);
  for (int y = y0; y < y1; ++y) {
    const Tap& r = rows[static_cast<size_t>(y - y0)];
    const uint32_t* ra = src.data + at(0, r.a, src.width);
    const uint32_t* rb = src.data + at(0, r.b, src.width);
    uint32_t* out = dst.data.data() + at(x0, y, dst.width);
    for (size_t i = 0; i < cols.size(); ++i) {
      const Tap& c = cols[i];
      uint32_t top = lerp(ra[c.a], ra[c.b], c.w);
      // At full size on whole-pixel offsets both weights are 0 and the source is copied unchanged;
      // a zero row weight also saves the lower row's blend.
      out[i] = r.w == 0 ? top : lerp(top, lerp(rb[c.a], rb[c.b], c.w), r.w);
    }
  }
}

// The references stay valid for the whole run, as the tables are function statics.
const std::vector<ShadowPass>& shadowPasses(bool focused, bool dark) {
  static const std::vector<ShadowPass> kFocusedLight{{18.1, 42.75, 0.4}, {1.0, 2.25, 0.04}};
  static const std::vector<ShadowPass> kFocusedDark{{18.1, 42.75, 0.706}, {1.5, 2.75, 0.047}};
  static const std::vector<ShadowPass> kLight{{6.4, 16.1, 0.226}, {0, 1.1, 0.095}};
  static const std::vector<ShadowPass> kDark{{7.1, 16.75, 0.45}, {0, 1.25, 0.095}};
  if (focused) return dark ? kFocusedDark : kFocusedLight;
  return dark ? kDark : kLight;
}

bool inRounded(const Rect& r, double radius, double x, double y) {
  // Right and bottom edges are excluded, so rectangles that touch never both claim a point.
  if (x < r.minX() || x >= r.maxX() || y < r.minY() || y >= r.maxY()) return false;
  double rr = std::min({radius, r.width() / 2, r.height() / 2});
  // The nearest point of the rectangle shrunk by the radius. In a 100 × 50 rectangle with radius
  // 10, (3, 3) lies 9.9 from (10, 10) and is inside; (1, 1) lies 12.7 away and is outside.
  double cx = std::clamp(x, r.minX() + rr, r.maxX() - rr);
  double cy = std::clamp(y, r.minY() + rr, r.maxY() - rr);
  return std::hypot(x - cx, y - cy) <= rr;
}

}  // namespace vemble::CoverPixels
