#pragma once

#include <string_view>
#include <vector>

#include "base/Geometry.h"
#include "workspaces/core/FrameReach.h"

// Where a parked window goes and how a frame stands against the displays. Pure: every function
// takes the display rectangles (window-server space, in the window server's order) and keeps no
// state, so any thread may call it.
namespace vemble::ParkGeometry {

// The application whose windows park with no sliver at all.
inline constexpr std::string_view kNoSliverBundleID = "us.zoom.xos";

// Some display overlaps the frame by at least min(width, 100) by min(height, 40) points.
using FrameReach::isReachable;

// More than 3 × 3 pt of the frame on some display: a parked window's 1 × 1 pt corner is not.
bool isMeaningfullyVisible(const Rect& frame, const std::vector<Rect>& displays);

// Not meaningfully visible, with its left edge within 2 pt of a display's right edge less 1, or
// its right edge within 2 pt of a display's left edge plus 1: where parking puts windows.
bool isInParkZone(const Rect& frame, const std::vector<Rect>& displays);

// The new top-left corner of a window parked from `restoreFrame`: its home display's bottom-right
// corner, unless the bottom-left corner or a side edge at the window's own height shows less of
// it on the other displays.
Point parkPoint(const Rect& restoreFrame, std::string_view bundleID,
                const std::vector<Rect>& displays);

// The frame's size, each side capped at the visible frame's, centred on the visible frame.
Rect centredFrame(const Rect& frame, const Rect& visibleFrame);

}  // namespace vemble::ParkGeometry
