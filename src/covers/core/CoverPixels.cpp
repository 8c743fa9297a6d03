#include "covers/core/CoverPixels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <utility>

namespace vemble::CoverPixels {

namespace {

constexpr uint32_t kLanes = 0x00ff00ff;

// Two channels at once in each half of the word: a weight of 0 … 256 keeps every lane under 16
// bits, and equal pixels come out exactly as they went in.
inline uint32_t lerp(uint32_t a, uint32_t b, uint32_t w) {
  const uint32_t v = 256 - w;
  uint32_t rb = (((a & kLanes) * v + (b & kLanes) * w + 0x00800080u) >> 8) & kLanes;
  uint32_t ag = ((((a >> 8) & kLanes) * v + ((b >> 8) & kLanes) * w + 0x00800080u) >> 8) & kLanes;
  return rb | ag << 8;
}

size_t at(int x, int y, int width) {
  return static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
}

// One box of `radius` down every column of a picture of `rows` rows of `stride` bytes, from `in`
// to `out`: one row of sums slides down the picture, each byte a lane of its own (a box treats
// every channel alike), so the inner loops run over whole rows. Edge rows extend the picture.
void boxDown(const uint8_t* in, uint8_t* out, size_t stride, int rows, int radius,
             std::vector<uint32_t>& sums) {
  // Sums are divided by a multiplication: 2^16 / width, rounded; 255 × 2^16 fits in 32 bits.
  const uint32_t width = static_cast<uint32_t>(2 * radius + 1);
  const uint32_t inverse = ((1u << 16) + width / 2) / width;
  auto row = [&](int y) { return in + static_cast<size_t>(std::clamp(y, 0, rows - 1)) * stride; };
  sums.assign(stride, 0);
  uint32_t* s = sums.data();
  for (int j = -radius; j <= radius; ++j) {
    const uint8_t* r = row(j);
    for (size_t k = 0; k < stride; ++k) s[k] += r[k];
  }
  for (int y = 0; y < rows; ++y) {
    uint8_t* __restrict dst = out + static_cast<size_t>(y) * stride;
    const uint8_t* __restrict enter = row(y + radius + 1);
    const uint8_t* __restrict leave = row(y - radius);
    uint32_t* __restrict sum = s;
    for (size_t k = 0; k < stride; ++k) {
      dst[k] = static_cast<uint8_t>((sum[k] * inverse + 0x8000u) >> 16);
    }
    for (size_t k = 0; k < stride; ++k) sum[k] += uint32_t{enter[k]} - uint32_t{leave[k]};
  }
}

// `in` (width × height) turned so that its columns become rows.
void transpose(const uint32_t* in, uint32_t* out, int width, int height) {
  constexpr int kBlock = 32;
  for (int y0 = 0; y0 < height; y0 += kBlock)
    for (int x0 = 0; x0 < width; x0 += kBlock)
      for (int y = y0; y < std::min(height, y0 + kBlock); ++y)
        for (int x = x0; x < std::min(width, x0 + kBlock); ++x)
          out[at(y, x, height)] = in[at(x, y, width)];
}

// Three boxes down the columns of the picture at `*cur`, using `*other` on the way; `*cur` points
// at the result.
void boxesDown(uint32_t** cur, uint32_t** other, int width, int height,
               const std::vector<int>& boxes, std::vector<uint32_t>& sums) {
  const size_t stride = static_cast<size_t>(width) * 4;
  for (int w : boxes) {
    int radius = (w - 1) / 2;
    if (radius <= 0) continue;
    boxDown(reinterpret_cast<const uint8_t*>(*cur), reinterpret_cast<uint8_t*>(*other), stride,
            height, radius, sums);
    std::swap(*cur, *other);
  }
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
      double f = (i + 0.5 - origin) * step - 0.5;
      double fl = std::floor(f);
      int a = static_cast<int>(fl);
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
      out[i] = r.w == 0 ? top : lerp(top, lerp(rb[c.a], rb[c.b], c.w), r.w);
    }
  }
}

std::vector<int> boxesFor(double sigma) {
  // Three boxes of widths wl or wl + 2, as many of each as brings their variance closest to σ².
  constexpr int n = 3;
  const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
  int wl = static_cast<int>(std::floor(ideal));
  if (wl % 2 == 0) --wl;
  wl = std::max(wl, 1);
  const int wu = wl + 2;
  const double mIdeal = (12 * sigma * sigma - n * wl * wl - 4 * n * wl - 3 * n) / (-4.0 * wl - 4);
  const int m = std::clamp(static_cast<int>(std::lround(mIdeal)), 0, n);
  std::vector<int> sizes;
  for (int i = 0; i < n; ++i) sizes.push_back(i < m ? wl : wu);
  return sizes;
}

