// Application plans and the presence tests: what of an application a layout manages, and whether
// it has something in a workspace.

#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/WindowServer.h"
#include "tracking/WindowTracker.h"
#include "visibility/WindowVisibility.h"
#include "windows/WindowHelpers.h"
#include "workspaces/PauseCalls.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

// Builds a record of one application's windows and uses it to tell what of that application shows
// in a workspace. plan() wraps planInto(), which fills a caller's AppPlan from the tracker's
// cache, a list passed in, or a fresh read. Outside the cache path, building a plan also changes
// shared state: windows are noted in WindowTracker and untracked ones are claimed for a workspace.
// The presence tests then combine the plan with the current ownership in WorkspaceManager, so
// their answer can change while the plan stays the same.
std::optional<WindowVisibility::AppPlan> WindowVisibility::plan(const plat::AppInfo& app,
                                                                const Uuid& claimInto,
                                                                std::optional<Listed> listed,
                                                                bool fromCache) {
  AppPlan out;
  if (!planInto(app, claimInto, std::move(listed), fromCache, out)) return std::nullopt;
  return out;
}

// A false return comes before the first write to plan, so a reused plan still holds its previous
// contents and must not be read. fromCache wins over listed, and listed saves the fresh window
// read.
bool WindowVisibility::planInto(const plat::AppInfo& app, const Uuid& claimInto,
                                std::optional<Listed> listed, bool fromCache, AppPlan& plan) {
  WorkspaceManager& wm = WorkspaceManager::shared();
  if (app.policy != plat::Policy::Regular || !app.bundleID) return false;
  if (WorkspaceManager::ignoredBundleIDs().contains(*app.bundleID) || app.terminated) return false;
  if (PauseCalls::isFrozen(app.pid)) return false;
  WindowTracker& tracker = WindowTracker::shared();

  plan.app = app;
  plan.bundleID = *app.bundleID;
  plan.axBlind = false;
  if (fromCache) {
    plan.windows = tracker.knownWindows(app.pid);
    plan.extras.clear();
    // The cached path infers blindness from an empty window list of a tracked application; it
    // claims and assigns nothing.
    plan.axBlind = plan.windows.empty() && wm.isAppTracked(plan.bundleID);
    return true;
  }
  if (listed) {
    plan.windows = std::move(listed->trackable);
    plan.extras = std::move(listed->extras);
  } else {
    SplitWindows split = splitWindowList(app.pid);
    plan.windows = std::move(split.trackable);
    plan.extras = std::move(split.extras);
  }
  tracker.healAXBlind(app, plan.windows);
  for (const WindowEntry& w : plan.windows) {
    tracker.noteWindow(w.id, w.element, app.pid);
    if (wm.isWindowTracked(w.id)) continue;
    // The claims run in a fixed order: a home found by claimHome is assigned here, then claimLate
    // gets its chance, and claimNew with claimInto is the last resort.
    if (auto home = tracker.claimHome(w.id, w.element, app)) {
      wm.assignWindow(w.id, *home);
    } else if (!tracker.claimLate(w.id, w.element, app)) {
      tracker.claimNew(w.id, app, claimInto);
    }
  }
  if (plan.windows.empty() && tracker.isAXBlind(app)) {
    plan.axBlind = true;
    // An application without readable windows is assigned as a whole, and an assignment it already
    // has is kept.
    if (!wm.isAppTracked(plan.bundleID)) wm.assignApp(plan.bundleID, claimInto);
  }
  return true;
}

namespace {

// Whether one window of a plan shows in the workspace.
bool windowIsHere(WorkspaceManager& wm, WindowID id, const Uuid& workspace) {
  // With one workspace per display, being shown on whichever display is enough, and the workspace
  // argument plays no part.
  if (wm.perDisplay()) return wm.isShown(id);
  auto owner = wm.owner(id);
  // A window without an owner counts as here.
  return !owner || *owner == workspace;
}

}  // namespace

// Leaves isHiddenHere out of the answer; showsHere adds that test.
bool WindowVisibility::hasWindows(const AppPlan& plan, const Uuid& workspace) {
  if (plan.axBlind) return axBlindShows(plan.bundleID, workspace);
  WorkspaceManager& wm = WorkspaceManager::shared();
  for (const WindowEntry& w : plan.windows)
    if (windowIsHere(wm, w.id, workspace)) return true;
  return false;
}

template <class Take>
void WindowVisibility::eachShown(const AppPlan& plan, const Uuid& workspace, Take take) {
  WorkspaceManager& wm = WorkspaceManager::shared();
  if (wm.perDisplay()) {
    for (const WindowEntry& w : plan.windows) {
      // The hidden test uses the window's own workspace here, so two windows of one application
      // can get different answers.
      if (!windowIsHere(wm, w.id, workspace)) continue;
      Uuid in = wm.owner(w.id).value_or(workspace);
      if (!isHiddenHere(plan.bundleID, in)) take(w);
    }
    return;
  }
  if (isHiddenHere(plan.bundleID, workspace)) return;
  for (const WindowEntry& w : plan.windows)
    if (windowIsHere(wm, w.id, workspace)) take(w);
}

std::vector<WindowEntry> WindowVisibility::windowsShown(const AppPlan& plan,
                                                        const Uuid& workspace) {
  std::vector<WindowEntry> out;
  eachShown(plan, workspace, [&out](const WindowEntry& w) { out.push_back(w); });
  return out;
}

void WindowVisibility::idsShown(const AppPlan& plan, const Uuid& workspace,
                                std::vector<WindowID>& out) {
  // Cleared first, so a caller can reuse one buffer across plans.
  out.clear();
  out.reserve(plan.windows.size());
  eachShown(plan, workspace, [&out](const WindowEntry& w) { out.push_back(w.id); });
}

bool WindowVisibility::showsHere(const AppPlan& plan, const Uuid& workspace) {
  if (WorkspaceManager::shared().perDisplay()) {
    if (plan.axBlind) return axBlindShows(plan.bundleID, workspace);
    return !windowsShown(plan, workspace).empty();
  }
  return hasWindows(plan, workspace) && (plan.axBlind || !isHiddenHere(plan.bundleID, workspace));
}

bool WindowVisibility::axBlindShows(std::string_view bundleID, const Uuid& workspace) {
  WorkspaceManager& wm = WorkspaceManager::shared();
  auto owner = wm.owner(bundleID);
  // Unlike a window without an owner, a blind application without one shows nowhere.
  if (!owner) return false;
  if (wm.perDisplay()) return wm.currentWorkspaceIDs().contains(*owner);
  return *owner == workspace;
}

}  // namespace vemble
