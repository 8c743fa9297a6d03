#pragma once

#include <vector>

#include "base/Geometry.h"
#include "covers/core/CoverGeometry.h"

namespace vemble {

// The shadows around a cover's holes: `width` × `height` pixels at `scale` pixels per point, in
// the cover's points (origin top left). The first `shaded` holes cast their shadows (each by
// `focused[i]`, false when the list is shorter, and `dark`: CoverPixels::shadowPasses), blurred by
// the platform's blur; then every hole, grown by one pixel, is cleared, so only the shadows
// around the holes remain. Premultiplied black. [any thread]
CoverGeometry::Pixels holeShadows(int width, int height, double scale,
                                  const std::vector<Rect>& holes, int shaded,
                                  const std::vector<bool>& focused, bool dark, double cornerRadius);

}  // namespace vemble
