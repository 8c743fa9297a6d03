/*
 * Answers display and screen queries from the simulated layout, failing on demand for the display
 * list and UUIDs. Displays keep the layout's own coordinates, while screens and the pointer go
 * through toScreen with the primary display's height. The screen queries require the main thread
 * before they read anything.
 */
#include "platform/sim/SimScreens.h"

namespace vemble::plat::sim {

std::optional<std::vector<DisplayInfo>> SimScreens::activeDisplays(size_t max) {
  ctx_.check();
  if (displayListFails_) return std::nullopt;
  std::vector<DisplayInfo> out;
  for (auto& d : layout_.all()) {
    // The cap is tested before each push: with max 2 and three displays the first two are
    // returned, and max 0 gives an empty list, not a failure.
    if (out.size() >= max) break;
    out.push_back(DisplayInfo{d.spec.id, d.spec.bounds, d.spec.uuid});
  }
  return out;
}

std::optional<std::string> SimScreens::displayUUID(DisplayID id) {
  ctx_.check();
  if (displayListFails_) return std::nullopt;
  for (auto& d : layout_.all())
    if (d.spec.id == id) return d.spec.uuid;
  auto inactive = inactiveDisplays_.find(id);
  if (inactive != inactiveDisplays_.end()) return inactive->second;
  return std::nullopt;
}

DisplayID SimScreens::mainDisplay() {
  ctx_.check();
  return layout_.primary() ? layout_.primary()->spec.id : 0;
}

std::vector<ScreenInfo> SimScreens::screens() {
  ctx_.requireMain("Screens::screens");
  std::vector<ScreenInfo> out;
  if (!layout_.primary()) return out;
  double h = layout_.primary()->spec.bounds.height();
  for (auto& d : layout_.all()) {
    ScreenInfo s;
    if (d.spec.hasScreenNumber) s.number = d.spec.id;
    s.frame = toScreen(d.spec.bounds, h);
    s.visibleFrame = toScreen(layout_.visibleFrame(d.spec.id), h);
    s.backingScale = d.spec.scale;
    s.hasColorSpace = d.spec.hasColorSpace;
    out.push_back(s);
  }
  return out;
}

std::optional<size_t> SimScreens::mainScreen() {
  ctx_.requireMain("Screens::mainScreen");
  const SimApp* a = apps_.find(apps_.frontmost());
  const SimWindow* key = a ? windows_.find(a->key) : nullptr;
  if (!key) return std::nullopt;
  std::optional<size_t> best;
  double bestArea = 0;
  const auto& displays = layout_.all();
  for (size_t i = 0; i < displays.size(); ++i) {
    Rect r = key->frame.intersection(displays[i].spec.bounds);
    double area = r.isNull() ? 0 : r.width() * r.height();
    // Strictly greater, so a tie keeps the earlier display and a window off every display gives
    // none. With 300x600 on display 0 and 500x600 on display 1, 300000 beats 180000 and the result
    // is 1.
    if (area > bestArea) best = i, bestArea = area;
  }
  return best;
}

ScreenPoint SimScreens::mouseLocation() {
  ctx_.requireMain("Screens::mouseLocation");
  double h = layout_.primary() ? layout_.primary()->spec.bounds.height() : 0;
  return toScreen(layout_.pointer(), h);
}

}  // namespace vemble::plat::sim
