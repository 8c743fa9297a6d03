#pragma once

#include <vector>

#include "base/Geometry.h"

// Where parked windows go and whether a frame can be reached. Pure. For now this holds the
// reachability test only; the park points and the park zone come with window visibility's own
// subsystem.
namespace vemble::ParkGeometry {

// Some display overlaps the frame by at least min(width, 100) by min(height, 40) points.
bool isReachable(const Rect& frame, const std::vector<Rect>& displays);

}  // namespace vemble::ParkGeometry
