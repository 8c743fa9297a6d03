// Geometric and lookup members of the tracker that use none of its state: where a frame lands when
// pulled on screen, the Dock's margin, the element under a point, the activation jump and the set
// of every live window number.

#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/Screens.h"
#include "tracking/TrackerLayoutCalls.h"
#include "tracking/WindowTracker.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

// Moves the frame but keeps its size. A frame whose origin lies on no screen is placed on the
// first one.
Rect WindowTracker::pulledOnScreen(const Rect& frame) const {
  auto screens = plat::screens().screens();
  if (screens.empty()) return frame;
  double h = screens.front().frame.height();
  std::vector<Rect> areas;
  for (const auto& s : screens) areas.push_back(toWS(s.visibleFrame, h));
  const Rect* area = &areas.front();
  for (const auto& a : areas) {
    // The two points of slack let a frame just over the edge keep its screen: with an area
    // starting at x = 0, an origin at x = -1 still belongs to it.
    if (a.insetBy(-2, -2).contains(frame.origin())) {
      area = &a;
      break;
    }
  }
  // In an area from 0 to 1000, a width of 400 turns x = 800 into 600 and x = -50 into 0. A width
  // of 1200 doesn't fit and starts at 0, so the overhang is on the far side.
  auto clamp = [](double at, double size, double lo, double hi, double extent) {
    if (size >= extent) return lo;
    return std::min(std::max(at, lo), hi - size);
  };
  double x = clamp(frame.minX(), frame.width(), area->minX(), area->maxX(), area->width());
  double y = clamp(frame.minY(), frame.height(), area->minY(), area->maxY(), area->height());
  return {x, y, frame.w, frame.h};
}

std::optional<Point> WindowTracker::dockEdgeInward(Point point, const Rect& tiles) const {
  auto screens = plat::screens().screens();
  if (screens.empty()) return std::nullopt;
  double h = screens.front().frame.height();
  std::optional<Rect> display;
  for (const auto& s : screens) {
    Rect f = toWS(s.frame, h);
    if (f.contains(tiles.center())) {
      display = f;
      break;
    }
  }
  if (!display) return std::nullopt;
  // A point in the gap between the tiles and the display edge is moved two points inside the
  // tiles. With tiles ending at y = 1075 on a display ending at 1080, y = 1078 becomes 1073. A gap
  // of more than 20 points gives no result.
  if (point.y > tiles.maxY() && display->maxY() - tiles.maxY() <= 20 && tiles.minX() <= point.x &&
      point.x <= tiles.maxX())
    return Point{point.x, tiles.maxY() - 2};
  if (point.x < tiles.minX() && tiles.minX() - display->minX() <= 20 && tiles.minY() <= point.y &&
      point.y <= tiles.maxY())
    return Point{tiles.minX() + 2, point.y};
  if (point.x > tiles.maxX() && display->maxX() - tiles.maxX() <= 20 && tiles.minY() <= point.y &&
      point.y <= tiles.maxY())
    return Point{tiles.maxX() - 2, point.y};
  return std::nullopt;
}

WindowTracker::Hit WindowTracker::axHit(Point point) const {
  auto& ax = plat::accessibility();
  auto r = ax.elementAt(static_cast<float>(point.x), static_cast<float>(point.y));
  Hit hit;
  // The error and the element are filled in before the check, so the caller gets them on failure
  // too.
  hit.err = r.err;
  hit.element = r.value;
  if (!r.ok()) return hit;
  Pid owner = 0;
  if (r.value) {
    if (auto p = ax.pid(*r.value); p.ok()) owner = p.value;
  }
  if (auto app = runningApp(owner)) hit.bundleID = app->bundleID;
  return hit;
}

void WindowTracker::jump(const Uuid& to, const std::string& reason,
                         const std::optional<std::string>& display) {
  plat::logf("WindowTracker", plat::Level::Default, "activation jump: %{public}@", reason);
  WorkspaceManager::shared().switchToWorkspace(to, false, display);
  // The front application is read after the switch was requested, not before.
  if (auto front = frontmost()) TrackerLayoutCalls::primeSwitcher(to, *front);
}

std::set<WindowID> WindowTracker::allLiveWindowIDs() const {
  std::set<WindowID> out;
  auto list = plat::windowServer().list(plat::kListAll, 0);
  if (!list) return out;
  for (const auto& d : *list)
    if (d.number) out.insert(*d.number);
  return out;
}

}  // namespace vemble
