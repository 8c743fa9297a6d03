// Every window event another application reports through Accessibility enters here: the
// dispatcher, new and destroyed windows, moves in per-display mode, the scan of an application's
// windows, and applications whose windows Accessibility does not list (tracked as a whole).

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/Log.h"
#include "platform/Platform.h"
#include "tracking/TrackerCalls.h"
#include "tracking/TrackerLayoutCalls.h"
#include "tracking/TrackerLog.h"
#include "tracking/WindowTracker.h"
#include "workspaces/Displays.h"
#include "workspaces/PauseCalls.h"
#include "workspaces/WorkspaceManager.h"
#include "workspaces/core/PerDisplayCore.h"

namespace vemble {

namespace {
using tracker::kLog;
using Kind = AppRuleCore::Placement::Kind;
}  // namespace

// Routes each notification by name. An unreadable process becomes 0, which the title and destroy
// handlers use only when the registry has no owner for the window.
void WindowTracker::handle(std::string_view name, const plat::AXElement& element) {
  if (!started_) return;
  auto read = plat::accessibility().pid(element);
  Pid p = read.ok() ? read.value : 0;
  // Moves, resizes and title changes come in rapid series, so they are kept out of the log.
  if (name != plat::ax::kWindowMoved && name != plat::ax::kWindowResized &&
      name != plat::ax::kTitleChanged)
    plat::logf(kLog, plat::Level::Debug, "AX %{public}@ pid %{public}d", std::string(name), p);
  if (name == plat::ax::kWindowCreated) {
    windowCreated(element, p, 0);
  } else if (name == plat::ax::kUIElementDestroyed) {
    windowDestroyed(element, p, 0);
  } else if (name == plat::ax::kWindowMoved) {
    // Without a window number only the park cover is refreshed.
    if (auto wid = axWindowNumber(element)) {
      TrackerLayoutCalls::windowMoved(*wid, element);
      if (WorkspaceManager::shared().perDisplay()) windowMayHaveChangedDisplay(*wid, element);
    }
    TrackerCalls::parkCoverNeedsRefresh();
  } else if (name == plat::ax::kWindowResized) {
    TrackerCalls::parkCoverNeedsRefresh();
  } else if (name == plat::ax::kTitleChanged) {
    titleChanged(element, p);
  } else if (name == plat::ax::kFocusedWindowChanged) {
    // Any process's focus change may follow a closed window, but only the frontmost application's
    // can call for an activation decision.
    scheduleCloseCheck(p);
    auto front = frontmost();
    if (front && front->pid == p) scheduleActivationCheck();
  }
}

// Looks up to four times, at about 0, 0.15, 0.3 and 0.45 seconds, then gives up. Once trackable,
// the window is offered to claimLate, then claimHome, then claimNew; the first that takes it
// decides its workspace.
void WindowTracker::windowCreated(const plat::AXElement& element, Pid p, int attempt) {
  if (!started_) return;
  std::optional<WindowID> wid;
  if (isTrackableWindow(element)) wid = axWindowNumber(element);
  if (!wid) {
    // Some windows become trackable a moment after they are announced.
    if (attempt <= 2)
      later(
          0.15, [this, element, p, attempt] { windowCreated(element, p, attempt + 1); },
          "WindowTracker.windowCreated retry");
    return;
  }
  auto& wm = WorkspaceManager::shared();
  auto active = wm.activeWorkspaceID();
  if (!active) return;
  auto app = runningApp(p);
  if (!app) return;
  // Must precede the claims: claimLate relies on the dialog mark and title stored here. It also
  // precedes the tracked test, so a known window gets its new element and notifications.
  noteWindow(*wid, element, p);
  if (wm.isWindowTracked(*wid)) return;
  if (claimLate(*wid, element, *app)) {
    TrackerLayoutCalls::refresh(*app);
    return;
  }
  if (auto home = claimHome(*wid, element, *app)) {
    wm.assignWindow(*wid, *home);
    TrackerLayoutCalls::refresh(*app);
    return;
  }
  auto placement = claimNew(*wid, *app, *active);
  if (placement.kind == Kind::normal) {
    plat::logf(kLog, plat::Level::Info,
               "new window %{public}u (%{public}@) joined the active workspace", *wid,
               app->bundleID.value_or("?"));
    // The application is shown in this workspace before its window is placed, and the cover then
    // receives the frame of that placement.
    TrackerLayoutCalls::showHere(*app, false);
    auto frame = TrackerLayoutCalls::placeNewWindow(element, *app);
    TrackerCalls::launchCoverWindowAppeared(p, frame);
    TrackerLayoutCalls::refresh(*app);
    return;
  }
  // The window belongs to a workspace chosen by a rule, so the cover no longer waits for it here.
  TrackerCalls::launchCoverDismiss();
  // A workspace already on screen needs no switch, only a refresh.
  if (placement.kind == Kind::jump && !wm.isShown(*wid)) {
    followAppRule(*wid, *app);
  } else {
    TrackerLayoutCalls::refresh(*app);
  }
}

// Finds the window by comparing stored elements, because a destroyed element can no longer be
// asked for its number.
void WindowTracker::windowDestroyed(const plat::AXElement& element, Pid p, int attempt) {
  if (!started_) return;
  std::optional<WindowID> wid;
  for (const auto& [id, e] : windowElements_) {
    if (e == element) {
      wid = id;
      break;
    }
  }
  if (!wid) return;
  // Repeats after 0.3, 0.6, 1.2 and 2.4 seconds, about 4.5 in all. A window still alive at the
  // last look stays registered.
  if (allLiveWindowIDs().count(*wid)) {
    // The element went away but the window did not: a merged tab, a recreated element, a close
    // still animating. Look again later.
    if (attempt <= 3)
      later(
          0.3 * std::pow(2.0, attempt),
          [this, element, p, attempt] { windowDestroyed(element, p, attempt + 1); },
          "WindowTracker.windowDestroyed retry");
    return;
  }
  // The owner is read before forgetWindow removes the window's records; the notified process is
  // the fallback.
  Pid owner = pid(*wid).value_or(p);
  forgetWindow(*wid, std::nullopt, "destroyed");
  recentDestroyByPID_[owner] = now();
  if (auto app = runningApp(owner)) TrackerLayoutCalls::refresh(*app);
}

// Reassigns a window to the workspace shown on the display it was moved to. Moves during a switch,
// and those of parked windows, are the tracker's own work and must not change the owner.
void WindowTracker::windowMayHaveChangedDisplay(WindowID wid, const plat::AXElement& element) {
  double t = now();
  auto& wm = WorkspaceManager::shared();
  if (!started_ || wm.isSwitching() || TrackerLayoutCalls::isParked(wid)) return;
  // Display changes and wakes move windows without the user.
  if (!(t - lastScreenChange_ > 5 && t - lastWake_ > 5)) return;
  auto owner = wm.owner(wid);
  if (!owner) return;
  auto frame = axFrame(element);
  // A frame in the park zone does not tell where the user wants the window.
  if (!frame || TrackerLayoutCalls::isInParkZone(*frame)) return;
  auto display = PerDisplayCore::display(*frame, Displays::load().all);
  // Nothing changes while the window stays on a display that shows its own workspace, so moves
  // within one display end here.
  if (wm.currentWorkspace(display) != owner) wm.windowChangedDisplay(wid, display);
}

// Brings all trackable windows of an application into the registry and finds a workspace for those
// without one. Frozen applications are skipped.
void WindowTracker::scan(const App& app) {
  auto& wm = WorkspaceManager::shared();
  if (!started_ || !app.bundleID || !wm.activeWorkspaceID() || PauseCalls::isFrozen(app.pid))
    return;
  Uuid active = *wm.activeWorkspaceID();
  auto windows = trackableWindowList(app.pid);
  // Runs before the loop so that windows of an application so far tracked as a whole inherit its
  // workspace instead of being claimed as new.
  healAXBlind(app, windows);
  if (windows.empty()) {
    // With no window to assign, an application found blind joins the active workspace as a whole,
    // unless it already has one.
    if (isAXBlind(app) && !wm.isAppTracked(*app.bundleID)) wm.assignApp(*app.bundleID, active);
    return;
  }
  bool claimed = false;
  std::optional<WindowID> jumpWindow;
  for (const auto& w : windows) {
    noteWindow(w.id, w.element, app.pid);
    if (wm.isWindowTracked(w.id)) continue;
    claimed = true;
    // The remembered home is asked first here, before claimLate. The empty branch is intended:
    // claimLate has already placed the window when it returns true.
    if (auto home = claimHome(w.id, w.element, app)) {
      wm.assignWindow(w.id, *home);
    } else if (claimLate(w.id, w.element, app)) {
    } else if (claimNew(w.id, app, active).kind == Kind::jump) {
      // The jump waits until every window has its workspace; if several ask for one, the last
      // wins.
      jumpWindow = w.id;
    }
  }
  if (!claimed) return;
  if (jumpWindow && wm.owner(*jumpWindow) && !wm.isShown(*jumpWindow)) {
    followAppRule(*jumpWindow, app);
  } else if (auto current = runningApp(app.pid)) {
    TrackerLayoutCalls::refresh(*current);
  }
  auto front = frontmost();
  if (front && front->pid == app.pid) recordFocus();
}

// Joins a burst of events into one check 0.06 seconds after the first; later requests do not
// postpone it.
void WindowTracker::scheduleActivationCheck() {
  if (activationCheckPending_) return;
  activationCheckPending_ = true;
  later(
      0.06,
      [this] {
        // Cleared before the work, so an event raised during the check can schedule another.
        activationCheckPending_ = false;
        recordFocus();
        checkActivation();
      },
      "WindowTracker.activationCheck");
}

// Answers for any process from one sorted list, rebuilt when it is no longer fresh. Only windows
// on layer 0 of at least 100 by 100 points count, which leaves out small helper windows.
bool WindowTracker::hasVisibleWindows(Pid pid) {
  double t = now();
  std::vector<Pid>& pids = visiblePIDsCache_.pids;
  if (!visibleListFresh(t)) {
    pids.clear();
    if (auto list =
            plat::windowServer().list(plat::kListOnScreenOnly | plat::kListExcludeDesktop, 0)) {
      for (const auto& d : *list) {
        if (!d.owner || d.layer != 0 || !d.bounds) continue;
        // A process's windows often follow one another in the list.
        if (d.bounds->w >= 100 && d.bounds->h >= 100 && (pids.empty() || pids.back() != *d.owner))
          pids.push_back(*d.owner);
      }
    }
    // The test above drops only neighbouring repeats: owners 7, 7, 3, 7 are stored as 7, 3, 7 and
    // become 3, 7 here. The binary search needs this order.
    std::sort(pids.begin(), pids.end());
    pids.erase(std::unique(pids.begin(), pids.end()), pids.end());
    visiblePIDsCache_.time = t;
  }
  return std::binary_search(pids.begin(), pids.end(), pid);
}

// An application is blind when it has windows on screen but Accessibility lists none. A positive
// answer is remembered until healAXBlind or the quit removes it; a negative one is worked out
// anew.
bool WindowTracker::isAXBlind(const App& app) {
  if (axBlindPIDs_.count(app.pid)) return true;
  // Without a window on the screen an application is not blind, whatever else is true of it. A
  // switch asks of every application without windows: once the list is read for the first, the
  // others are answered from it before the system is asked anything of them.
  if (visibleListFresh(now()) && !hasVisibleWindows(app.pid)) return false;
  // The flags are read live because the snapshot may predate a hide.
  auto current = plat::apps().flagsByPid(app.pid);
  bool hidden = current && !current->terminated ? current->hidden : app.hidden;
  // In these states an empty window list says nothing about blindness.
  if (PauseCalls::isFrozen(app.pid) || hidden || screenIsLocked()) return false;
  // A recorded window proves that Accessibility has listed this application's windows.
  if (windowsPerPid_.contains(app.pid)) return false;
  // Right after a wake or a display change applications often list no windows for a moment.
  if (!(now() - std::max(lastWake_, lastScreenChange_) > 5)) return false;
  if (!hasVisibleWindows(app.pid)) return false;
  // Asks the application itself, so it comes after the tests that can answer without it.
  if (!axWindowList(app.pid).empty()) return false;
  axBlindPIDs_.insert(app.pid);
  plat::logf(kLog, plat::Level::Info, "AX-blind app, tracking per app: %{public}@",
             app.bundleID.value_or("?"));
  return true;
}

// Returns an application to per-window tracking as soon as it lists windows; does nothing if it
// was not tracked as a whole.
void WindowTracker::healAXBlind(const App& app, const std::vector<WindowEntry>& windows) {
  if (windows.empty() || !app.bundleID) return;
  auto& wm = WorkspaceManager::shared();
  if (!axBlindPIDs_.count(app.pid) && !wm.isAppTracked(*app.bundleID)) return;
  axBlindPIDs_.erase(app.pid);
  // The workspace must be read before removeApp drops it; without one the active workspace is
  // used.
  std::optional<Uuid> home = wm.owner(std::string_view(*app.bundleID));
  if (!home) home = wm.activeWorkspaceID();
  wm.removeApp(*app.bundleID);
  if (home) {
    // Windows that already have a workspace keep it.
    for (const auto& w : windows)
      if (!wm.isWindowTracked(w.id)) wm.assignWindow(w.id, *home);
  }
  plat::logf(kLog, plat::Level::Info, "per-window tracking again: %{public}@", *app.bundleID);
}

}  // namespace vemble
