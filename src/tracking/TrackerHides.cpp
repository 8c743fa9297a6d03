// Hides, unhides and windows closed here. The application macOS hands the front to after a hide
// must not drag the user out of the workspace, an application the user unhides shows its windows
// of this workspace, and closing a window here must not look like asking for the application's
// window elsewhere.

#include <algorithm>
#include <set>

#include "platform/Accessibility.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "tracking/TrackerLayoutCalls.h"
#include "tracking/TrackerLog.h"
#include "tracking/WindowTracker.h"
#include "workspaces/PauseCalls.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

namespace {
using tracker::kLog;
// How long a close here explains the next activation of its application.
constexpr double kClosedHereWindow = 0.6;
}  // namespace

// ---- Hides ----

void WindowTracker::appHidden(const std::optional<plat::AppRef>& ref) {
  handoffAt_ = now();
  refreshSolo();
  if (!ref) return;
  const App hidden = ref->snapshot;
  if (WorkspaceManager::shared().isSwitching()) return;
  if (TrackerLayoutCalls::isOurs(ref->pid) && !isPinned(hidden.bundleID)) return;
  if (!hidden.bundleID) return;
  later(
      0.25,
      [this, hidden] {
        auto& wm = WorkspaceManager::shared();
        if (!started_ || wm.isSwitching() || !wm.activeWorkspaceID()) return;
        const Uuid active = *wm.activeWorkspaceID();
        auto front = frontmost();
        if (!front || front->pid == hidden.pid) return;
        for (const auto& [wid, owner] : windowPIDs_) {
          if (owner != front->pid || wm.owner(wid) != active) continue;
          // The next Command-Tab goes to something of this workspace.
          TrackerLayoutCalls::primeSwitcher(active, *front);
          break;
        }
      },
      "WindowTracker.appHidden");
}

void WindowTracker::appUnhidden(const std::optional<plat::AppRef>& ref) {
  refreshSolo();
  if (!ref) return;
  const Pid p = ref->pid;
  PauseCalls::resume(p, "unhidden");
  TrackerLayoutCalls::userUnhid(p);
  if (WorkspaceManager::shared().isSwitching()) return;
  later(
      0.1,
      [this, p] {
        if (!started_) return;
        auto app = runningApp(p);
        if (!app) return;
        // The frontmost one is judged by the activation check.
        if (auto front = frontmost(); front && front->pid == p) return;
        TrackerLayoutCalls::refresh(*app);
      },
      "WindowTracker.appUnhidden");
}

// ---- Closing a window here ----

bool WindowTracker::windowClosedHere(const App& app, const Uuid& activeID,
                                     std::optional<WindowID> focused) {
  const Pid p = app.pid;
  double t = now();
  if (auto d = recentDestroyByPID_.find(p);
      d != recentDestroyByPID_.end() && t - d->second < kClosedHereWindow)
    return true;
  if (auto f = focusedClosedHere_.find(p);
      f != focusedClosedHere_.end() && t - f->second < kClosedHereWindow) {
    plat::logf(kLog, plat::Level::Info,
               "closed here: its last focused window here was just forgotten");
    return true;
  }
  std::optional<WindowID> before;
  for (WindowID wid : windowMRU_) {
    if (pid(wid) != p || wid == focused) continue;
    before = wid;
    break;
  }
  if (!before) return false;
  if (WorkspaceManager::shared().owner(*before) != activeID) return false;
  std::set<WindowID> live;
  if (!PauseCalls::isFrozen(p))
    for (const WindowEntry& e : trackableWindowList(p)) live.insert(e.id);
  // An application that lists nothing right now (busy, paused) closed nothing that we can tell.
  if (live.empty() || live.count(*before)) return false;
  auto spaces = windowSpaces(*before);
  auto current = activeSpace();
  if (spaces.empty() ||
      (current && std::find(spaces.begin(), spaces.end(), *current) != spaces.end())) {
    plat::logf(kLog, plat::Level::Info,
               "closed here: window %{public}u, focused before, no longer listed", *before);
    return true;
  }
  return false;
}

void WindowTracker::stayAfterClose(const App& app) {
  const Pid p = app.pid;
  plat::logf(kLog, plat::Level::Default, "window closed here: staying (%{public}@)",
             app.bundleID.value_or("?"));
  dropClosedWindows(p);
  auto current = runningApp(p);
  const App& a = current ? *current : app;
  TrackerLayoutCalls::refresh(a);
  auto& wm = WorkspaceManager::shared();
  if (const auto& active = wm.activeWorkspaceID()) {
    for (WindowID wid : windowMRU_) {
      if (pid(wid) != p || wm.owner(wid) != *active) continue;
      if (!windowIsOnScreen(wid)) continue;
      auto e = element(wid);
      if (!e || axBool(*e, plat::ax::kMinimized)) continue;
      focusWindow(a, *e);
      return;
    }
  }
  if (!a.hidden) TrackerLayoutCalls::hideForWorkspace(a);
}

}  // namespace vemble
