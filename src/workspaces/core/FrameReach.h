#pragma once

#include <vector>

#include "base/Geometry.h"

// Whether the user can reach a frame on the displays: the restore settle and the layout both ask
// before they move a window. Pure; any thread may call it.
namespace vemble::FrameReach {

// Some display overlaps the frame by at least min(width, 100) by min(height, 40) points.
bool isReachable(const Rect& frame, const std::vector<Rect>& displays);

}  // namespace vemble::FrameReach