void blur(Pixels& p, double sigma) {
  if (!(sigma > 0) || p.width <= 0 || p.height <= 0) return;
  const size_t n = static_cast<size_t>(p.width) * static_cast<size_t>(p.height);
  if (p.data.size() < n) return;
  // A flat picture blurs to itself.
  if (std::all_of(p.data.begin(), p.data.begin() + static_cast<ptrdiff_t>(n),
                  [&](uint32_t v) { return v == p.data[0]; })) {
    return;
  }
  const std::vector<int> boxes = boxesFor(sigma);
  std::vector<uint32_t> sums;
  // Every pass writes each pixel before reading the buffer it wrote: no need to clear it.
  std::unique_ptr<uint32_t[]> scratch(new uint32_t[n]);
  uint32_t* const own = p.data.data();
  uint32_t *cur = own, *other = scratch.get();
  // Down the columns, then down the rows of the turned picture, turned back.
  boxesDown(&cur, &other, p.width, p.height, boxes, sums);
  transpose(cur, other, p.width, p.height);
  std::swap(cur, other);
  boxesDown(&cur, &other, p.height, p.width, boxes, sums);
  transpose(cur, other, p.height, p.width);
  if (other != own) std::copy(other, other + n, own);
}

const std::vector<ShadowPass>& shadowPasses(bool focused, bool dark) {
  static const std::vector<ShadowPass> kFocusedLight{{18.1, 42.75, 0.4}, {1.0, 2.25, 0.04}};
  static const std::vector<ShadowPass> kFocusedDark{{18.1, 42.75, 0.706}, {1.5, 2.75, 0.047}};
  static const std::vector<ShadowPass> kLight{{6.4, 16.1, 0.226}, {0, 1.1, 0.095}};
  static const std::vector<ShadowPass> kDark{{7.1, 16.75, 0.45}, {0, 1.25, 0.095}};
  if (focused) return dark ? kFocusedDark : kFocusedLight;
  return dark ? kDark : kLight;
}

bool inRounded(const Rect& r, double radius, double x, double y) {
  if (x < r.minX() || x >= r.maxX() || y < r.minY() || y >= r.maxY()) return false;
  double rr = std::min({radius, r.width() / 2, r.height() / 2});
  double cx = std::clamp(x, r.minX() + rr, r.maxX() - rr);
  double cy = std::clamp(y, r.minY() + rr, r.maxY() - rr);
  return std::hypot(x - cx, y - cy) <= rr;
}

Pixels shadows(int width, int height, double scale, const std::vector<Rect>& holes, int shaded,
               const std::vector<bool>& focused, bool dark, double cornerRadius) {
  Pixels out{width, height, {}};
  if (width <= 0 || height <= 0) return out;
  const double s = std::max(scale, 1.0);
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  out.data.assign(n, 0);
  // Fills the rounded rectangle (points) with `value` over the pixels whose centres it holds.
  auto fill = [&](std::vector<uint32_t>& px, const Rect& r, uint32_t value) {
    int xa = std::max(0, static_cast<int>(std::floor(r.minX() * s)));
    int xb = std::min(width, static_cast<int>(std::ceil(r.maxX() * s)));
    int ya = std::max(0, static_cast<int>(std::floor(r.minY() * s)));
    int yb = std::min(height, static_cast<int>(std::ceil(r.maxY() * s)));
    for (int y = ya; y < yb; ++y)
      for (int x = xa; x < xb; ++x)
        if (inRounded(r, cornerRadius, (x + 0.5) / s, (y + 0.5) / s)) px[at(x, y, width)] = value;
  };
  std::vector<float> alpha(n, 0);
  const int count = std::min(shaded, static_cast<int>(holes.size()));
  for (int i = 0; i < count; ++i) {
    bool isFocused = static_cast<size_t>(i) < focused.size() && focused[static_cast<size_t>(i)];
    for (const ShadowPass& pass : shadowPasses(isFocused, dark)) {
      Pixels plane{width, height, std::vector<uint32_t>(n, 0)};
      fill(plane.data, holes[static_cast<size_t>(i)].offsetBy(0, pass.offset), 0xff000000u);
      // The tables' blur radius spans about two standard deviations of the Gaussian.
      blur(plane, pass.blur * s / 2);
      for (size_t k = 0; k < n; ++k) {
        float a = static_cast<float>((plane.data[k] >> 24) / 255.0 * pass.opacity);
        alpha[k] += a * (1 - alpha[k]);
      }
    }
  }
  for (size_t k = 0; k < n; ++k) {
    out.data[k] = static_cast<uint32_t>(std::clamp(std::lround(alpha[k] * 255), 0L, 255L)) << 24;
  }
  for (const Rect& hole : holes) fill(out.data, hole.insetBy(-1 / s, -1 / s), 0);
  return out;
}

}  // namespace vemble::CoverPixels
