// Command-Tab priming: another application of the workspace is made the next one in the system's
// application switcher, without anything visible happening.

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Accessibility.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/WindowServer.h"
#include "store/SettingsManager.h"
#include "tracking/WindowTracker.h"
#include "visibility/VisibilityLog.h"
#include "visibility/WindowVisibility.h"
#include "windows/WindowHelpers.h"
#include "workspaces/PauseCalls.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

using visibility::kLog;

// Puts a second application right behind the front one in the system's switcher order by
// activating it and then the front one again, both without raising. The workspace's windows are
// gathered in order of preference, and the first that passes the filters is made its application's
// main window and noted in WindowTracker as primed. If no window passes, a pinned application with
// a window on screen is used instead.
void WindowVisibility::primeSwitcher(const Uuid& workspace, const plat::AppInfo& front,
                                     MinimizedTest minimized) {
  WindowTracker& tracker = WindowTracker::shared();
  tracker.clearPrimed();
  if (SettingsManager::shared().cmdTabAppPie()) return;
  if (!minimized)
    minimized = [this](WindowID wid, const plat::AXElement& e) {
      auto pid = WindowTracker::shared().pid(wid);
      // A slow application is not asked and counts as not minimized, so this thread does not wait
      // for its answer.
      if (pid && slowApps_.contains(*pid)) return false;
      return axBool(e, plat::ax::kMinimized);
    };

  std::set<WindowID> members;
  for (const Workspace& w : WorkspaceManager::shared().workspaces())
    if (w.id == workspace) members.insert(w.windowIDs.begin(), w.windowIDs.end());
  // Recently used windows come first, then those on screen from front to back, then the rest; seen
  // keeps each window once. With members 3, 5 and 9, recent windows 9, 7 and on-screen windows 5,
  // 9, the candidates are 9, 5, 3.
  std::vector<WindowID> candidates;
  std::set<WindowID> seen;
  for (WindowID w : tracker.windowMRU())
    if (members.contains(w) && seen.insert(w).second) candidates.push_back(w);
  if (auto list = plat::windowServer().list(plat::kListOnScreenOnly | plat::kListExcludeDesktop))
    for (const plat::WinDesc& d : *list)
      if (d.number && members.contains(*d.number) && seen.insert(*d.number).second)
        candidates.push_back(*d.number);
  for (WindowID w : members)
    if (seen.insert(w).second) candidates.push_back(w);

  const std::string frontName = front.bundleID.value_or("?");
  for (WindowID wid : candidates) {
    auto element = tracker.element(wid);
    auto pid = tracker.pid(wid);
    if (!element || !pid) continue;
    auto app = plat::apps().byPid(*pid);
    if (!app || app->terminated || app->pid == front.pid) continue;
    if (app->bundleID && isPinned(*app->bundleID)) continue;
    if (app->hidden && !isOurs(app->pid)) continue;
    if (userHides_.isRedoing(app->pid) || PauseCalls::isFrozen(app->pid)) continue;
    if (app->bundleID && isHiddenHere(*app->bundleID, workspace)) continue;
    // Tested last because it may need an Accessibility read, which the windows dropped above are
    // spared.
    if (minimized(wid, *element)) continue;

    // On the slow application's own queue the call cannot hold up this thread, but it may land
    // after the activations below.
    if (slowApps_.contains(app->pid))
      axQueue(app->pid)->async(
          [e = *element] { plat::accessibility().set(e, plat::ax::kMain, true); });
    else
      plat::accessibility().set(*element, plat::ax::kMain, true);
    // The order matters: the front application is activated last, so it stays the most recent and
    // the other one comes right behind it.
    if (activateWithoutRaising(app->pid) && activateWithoutRaising(front.pid)) {
      tracker.notePrimed(wid, app->pid);
      plat::logf(kLog, plat::Level::Default,
                 "Cmd+Tab order: %{public}@ window %u next after %{public}@",
                 app->bundleID.value_or("?"), wid, frontName);
    } else {
      plat::logf(kLog, plat::Level::Default, "Cmd+Tab order: no-raise activation unavailable");
    }
    // The first window to pass ends the search even if the activation failed; neither a further
    // candidate nor the pinned fallback is tried.
    return;
  }
  std::vector<plat::AppInfo> pinned = shownPinnedApps(front.pid);
  if (!pinned.empty() && activateWithoutRaising(pinned.front().pid) &&
      activateWithoutRaising(front.pid)) {
    plat::logf(kLog, plat::Level::Default, "Cmd+Tab order: pinned %{public}@ next after %{public}@",
               pinned.front().bundleID.value_or("?"), frontName);
    return;
  }
  plat::logf(kLog, plat::Level::Default, "Cmd+Tab order: no other app here to put next");
}

}  // namespace vemble
