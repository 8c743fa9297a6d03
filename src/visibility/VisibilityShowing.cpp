// Which processes show a real window on the screen now.

#include "platform/Platform.h"
#include "platform/WindowServer.h"
#include "tracking/WindowHelpers.h"
#include "visibility/WindowVisibility.h"

namespace vemble {

namespace {

// More than 3 × 3 pt of the frame on some display: a parked window's 1 × 1 pt corner is not.
bool isMeaningfullyVisible(const Rect& frame, const std::vector<Rect>& displays) {
  for (const Rect& d : displays) {
    Rect i = frame.intersection(d);
    if (!i.isEmpty() && i.width() > 3 && i.height() > 3) return true;
  }
  return false;
}

}  // namespace

std::set<Pid> WindowVisibility::appsShowingWindows() const {
  std::set<Pid> out;
  plat::WindowServer& ws = plat::windowServer();
  auto list = ws.list(plat::kListOnScreenOnly | plat::kListExcludeDesktop);
  if (!list) return out;
  const int64_t status = ws.levelForKey(plat::LevelKey::Status);
  const std::vector<Rect> displays = displayBounds();
  for (const plat::WinDesc& d : *list) {
    if (!d.owner || !d.layer || *d.layer < 0 || *d.layer >= status) continue;
    if (d.alpha && !(*d.alpha > 0)) continue;
    if (!d.bounds) continue;
    if (isMeaningfullyVisible(*d.bounds, displays) && !isInParkZone(*d.bounds))
      out.insert(*d.owner);
  }
  return out;
}

}  // namespace vemble
