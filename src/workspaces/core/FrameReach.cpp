/*
 * Tests a frame against one display after another; a single display must show enough of it, as
 * overlaps are not added up across displays.
 */
#include "workspaces/core/FrameReach.h"

#include <algorithm>

namespace vemble::FrameReach {

bool isReachable(const Rect& frame, const std::vector<Rect>& displays) {
  // A frame smaller than the limits must fit whole: one of 60 by 30 needs an overlap of 60 by 30.
  double needW = std::min(frame.width(), 100.0), needH = std::min(frame.height(), 40.0);
  for (const Rect& d : displays) {
    Rect overlap = frame.intersection(d);
    if (overlap.isEmpty()) continue;
    if (overlap.width() >= needW && overlap.height() >= needH) return true;
  }
  return false;
}

}  // namespace vemble::FrameReach
