// Late matching, reopen waits and the restore settle: live windows that may still match saved ones,
// applications awaited after a restart, and saved frames put back where the user cannot see them.

#include <optional>
#include <string>
#include <vector>

#include "platform/Accessibility.h"
#include "platform/Platform.h"
#include "tracking/WindowHelpers.h"
#include "tracking/WindowTracker.h"
#include "visibility/WindowVisibility.h"
#include "visibility/core/ParkGeometry.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

void WorkspaceManager::putBackFrame(WindowID wid, const Rect& frame) {
  std::vector<Rect> displays = displayBounds();
  if (!(frame.w > 0)) return;
  std::optional<plat::AXElement> element = WindowTracker::shared().element(wid);
  if (!element) return;
  std::optional<Rect> current = axFrame(*element);
  if (!current) return;
  const WindowVisibility& visibility = WindowVisibility::shared();
  // Where the user can see it, the window stays.
  if (!visibility.isInParkZone(*current) && ParkGeometry::isReachable(*current, displays)) return;
  if (visibility.isInParkZone(frame) || !ParkGeometry::isReachable(frame, displays)) return;
  // The size first: a move to the saved origin must not be clamped by the old size.
  plat::Accessibility& ax = plat::accessibility();
  (void)ax.set(*element, plat::ax::kSize, Size{frame.w, frame.h});
  (void)ax.set(*element, plat::ax::kPosition, Point{frame.x, frame.y});
}

bool WorkspaceManager::awaitsWindows(std::string_view) const {
  return false;
}

std::vector<WindowID> WorkspaceManager::lateWindowAppeared(WindowID, const WindowPrint&, bool) {
  return {};
}

std::vector<WindowID> WorkspaceManager::lateTitleChanged(WindowID, const WindowPrint&) {
  return {};
}

void WorkspaceManager::noteLaunch(const std::string&) {}

void WorkspaceManager::endLaunch(const std::string& of) {
  launchSnapshots_.erase(of);
}

std::vector<WindowID> WorkspaceManager::restoreSettled(const std::string& bundleID,
                                                       const std::vector<PrintedWindow>&) {
  launchSnapshots_.erase(bundleID);
  return {};
}

}  // namespace vemble
