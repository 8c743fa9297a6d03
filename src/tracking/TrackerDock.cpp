// Dock clicks: every mouse-down is noted; one on the Dock's application tiles tells which
// application the user asked for. A Shift-click on the tile of an application whose only window
// lives in another workspace brings that window here instead of switching away.

#include <vector>

#include "platform/Accessibility.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "tracking/TrackerCalls.h"
#include "tracking/TrackerLog.h"
#include "tracking/TrackerPaths.h"
#include "tracking/WindowTracker.h"
#include "workspaces/PauseCalls.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

namespace {
using tracker::kLog;
constexpr std::string_view kDockApp = "com.apple.dock";
constexpr double kDockTilesKeep = 5;    // seconds the tile frame is cached
constexpr double kDockTileMargin = 14;  // a click this close outside the tiles is examined
constexpr double kDockCoverWait = 0.8;  // a cover from a Dock click waits this long to activate

// A failed hit test is never a Dock hit here; noteClick handles failures inside the tiles itself.
bool isDockHit(const WindowTracker::Hit& hit) {
  return hit.err == plat::AXError::Success && hit.bundleID == kDockApp;
}
}  // namespace

// A new click replaces earlier signs of intent: the launch key, the chosen switch and the clicked
// Dock application are cleared first, so hasLaunchIntent judges by this click.
void WindowTracker::noteClick(Point point, bool shift) {
  const double started = now();
  lastClick_ = Click{point, started, std::nullopt};
  dockClickPID_.reset();
  launchKeyAt_ = 0;
  switchChosen_.reset();

  auto tiles = dockTilesFrame();
  Hit hit;
  // With no tile frame to compare against, the element under the pointer alone decides.
  if (!tiles) {
    hit = axHit(point);
    lastClick_->onDock = isDockHit(hit);
  } else {
    // The negative inset widens the frame: tiles from x 100 to 500 are examined from 86 to 514.
    // Clicks beyond that, the common case, end here without a hit test.
    if (!tiles->insetBy(-kDockTileMargin, -kDockTileMargin).contains(point)) {
      lastClick_->onDock = false;
      plat::logf(kLog, plat::Level::Debug, "click at %.0f,%.0f: not on the Dock", point.x, point.y);
      return;
    }
    hit = axHit(point);
    // A hit test at the very edge can fail, so it is repeated at a point further inside when one
    // is given.
    if (hit.err != plat::AXError::Success) {
      if (auto inward = dockEdgeInward(point, *tiles)) hit = axHit(*inward);
    }
    // Inside the tiles a failed hit test still counts as the Dock; in the margin around them only
    // a confirmed hit does.
    lastClick_->onDock = tiles->contains(point)
                             ? hit.err != plat::AXError::Success || hit.bundleID == kDockApp
                             : isDockHit(hit);
  }
  const bool onDock = *lastClick_->onDock;
  plat::logf(kLog, plat::Level::Default,
             "click on the Dock's icons at %.0f,%.0f: hit %d (%{public}@), dock=%d, %.0f ms",
             point.x, point.y, static_cast<int32_t>(hit.err), hit.bundleID.value_or("-"),
             onDock ? 1 : 0, (now() - started) * 1000);
  if (!onDock || !hit.element) return;

  // The tile's URL is compared with the bundle paths of running applications. A tile of one that
  // is not running ends without a dockClickPID_.
  auto url = plat::accessibility().copy(*hit.element, plat::ax::kURL);
  if (!url.ok()) return;
  auto* link = std::get_if<plat::Url>(&url.value);
  if (!link) return;
  auto clicked = tracker::filePath(link->text);
  if (!clicked) return;
  std::optional<App> app;
  for (const App& running : plat::apps().running()) {
    if (running.terminated || !running.bundlePath) continue;
    if (tracker::standardPath(*running.bundlePath) == *clicked) {
      app = running;
      break;
    }
  }
  if (!app) return;
  dockClickPID_ = app->pid;
  // Bringing the window comes before the active test, so a Shift-click also works for the active
  // application. A cover is shown only for one that still has to activate.
  if (shift && bringOnlyWindowHere(*app)) return;
  if (app->active) return;
  if (coverIfOpeningHere(*app)) TrackerCalls::launchCoverExpectActivation(kDockCoverWait);
}

// Only a frame that was found is cached; after a failure the next call asks the Dock again.
std::optional<Rect> WindowTracker::dockTilesFrame() {
  if (dockTiles_ && now() - dockTiles_->at < kDockTilesKeep) return dockTiles_->frame;
  std::optional<App> dock;
  for (const App& app : plat::apps().running()) {
    if (!app.terminated && app.bundleID == kDockApp) {
      dock = app;
      break;
    }
  }
  if (!dock) return std::nullopt;
  auto& ax = plat::accessibility();
  auto children = ax.copy(ax.application(dock->pid), plat::ax::kChildren);
  if (!children.ok()) return std::nullopt;
  auto* list = std::get_if<std::vector<plat::AXElement>>(&children.value);
  if (!list) return std::nullopt;
  // The tiles are the Dock's first child with the list role.
  for (const plat::AXElement& child : *list) {
    if (axString(child, plat::ax::kRole) != "AXList") continue;
    auto frame = axFrame(child);
    if (!frame) return std::nullopt;
    dockTiles_ = DockTiles{*frame, now()};
    return frame;
  }
  return std::nullopt;
}

// False leaves the click to noteClick's ordinary handling; true means the move was requested.
bool WindowTracker::bringOnlyWindowHere(const App& app) {
  auto& wm = WorkspaceManager::shared();
  const auto& active = wm.activeWorkspaceID();
  if (!active || wm.isSwitching()) return false;
  if (!app.bundleID || WorkspaceManager::ignoredBundleIDs().count(*app.bundleID) ||
      isPinned(app.bundleID))
    return false;
  std::vector<WindowID> inWorkspaces;
  // Windows in no workspace do not count: of three known windows with one in a workspace, that one
  // is the only window.
  for (const WindowEntry& w : knownWindows(app.pid))
    if (wm.owner(w.id)) inWorkspaces.push_back(w.id);
  if (inWorkspaces.size() != 1 || wm.owner(inWorkspaces.front()) == *active) return false;
  const WindowID only = inWorkspaces.front();
  plat::logf(kLog, plat::Level::Default,
             "Shift-click on the Dock: bringing %{public}@'s only window %u here", *app.bundleID,
             only);
  // Resumed before the move, since a paused application cannot respond while its window is being
  // placed.
  PauseCalls::resume(app.pid, "its window is moving here");
  noteFocused(only, app.pid);
  wm.moveWindow(only, *active, false, true);
  return true;
}

}  // namespace vemble
