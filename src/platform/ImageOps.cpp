#include "platform/ImageOps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <memory>
#include <vector>

namespace vemble::plat {

namespace {

// The Gaussian's kernel (radius 3σ) as weights out of 2^16, adding up to exactly 2^16.
std::vector<uint32_t> kernelOf(double sigma) {
  const int radius = std::max(1, static_cast<int>(std::ceil(sigma * 3)));
  std::vector<double> k(static_cast<size_t>(2 * radius + 1));
  double sum = 0;
  for (int i = -radius; i <= radius; ++i)
    sum += k[static_cast<size_t>(i + radius)] = std::exp(-(i * i) / (2 * sigma * sigma));
  std::vector<uint32_t> weights(k.size());
  uint32_t total = 0;
  for (size_t i = 0; i < k.size(); ++i) {
    weights[i] = static_cast<uint32_t>(std::lround(k[i] / sum * 65536));
    total += weights[i];
  }
  weights[static_cast<size_t>(radius)] += 65536 - total;  // rounding's remainder in the middle
  return weights;
}

// The kernel down every column of a picture of `rows` rows of `stride` bytes, from `in` to `out`,
// each byte a lane of its own as for boxDown; edge rows extend the picture. The kernel is
// symmetric: each pair of rows at the same distance shares its weight.
void gaussDown(const uint8_t* in, uint8_t* out, size_t stride, int rows,
               const std::vector<uint32_t>& weights, std::vector<uint32_t>& sums) {
  const int radius = static_cast<int>(weights.size() / 2);
  auto row = [&](int y) { return in + static_cast<size_t>(std::clamp(y, 0, rows - 1)) * stride; };
  sums.resize(stride);
  uint32_t* __restrict sum = sums.data();
  for (int y = 0; y < rows; ++y) {
    const uint32_t middle = weights[static_cast<size_t>(radius)];
    const uint8_t* __restrict at = row(y);
    for (size_t k = 0; k < stride; ++k) sum[k] = middle * at[k];
    for (int j = 1; j <= radius; ++j) {
      const uint32_t w = weights[static_cast<size_t>(radius + j)];
      const uint8_t* __restrict above = row(y - j);
      const uint8_t* __restrict below = row(y + j);
      for (size_t k = 0; k < stride; ++k) sum[k] += w * (uint32_t{above[k]} + below[k]);
    }
    uint8_t* __restrict dst = out + static_cast<size_t>(y) * stride;
    for (size_t k = 0; k < stride; ++k) dst[k] = static_cast<uint8_t>((sum[k] + 0x8000u) >> 16);
  }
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
    for (size_t k = 0; k < stride; ++k)
      dst[k] = static_cast<uint8_t>((sum[k] * inverse + 0x8000u) >> 16);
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
          out[static_cast<size_t>(x) * height + y] = in[static_cast<size_t>(y) * width + x];
}

// One blur down the columns of a picture of `width` × `height` at `*cur`, using `*other` on the
// way: the kernel when it has weights, else the boxes; `*cur` points at the result.
struct Passes {
  std::vector<uint32_t> kernel;
  std::array<int, 3> boxes{};
};
void blurDown(uint32_t** cur, uint32_t** other, int width, int height, const Passes& how,
              std::vector<uint32_t>& sums) {
  const size_t stride = static_cast<size_t>(width) * 4;
  if (!how.kernel.empty()) {
    gaussDown(reinterpret_cast<const uint8_t*>(*cur), reinterpret_cast<uint8_t*>(*other), stride,
              height, how.kernel, sums);
    std::swap(*cur, *other);
    return;
  }
  for (int w : how.boxes) {
    const int radius = (w - 1) / 2;
    if (radius <= 0) continue;
    boxDown(reinterpret_cast<const uint8_t*>(*cur), reinterpret_cast<uint8_t*>(*other), stride,
            height, radius, sums);
    std::swap(*cur, *other);
  }
}

// The blur both ways over a contiguous picture, in place.
void blurBoth(uint32_t* pixels, int width, int height, const Passes& how) {
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::vector<uint32_t> sums;
  // Every pass writes each pixel before reading the buffer it wrote: no need to clear it.
  std::unique_ptr<uint32_t[]> scratch(new uint32_t[n]);
  uint32_t *cur = pixels, *other = scratch.get();
  // Down the columns, then down the rows of the turned picture, turned back.
  blurDown(&cur, &other, width, height, how, sums);
  transpose(cur, other, width, height);
  std::swap(cur, other);
  blurDown(&cur, &other, height, width, how, sums);
  transpose(cur, other, height, width);
  if (other != pixels) std::copy(other, other + n, pixels);
}

uint32_t pack(const float* c) {
  auto byte = [](float v) {
    return static_cast<uint32_t>(std::clamp(static_cast<int>(std::lround(v)), 0, 255));
  };
  const uint32_t a = byte(c[3]);
  // Premultiplied: no channel above alpha.
  return a << 24 | std::min(byte(c[0]), a) << 16 | std::min(byte(c[1]), a) << 8 |
         std::min(byte(c[2]), a);
}

Image withPixels(const Image& image, std::vector<uint32_t> pixels) {
  Image out = image;
  out.pixels = std::make_shared<const std::vector<uint32_t>>(std::move(pixels));
  return out;
}

bool hasPixels(const Image& image) {
  return image.pixels && image.pixelWidth > 0 && image.pixelHeight > 0 &&
         image.pixels->size() >=
             static_cast<size_t>(image.pixelWidth) * static_cast<size_t>(image.pixelHeight);
}

}  // namespace

std::array<int, 3> blurBoxes(double sigma) {
  // Three boxes of widths wl or wl + 2, as many of each as brings their variance closest to σ².
  constexpr int n = 3;
  const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
  int wl = static_cast<int>(std::floor(ideal));
  if (wl % 2 == 0) --wl;
  wl = std::max(wl, 1);
  const int wu = wl + 2;
  const double mIdeal = (12 * sigma * sigma - n * wl * wl - 4 * n * wl - 3 * n) / (-4.0 * wl - 4);
  const int m = std::clamp(static_cast<int>(std::lround(mIdeal)), 0, n);
  std::array<int, 3> widths{};
  for (int i = 0; i < n; ++i) widths[static_cast<size_t>(i)] = i < m ? wl : wu;
  return widths;
}

void blur(uint32_t* pixels, int width, int height, int stride, double sigma) {
  if (!pixels || width <= 0 || height <= 0 || !(sigma > 0)) return;
  // A picture of one colour blurs to itself.
  const uint32_t first = pixels[0];
  bool uniform = true;
  for (int y = 0; y < height && uniform; ++y) {
    const uint32_t* row = pixels + static_cast<ptrdiff_t>(y) * stride;
    uniform = std::all_of(row, row + width, [first](uint32_t p) { return p == first; });
  }
  if (uniform) return;
  // Where something is: the rows and columns holding a pixel whose alpha is above 0.
  int x0 = width, y0 = height, x1 = -1, y1 = -1;
  auto holds = [](uint32_t p) { return (p >> 24) != 0; };
  for (int y = 0; y < height; ++y) {
    const uint32_t* row = pixels + static_cast<ptrdiff_t>(y) * stride;
    const uint32_t* left = std::find_if(row, row + width, holds);
    if (left == row + width) continue;
    const uint32_t* right = std::find_if(std::make_reverse_iterator(row + width),
                                         std::make_reverse_iterator(left), holds)
                                .base();
    x0 = std::min(x0, static_cast<int>(left - row));
    x1 = std::max(x1, static_cast<int>(right - row) - 1);
    y0 = std::min(y0, y), y1 = y;
  }
  if (x1 < 0) return;
  Passes how;
  int reach = 0;
  if (sigma < kBoxSigma) {
    how.kernel = kernelOf(sigma);
    reach = static_cast<int>(how.kernel.size() / 2);
  } else {
    how.boxes = blurBoxes(sigma);
    for (int w : how.boxes) reach += (w - 1) / 2;
  }
  ++reach;
  // Beyond the blur's reach from what holds something the picture stays clear: only the rest is
  // worked on, its clear edge standing in for the clear pixels past it.
  x0 = std::max(0, x0 - reach), y0 = std::max(0, y0 - reach);
  x1 = std::min(width - 1, x1 + reach), y1 = std::min(height - 1, y1 + reach);
  const int w = x1 - x0 + 1, h = y1 - y0 + 1;
  if (w == width && h == height && stride == width) {
    blurBoth(pixels, width, height, how);
    return;
  }
  std::vector<uint32_t> part(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) {
    const uint32_t* row = pixels + static_cast<ptrdiff_t>(y + y0) * stride + x0;
    std::copy(row, row + w, part.begin() + static_cast<ptrdiff_t>(y) * w);
  }
  blurBoth(part.data(), w, h, how);
  for (int y = 0; y < h; ++y) {
    uint32_t* row = pixels + static_cast<ptrdiff_t>(y + y0) * stride + x0;
    std::copy(part.begin() + static_cast<ptrdiff_t>(y) * w,
              part.begin() + static_cast<ptrdiff_t>(y + 1) * w, row);
  }
}

void filterPixels(uint32_t* pixels, int width, int height, int stride,
                  const gfx::ColorMatrix& matrix) {
  if (!pixels) return;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint32_t& p = pixels[static_cast<ptrdiff_t>(y) * stride + x];
      const double a = (p >> 24) / 255.0;
      auto straight = [&](int shift) {
        return a > 0 ? std::min(1.0, ((p >> shift) & 0xFF) / 255.0 / a) : 0.0;
      };
      const gfx::Rgba out = matrix.apply({straight(16), straight(8), straight(0), a});
      const float c[4] = {static_cast<float>(out.r * out.a * 255),
                          static_cast<float>(out.g * out.a * 255),
                          static_cast<float>(out.b * out.a * 255), static_cast<float>(out.a * 255)};
      p = pack(c);
    }
}

Image blurred(const Image& image, double sigma) {
  if (!hasPixels(image)) return image;
  std::vector<uint32_t> px(
      image.pixels->begin(),
      image.pixels->begin() + static_cast<ptrdiff_t>(image.pixelWidth) * image.pixelHeight);
  blur(px.data(), image.pixelWidth, image.pixelHeight, image.pixelWidth, sigma);
  return withPixels(image, std::move(px));
}

Image filtered(const Image& image, const gfx::ColorMatrix& matrix) {
  if (!hasPixels(image)) return image;
  std::vector<uint32_t> px(
      image.pixels->begin(),
      image.pixels->begin() + static_cast<ptrdiff_t>(image.pixelWidth) * image.pixelHeight);
  filterPixels(px.data(), image.pixelWidth, image.pixelHeight, image.pixelWidth, matrix);
  return withPixels(image, std::move(px));
}

}  // namespace vemble::plat
