// Applications that launch and quit: a launch is observed (and looked at once more a second
// later); a quit drops everything kept for the process and turns the windows it closed in its last
// burst into its quit record, so that they go back to their workspaces when it reopens.

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "freeze/SmartFreeze.h"
#include "platform/Apps.h"
#include "platform/Platform.h"
#include "tracking/WindowTracker.h"
#include "visibility/WindowVisibility.h"
#include "workspaces/WorkspaceManager.h"
#include "workspaces/core/SessionMatch.h"

namespace vemble {

namespace {
// How far back a closed window may still belong to an application's quit.
constexpr double kQuitKeep = 60;
}  // namespace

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
  SmartFreeze::shared().appTerminated(p);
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
      WindowVisibility::shared().forgetHiddenHere(*bundle);
    }
  }
  WindowVisibility::shared().forgetApp(p);
}

}  // namespace vemble
