#pragma once

#include <cstdint>
#include <vector>

#include "base/Geometry.h"
#include "covers/core/CoverGeometry.h"

// The pixel work of the covers: scaling a decoded picture into a strip, blurring it, and the
// shadows around a cover's holes. Pure; every routine is linear in the pixels it writes, whatever
// the blur's radius, so a strip set renders within a frame's time.
namespace vemble::CoverPixels {

using CoverGeometry::Pixels;

// Pixels drawn from: rows top first, `width` × `height` of them at `data`.
struct Source {
  const uint32_t* data = nullptr;
  int width = 0, height = 0;
};

// Draws `src` scaled into `target` (pixels of `dst`, top-left origin), bilinear over the
// premultiplied channels; only the part of `target` inside `dst` is touched.
void drawScaled(Pixels& dst, const Source& src, const Rect& target);

// A Gaussian blur of `sigma` pixels over the premultiplied channels, with the edge pixels
// extended beyond the picture, made of three box blurs (the boxes whose variance adds up to
// sigma²).
void blur(Pixels& p, double sigma);

// The widths of the three boxes standing in for a Gaussian of `sigma` (odd, at least 1).
std::vector<int> boxesFor(double sigma);

// One pass of a shadow: offset downwards and blur (σ) in points, opacity of black.
struct ShadowPass {
  double offset = 0, blur = 0, opacity = 0;
};
// The two passes a hole's shadow is drawn with, by whether its window has the focus and by the
// appearance.
const std::vector<ShadowPass>& shadowPasses(bool focused, bool dark);

// Whether a pixel centre lies in the rounded rectangle (corner radius capped at half a side).
bool inRounded(const Rect& r, double radius, double x, double y);

// The shadows around a cover's holes: `width` × `height` pixels at `scale` pixels per point, in
// the cover's points (origin top left). The first `shaded` holes cast their shadows (each by
// `focused[i]`, false when the list is shorter, and `dark`); then every hole, grown by one pixel,
// is cleared, so only the shadows around the holes remain. Premultiplied black.
Pixels shadows(int width, int height, double scale, const std::vector<Rect>& holes, int shaded,
               const std::vector<bool>& focused, bool dark, double cornerRadius);

}  // namespace vemble::CoverPixels
