#include "platform/ImageOps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace vemble::plat {

namespace {

std::vector<float> kernelOf(double sigma) {
  const int radius = std::max(1, static_cast<int>(std::ceil(sigma * 3)));
  std::vector<float> k(static_cast<size_t>(2 * radius + 1));
  double sum = 0;
  for (int i = -radius; i <= radius; ++i) sum += std::exp(-(i * i) / (2 * sigma * sigma));
  for (int i = -radius; i <= radius; ++i)
    k[static_cast<size_t>(i + radius)] =
        static_cast<float>(std::exp(-(i * i) / (2 * sigma * sigma)) / sum);
  return k;
}

// One pass over `count` lines of `length` samples, `step` apart within a line and `next` apart
// between lines; four channels per sample.
void pass(std::vector<float>& v, int length, int count, int step, int next,
          const std::vector<float>& k) {
  const int radius = static_cast<int>(k.size() / 2);
  std::vector<float> line(static_cast<size_t>(length) * 4);
  for (int l = 0; l < count; ++l) {
    float* base = v.data() + static_cast<ptrdiff_t>(l) * next * 4;
    for (int i = 0; i < length; ++i)
      for (int c = 0; c < 4; ++c)
        line[static_cast<size_t>(i * 4 + c)] = base[static_cast<ptrdiff_t>(i) * step * 4 + c];
    for (int i = 0; i < length; ++i) {
      float sum[4] = {0, 0, 0, 0};
      for (int j = -radius; j <= radius; ++j) {
        const int at = std::clamp(i + j, 0, length - 1);
        const float w = k[static_cast<size_t>(j + radius)];
        for (int c = 0; c < 4; ++c) sum[c] += w * line[static_cast<size_t>(at * 4 + c)];
      }
      for (int c = 0; c < 4; ++c) base[static_cast<ptrdiff_t>(i) * step * 4 + c] = sum[c];
    }
  }
}

// A running box of radius `r` along `count` lines of `length` samples (`step` apart within a
// line, `next` apart between lines), edges clamped; `line` is scratch of `length` samples.
void boxPass(float* v, int length, int count, int step, int next, int r, float* line) {
  const float inv = 1.0f / static_cast<float>(2 * r + 1);
  for (int l = 0; l < count; ++l) {
    float* base = v + static_cast<ptrdiff_t>(l) * next;
    for (int i = 0; i < length; ++i) line[i] = base[static_cast<ptrdiff_t>(i) * step];
    double acc = 0;
    for (int k = -r; k <= r; ++k) acc += line[std::clamp(k, 0, length - 1)];
    for (int i = 0; i < length; ++i) {
      base[static_cast<ptrdiff_t>(i) * step] = static_cast<float>(acc) * inv;
      acc += line[std::min(i + r + 1, length - 1)] - line[std::max(i - r, 0)];
    }
  }
}

// A Gaussian along lines as above, for the small sigmas a few boxes render too coarsely.
void gaussPass(float* v, int length, int count, int step, int next, const std::vector<float>& k,
               float* line) {
  const int radius = static_cast<int>(k.size() / 2);
  for (int l = 0; l < count; ++l) {
    float* base = v + static_cast<ptrdiff_t>(l) * next;
    for (int i = 0; i < length; ++i) line[i] = base[static_cast<ptrdiff_t>(i) * step];
    for (int i = 0; i < length; ++i) {
      float sum = 0;
      for (int j = -radius; j <= radius; ++j)
        sum += k[static_cast<size_t>(j + radius)] * line[std::clamp(i + j, 0, length - 1)];
      base[static_cast<ptrdiff_t>(i) * step] = sum;
    }
  }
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

std::array<int, 3> boxRadii(double sigma) {
  constexpr int n = 3;
  const double wIdeal = std::sqrt(12 * sigma * sigma / n + 1);
  int wl = static_cast<int>(std::floor(wIdeal));
  if (wl % 2 == 0) --wl;
  const int wu = wl + 2;
  const double mIdeal =
      (12 * sigma * sigma - n * wl * wl - 4.0 * n * wl - 3.0 * n) / (-4.0 * wl - 4);
  const int mCount = static_cast<int>(std::lround(mIdeal));
  std::array<int, 3> radii{};
  for (int i = 0; i < n; ++i) radii[static_cast<size_t>(i)] = ((i < mCount ? wl : wu) - 1) / 2;
  return radii;
}

void blurPixels(uint32_t* pixels, int width, int height, int stride, double sigma) {
  if (!pixels || width <= 0 || height <= 0 || !(sigma > 0)) return;
  std::vector<float> v(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  bool uniform = true;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t p = pixels[static_cast<ptrdiff_t>(y) * stride + x];
      uniform = uniform && p == pixels[0];
      float* c = v.data() + (static_cast<ptrdiff_t>(y) * width + x) * 4;
      c[0] = static_cast<float>((p >> 16) & 0xFF), c[1] = static_cast<float>((p >> 8) & 0xFF);
      c[2] = static_cast<float>(p & 0xFF), c[3] = static_cast<float>(p >> 24);
    }
  // A uniform region (a clear panel's background) blurs to itself.
  if (uniform) return;
  const std::vector<float> k = kernelOf(sigma);
  pass(v, width, height, 1, width, k);
  pass(v, height, width, width, 1, k);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels[static_cast<ptrdiff_t>(y) * stride + x] =
          pack(v.data() + (static_cast<ptrdiff_t>(y) * width + x) * 4);
}

void blurAlpha(const uint32_t* pixels, int width, int height, int stride, double sigma,
               uint8_t* alpha) {
  if (!pixels || !alpha || width <= 0 || height <= 0) return;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  for (size_t i = 0; i < count; ++i) alpha[i] = 0;
  // Only the part that holds something, with room for the blur's reach, is blurred: beyond that
  // the mask and its blur are clear.
  int x0 = width, y0 = height, x1 = -1, y1 = -1;
  for (int y = 0; y < height; ++y) {
    const uint32_t* row = pixels + static_cast<ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x)
      if (row[x] >> 24) {
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
  }
  if (x1 < 0) return;
  const bool gaussian = sigma < 3;
  const std::array<int, 3> radii = gaussian ? std::array<int, 3>{} : boxRadii(sigma);
  const std::vector<float> k = gaussian && sigma > 0 ? kernelOf(sigma) : std::vector<float>{};
  const int reach =
      (gaussian ? static_cast<int>(k.size() / 2) : radii[0] + radii[1] + radii[2]) + 1;
  x0 = std::max(0, x0 - reach), y0 = std::max(0, y0 - reach);
  x1 = std::min(width - 1, x1 + reach), y1 = std::min(height - 1, y1 + reach);
  const int w = x1 - x0 + 1, h = y1 - y0 + 1;
  std::vector<float> v(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) {
    const uint32_t* row = pixels + static_cast<ptrdiff_t>(y + y0) * stride + x0;
    float* out = v.data() + static_cast<ptrdiff_t>(y) * w;
    for (int x = 0; x < w; ++x) out[x] = static_cast<float>(row[x] >> 24);
  }
  std::vector<float> line(static_cast<size_t>(std::max(w, h)));
  if (!k.empty()) {
    gaussPass(v.data(), w, h, 1, w, k, line.data());
    gaussPass(v.data(), h, w, w, 1, k, line.data());
  } else {
    for (int r : radii) {
      if (r <= 0) continue;
      boxPass(v.data(), w, h, 1, w, r, line.data());
      boxPass(v.data(), h, w, w, 1, r, line.data());
    }
  }
  for (int y = 0; y < h; ++y) {
    const float* in = v.data() + static_cast<ptrdiff_t>(y) * w;
    uint8_t* out = alpha + static_cast<ptrdiff_t>(y + y0) * width + x0;
    for (int x = 0; x < w; ++x)
      out[x] = static_cast<uint8_t>(std::clamp(static_cast<int>(std::lround(in[x])), 0, 255));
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
  blurPixels(px.data(), image.pixelWidth, image.pixelHeight, image.pixelWidth, sigma);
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
