#pragma once

#include <cstdint>
#include <vector>

#include "base/Geometry.h"
#include "covers/core/CoverGeometry.h"

// The covers' pure pixel work: scaling a decoded picture into a strip, linear in the pixels it
// writes, and the passes of the shadows around a cover's holes, which covers/HoleShadows.h draws
// with the platform's blur.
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

// One pass of a shadow: offset downwards and blur (σ) in points, opacity of black.
struct ShadowPass {
  double offset = 0, blur = 0, opacity = 0;
};
// The two passes a hole's shadow is drawn with, by whether its window has the focus and by the
// appearance.
const std::vector<ShadowPass>& shadowPasses(bool focused, bool dark);

// Whether a pixel centre lies in the rounded rectangle (corner radius capped at half a side).
bool inRounded(const Rect& r, double radius, double x, double y);

}  // namespace vemble::CoverPixels
