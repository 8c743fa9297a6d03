#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "base/Geometry.h"
#include "covers/core/CoverGeometry.h"
#include "covers/core/DynamicPicture.h"
#include "platform/Image.h"

namespace vemble {

// What rendering one display's strips from a picture needs, taken on the main thread.
struct StripJob {
  std::string path;
  Size display;  // points
  double scale = 1;
  bool dark = false;
  std::optional<double> fitTop;  // fitted to the width below this inset
  bool haze = false, firstFrame = false;
  std::optional<std::string> style;
  DynamicPicture::DesktopOptions options;
  uint32_t fill = 0xff000000;     // ARGB where the picture does not reach
  std::optional<uint32_t> solid;  // a solid desktop: no picture at all
  DynamicPicture::Moment now;
};

// The display's leftmost and rightmost 128 pt at full height, as the desktop places the picture:
// decoded no larger than the placed picture, blurred where it is enlarged more than three times
// (or always, for a substitute). None when the picture cannot be matched. [any thread: the
// covers' render queue]
std::optional<std::pair<CoverGeometry::Pixels, CoverGeometry::Pixels>> renderStrips(
    const StripJob& job);

// Pixels of a platform image.
CoverGeometry::Pixels fromImage(const plat::Image& img);

}  // namespace vemble
