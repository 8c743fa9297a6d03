#include "pies/Pies.h"

#include <algorithm>
#include <vector>

#include "freeze/SmartFreeze.h"
#include "platform/Platform.h"
#include "store/SettingsManager.h"
#include "tracking/WindowTracker.h"
#include "workspaces/Displays.h"
#include "workspaces/WorkspaceManager.h"
#include "workspaces/core/PerDisplayCore.h"

namespace vemble::Pies {

namespace {

// An application the pies deal with: running, regular, with a bundle identifier that is not
// ignored, and known by a tracked window or a workspace.
std::optional<plat::AppInfo> managedApp(Pid pid) {
  auto app = plat::apps().byPid(pid);
  if (!app || app->policy != plat::Policy::Regular || app->terminated || !app->bundleID ||
      WorkspaceManager::ignoredBundleIDs().contains(*app->bundleID))
    return std::nullopt;
  if (WindowTracker::shared().windowCount(pid) > 0) return app;
  for (const Workspace& w : WorkspaceManager::shared().workspaces())
    if (std::find(w.bundleIDs.begin(), w.bundleIDs.end(), *app->bundleID) != w.bundleIDs.end())
      return app;
  return std::nullopt;
}

bool pinnedApp(const std::string& bundleID) {
  auto pinned = SettingsManager::shared().pinnedBundleIDs();
  return std::find(pinned.begin(), pinned.end(), bundleID) != pinned.end();
}

}  // namespace

std::optional<WindowID> focusedWindowID(const plat::AppInfo& app) {
  if (SmartFreeze::shared().isFrozen(app.pid)) return std::nullopt;
  plat::Accessibility& ax = plat::accessibility();
  auto focused = ax.copy(ax.application(app.pid), plat::ax::kFocusedWindow);
  if (!focused.ok()) return std::nullopt;
  auto* element = std::get_if<plat::AXElement>(&focused.value);
  if (!element) return std::nullopt;
  auto number = ax.windowNumber(*element);
  if (!number.ok() || number.value == 0) return std::nullopt;
  return number.value;
}

std::optional<Movable> movableWindow(bool cached, const std::optional<std::string>& display) {
  WorkspaceManager& wm = WorkspaceManager::shared();
  WindowTracker& tracker = WindowTracker::shared();
  std::optional<Uuid> current = display ? wm.currentWorkspace(display) : wm.activeWorkspaceID();
  std::vector<WindowID> list;
  for (const Workspace& w : wm.workspaces())
    if (current && w.id == *current) {
      list = w.windowIDs;
      break;
    }

  if (!display) {
    if (auto front = plat::apps().frontmost()) {
      std::optional<WindowID> candidate;
      if (!cached) {
        candidate = focusedWindowID(*front);
      } else {
        const std::vector<WindowID>* sources[] = {&tracker.windowMRU(), &list};
        for (const std::vector<WindowID>* from : sources) {
          for (WindowID wid : *from)
            if (tracker.pid(wid) == front->pid) {
              candidate = wid;
              break;
            }
          if (candidate) break;
        }
      }
      if (candidate && front->bundleID && managedApp(front->pid) && !pinnedApp(*front->bundleID) &&
          wm.owner(*candidate) == current) {
        if (auto element = tracker.element(*candidate))
          return Movable{*candidate, *front, *element};
      }
    }
  }

  std::vector<WindowID> order = tracker.windowMRU();
  order.insert(order.end(), list.begin(), list.end());
  for (WindowID wid : order) {
    auto pid = tracker.pid(wid);
    if (!pid) continue;
    auto app = managedApp(*pid);
    if (!app || pinnedApp(*app->bundleID) || wm.owner(wid) != current) continue;
    if (display) {
      Displays::Loaded loaded = Displays::load();
      std::optional<std::string> on;
      if (auto frame = wm.windowFrame(wid)) on = PerDisplayCore::display(*frame, loaded.all);
      if (!on) on = loaded.main;
      if (!on || *on != *display) continue;
    }
    if (auto element = tracker.element(wid)) return Movable{wid, *app, *element};
  }
  return std::nullopt;
}

}  // namespace vemble::Pies
