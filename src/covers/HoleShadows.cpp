// The shadows around a cover's holes, drawn with the platform's blur.
#include "covers/HoleShadows.h"

#include <algorithm>
#include <cmath>

#include "covers/core/CoverPixels.h"
#include "platform/ImageOps.h"

namespace vemble {

using CoverGeometry::Pixels;

Pixels holeShadows(int width, int height, double scale, const std::vector<Rect>& holes, int shaded,
                   const std::vector<bool>& focused, bool dark, double cornerRadius) {
  Pixels out{width, height, {}};
  if (width <= 0 || height <= 0) return out;
  // At least 1, so the divisions by s below hold and a scale of 0 draws one pixel per point.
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
        if (CoverPixels::inRounded(r, cornerRadius, (x + 0.5) / s, (y + 0.5) / s))
          px[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = value;
  };
  std::vector<float> alpha(n, 0);
  // shaded may exceed the number of holes; the excess is ignored, and a negative value skips the
  // loop.
  const int count = std::min(shaded, static_cast<int>(holes.size()));
  for (int i = 0; i < count; ++i) {
    bool isFocused = static_cast<size_t>(i) < focused.size() && focused[static_cast<size_t>(i)];
    for (const CoverPixels::ShadowPass& pass : CoverPixels::shadowPasses(isFocused, dark)) {
      // Each pass starts from a clear plane, since the blur spreads what it finds there over the
      // neighbouring pixels.
      Pixels plane{width, height, std::vector<uint32_t>(n, 0)};
      fill(plane.data, holes[static_cast<size_t>(i)].offsetBy(0, pass.offset), 0xff000000u);
      // The tables' blur radius spans about two standard deviations of the Gaussian.
      plat::blur(plane.data.data(), width, height, width, pass.blur * s / 2);
      for (size_t k = 0; k < n; ++k) {
        float a = static_cast<float>((plane.data[k] >> 24) / 255.0 * pass.opacity);
        // Passes and holes build up like layers laid over each other and cannot exceed 1: 0.5 over
        // 0.3 gives 0.3 + 0.5 × 0.7 = 0.65.
        alpha[k] += a * (1 - alpha[k]);
      }
    }
  }
  for (size_t k = 0; k < n; ++k) {
    // Black has no colour to store, so just the alpha byte at the top is filled.
    out.data[k] = static_cast<uint32_t>(std::clamp(std::lround(alpha[k] * 255), 0L, 255L)) << 24;
  }
  // Runs after all shadows are drawn, so a shadow that falls into a neighbouring hole is removed
  // too.
  for (const Rect& hole : holes) fill(out.data, hole.insetBy(-1 / s, -1 / s), 0);
  return out;
}

}  // namespace vemble
