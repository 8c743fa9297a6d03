// Applications that launch, quit and activate: a launch is observed (and looked at once more a
// second later); a quit drops everything kept for the process and turns the windows it closed in
// its last burst into its quit record, so that they go back to their workspaces when it reopens;
// an activation keeps an application hidden here out of sight unless the user asked for it, may
// cover an application opening here, and starts the activation decision.

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/Accessibility.h"
#include "platform/Apps.h"
#include "platform/Platform.h"
#include "tracking/MenuBarApps.h"
#include "tracking/TrackerCalls.h"
#include "tracking/TrackerLayoutCalls.h"
#include "tracking/WindowTracker.h"
#include "workspaces/PauseCalls.h"
#include "workspaces/WorkspaceManager.h"
#include "workspaces/core/SessionMatch.h"

namespace vemble {

namespace {
// How far back a closed window may still belong to an application's quit.
constexpr double kQuitKeep = 60;
constexpr std::string_view kDockBundleID = "com.apple.dock";
}  // namespace

bool WindowTracker::hasLaunchIntent() {
  double t = now();
  if (t - launchKeyAt_ < 1.0) return true;
  if (!lastClick_) return false;
  if (lastClick_->onDock == true) return t - lastClick_->at < 2.0;
  if (!(t - lastClick_->at < 1.0) || lastClick_->onDock == false) return false;
  // Not classified yet: once, now.
  bool onDock = false;
  if (dockTiles_ && dockTiles_->frame.contains(lastClick_->point)) {
    onDock = true;
  } else {
    auto& ax = plat::accessibility();
    auto hit = ax.elementAt(static_cast<float>(lastClick_->point.x),
                            static_cast<float>(lastClick_->point.y));
    if (hit.ok() && hit.value) {
      auto owner = ax.pid(*hit.value);
      if (owner.ok()) {
        if (auto app = runningApp(owner.value); app && app->bundleID)
          onDock = *app->bundleID == kDockBundleID;
      }
    }
  }
  lastClick_->onDock = onDock;
  return onDock;
}

void WindowTracker::appWillLaunch(const std::optional<plat::AppRef>& app) {
  if (app && app->pid > 0 && hasLaunchIntent()) userLaunched_.insert(app->pid);
}

void WindowTracker::appLaunched(const std::optional<plat::AppRef>& ref) {
  if (!ref) return;
  const App app = ref->snapshot;
  if (hasLaunchIntent()) userLaunched_.insert(app.pid);
  observe(app, 0);
  // Applications that put up their first windows only after launching.
  later(
      1.0,
      [this, app] {
        if (!runningApp(app.pid)) return;
        if (observers_.count(app.pid))
          scan(app);
        else
          observe(app, 0);
      },
      "WindowTracker.appLaunched look again");
}

void WindowTracker::appTerminated(const std::optional<plat::AppRef>& ref) {
  if (!ref) return;
  const Pid p = ref->pid;
  const std::optional<std::string> bundle = ref->snapshot.bundleID;
  if (ref->snapshot.policy == plat::Policy::Regular) handoffAt_ = now();
  PauseCalls::appTerminated(p);
  observers_.erase(p);
  promptObservers_.erase(p);
  axBlindPIDs_.erase(p);
  recentDestroyByPID_.erase(p);
  focusedClosedHere_.erase(p);
  launchWindows_.erase(p);
  if (auto it = settleWork_.find(p); it != settleWork_.end()) {
    if (it->second) it->second->cancel();
    settleWork_.erase(it);
  }
  auto& wm = WorkspaceManager::shared();
  if (bundle) wm.endLaunch(*bundle);
  userLaunched_.erase(p);
  std::erase(appMRU_, p);

  // Windows still open at the quit join those closed just before it in recentlyGone.
  std::set<WindowID> windows;
  for (const auto& [wid, owner] : windowPIDs_)
    if (owner == p) windows.insert(wid);
  for (const auto& [wid, owner] : windowOwners_)
    if (owner == p) windows.insert(wid);
  for (WindowID wid : windows) forgetWindow(wid, bundle, "app quit");

  std::vector<GoneWindow> gone;
  for (const GoneWindow& g : recentlyGone_)
    if (g.pid == p) gone.push_back(g);
  std::vector<double> times;
  for (const GoneWindow& g : gone) times.push_back(g.t);
  std::vector<WorkspaceManager::QuitWindow> burst;
  for (int i : SessionMatch::quitBurst(times, now(), kQuitKeep))
    burst.push_back({gone[i].workspace, gone[i].print, gone[i].id});
  std::erase_if(recentlyGone_, [&](const GoneWindow& g) { return g.pid == p; });

  if (bundle) {
    bool last = true;
    for (const App& other : plat::apps().running())
      if (other.bundleID == bundle && !other.terminated && other.pid != p) last = false;
    // An empty burst of the last instance drops an older record: nothing comes back on reopen.
    if (!isPinned(bundle) && (last || !burst.empty())) wm.awaitReopen(burst, *bundle);
    if (last) {
      wm.removeApp(*bundle);
      TrackerLayoutCalls::forgetHiddenHere(*bundle);
    }
  }
  TrackerLayoutCalls::forgetApp(p);
}

void WindowTracker::appActivated(const std::optional<plat::AppRef>& ref) {
  if (ref) {
    const App& a = ref->snapshot;
    const Pid p = ref->pid;
    PauseCalls::resume(p, "activated");
    MenuBarApps::shared().noteMenuBarApps({a});
    lastActivation_ = {p, now()};
    TrackerCalls::launchCoverActivated(p);

    auto& wm = WorkspaceManager::shared();
    const auto& active = wm.activeWorkspaceID();
    if (a.bundleID && active && TrackerLayoutCalls::isHiddenHere(*a.bundleID, *active) &&
        !wm.isSwitching()) {
      double t = now();
      bool asked = (lastClick_ && t - lastClick_->at < 1.0) || hasLaunchIntent() ||
                   (switchChosen_ && t - switchChosen_->at < 1.0);
      if (asked) {
        TrackerLayoutCalls::showHere(a, true);
      } else if (t >= suppressJumpsUntil_) {
        // It came forward by itself: the user hid it in this workspace.
        TrackerLayoutCalls::keepHiddenHere(a);
        return;
      }
    }
  }

  if (hasLaunchIntent() && ref) {
    const App& a = ref->snapshot;
    userLaunched_.insert(ref->pid);
    if (!coverIfOpeningHere(a)) {
      recordFocus();
      checkActivation();
    } else {
      // The cover goes on screen before the decision moves any window.
      later(
          0,
          [this] {
            recordFocus();
            checkActivation();
          },
          "WindowTracker.appActivated after the cover");
    }
    return;
  }
  scheduleActivationCheck();
}

bool WindowTracker::coverIfOpeningHere(const App& a) {
  auto& wm = WorkspaceManager::shared();
  const auto& active = wm.activeWorkspaceID();
  if (!active || wm.isSwitching()) return false;
  if (!a.bundleID || WorkspaceManager::ignoredBundleIDs().count(*a.bundleID) ||
      isPinned(a.bundleID))
    return false;
  if (TrackerLayoutCalls::offersNewWindow(*a.bundleID) == std::optional<bool>(false)) return false;

  std::vector<WindowID> windows;
  for (const auto& [wid, owner] : windowPIDs_)
    if (owner == a.pid) windows.push_back(wid);
  for (WindowID wid : windows)
    if (wm.owner(wid) == *active) return false;
  if (wm.perDisplay()) {
    for (WindowID wid : windows)
      if (wm.owner(wid) && wm.isShown(wid)) return false;
  }

  auto current = runningApp(a.pid);
  bool hidden = current ? current->hidden : a.hidden;
  std::vector<Rect> over;
  for (WindowID wid : windows) {
    if (!wm.owner(wid)) continue;
    if (TrackerLayoutCalls::isParked(wid) && !hidden) continue;
    if (auto bounds = windowBounds(wid)) over.push_back(pulledOnScreen(*bounds));
  }
  return TrackerCalls::launchCoverShow(a, over);
}

}  // namespace vemble
