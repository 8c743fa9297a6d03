// How a window enters the registry and which workspace a window that no workspace lists joins:
// its home, a window awaited from the saved session, or the new-window claim.

#include <algorithm>

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "store/SettingsManager.h"
#include "tracking/TrackerLayoutCalls.h"
#include "tracking/TrackerLog.h"
#include "tracking/WindowTracker.h"
#include "workspaces/Displays.h"
#include "workspaces/PracticeBuilds.h"
#include "workspaces/WorkspaceManager.h"
#include "workspaces/core/PerDisplayCore.h"

namespace vemble {

namespace {
using tracker::kLog;

// Open and save panels are also matched by identifier, so one counts even when its subrole is not
// the dialog one. A missing attribute compares unequal and gives false.
bool isDialog(const plat::AXElement& element) {
  auto subrole = axString(element, plat::ax::kSubrole);
  if (subrole == plat::ax::kDialog) return true;
  auto identifier = axString(element, plat::ax::kIdentifier);
  return identifier == "open-panel" || identifier == "save-panel";
}

// claimLate refuses these bundles, so their windows are not matched against awaited ones.
bool isPracticeBuild(const std::string& bundleID) {
  return practiceBundleIDs().count(bundleID) > 0;
}

// Seconds since the application's launch date; absent when it reports none.
std::optional<double> launchedAgo(const WindowTracker::App& app) {
  // Both values are wall-clock times, so a clock set back after the launch can make the result
  // negative; the callers' upper limits then treat the launch as recent.
  if (!app.launchDateWall) return std::nullopt;
  return plat::clock().wall() - *app.launchDateWall;
}
}  // namespace

// windowsPerPid_ holds the number of windowPIDs_ entries for each process and drops a process at
// zero, because isAXBlind only asks whether the key exists. The noted state goes first, even for a
// window without an owner entry, so that the next noteWindow does its full work again.
void WindowTracker::forgetWindowPid(WindowID wid) {
  notedAsIs_.erase(wid);
  auto it = windowPIDs_.find(wid);
  if (it == windowPIDs_.end()) return;
  if (--windowsPerPid_[it->second] == 0) windowsPerPid_.erase(it->second);
  windowPIDs_.erase(it);
}

// Safe to repeat for a known window: the element and owner are brought up to date, while the
// title, the dialog test and the notifications are handled once.
void WindowTracker::noteWindow(WindowID wid, const plat::AXElement& element, Pid pid) {
  // Every switch notes every window again, almost always as it was: that changes nothing.
  if (auto n = notedAsIs_.find(wid); n != notedAsIs_.end() && n->second.pid == pid &&
                                     n->second.element == element &&
                                     n->second.element.pid() == element.pid() &&
                                     n->second.element.isSystemWide() == element.isSystemWide())
    return;
  windowElements_[wid] = element;
  // The count must follow the owner. If a window passes from process 10, which had only this one,
  // to process 20, the entry for 10 disappears and the count for 20 rises by one.
  if (auto [it, added] = windowPIDs_.try_emplace(wid, pid); added) {
    ++windowsPerPid_[pid];
  } else if (it->second != pid) {
    if (--windowsPerPid_[it->second] == 0) windowsPerPid_.erase(it->second);
    it->second = pid;
    ++windowsPerPid_[pid];
  }
  // forgetWindowPid leaves this map alone, so appTerminated, which searches both maps, can still
  // find a window whose windowPIDs_ entry is gone.
  windowOwners_[wid] = pid;
  // Read at first sight only; later titles arrive through titleChanged.
  if (!windowTitles_.count(wid)) {
    windowTitles_[wid] = axString(element, plat::ax::kTitle).value_or("");
    if (isDialog(element)) dialogWindows_.insert(wid);
  }
  // Without an observer for the process the function returns before the window is marked as noted,
  // so a later call tries again to register the notifications.
  if (!observedWindows_.count(wid)) {
    auto observer = observers_.find(pid);
    if (observer == observers_.end()) return;
    auto& ax = plat::accessibility();
    for (auto name : {plat::ax::kUIElementDestroyed, plat::ax::kWindowMoved,
                      plat::ax::kWindowResized, plat::ax::kTitleChanged})
      ax.addNotification(observer->second, element, name);
    observedWindows_.insert(wid);
  }
  // Reached only with the window in observedWindows_, so the shortcut at the top does not hide one
  // still waiting for its observer.
  notedAsIs_.insert_or_assign(wid, NotedWindow{pid, element});
}

// Each remembered home is used once: the entry is erased before the workspace is looked up. If
// that workspace no longer exists the result is empty and the window goes through the other
// claims.
std::optional<Uuid> WindowTracker::ghostHome(WindowID wid) {
  auto it = ghostHomes_.find(wid);
  if (it == ghostHomes_.end()) return std::nullopt;
  Uuid home = it->second;
  ghostHomes_.erase(it);
  for (const auto& w : WorkspaceManager::shared().workspaces()) {
    if (w.id != home) continue;
    plat::logf(kLog, plat::Level::Info, "window %{public}u came back: back in its workspace", wid);
    return home;
  }
  return std::nullopt;
}

// The remembered home is consumed on every path and is the answer unless the window is a
// background application's dialog with exactly one candidate workspace. The live active flag is
// preferred; the passed snapshot serves when the process is not found.
std::optional<Uuid> WindowTracker::claimHome(WindowID wid, const plat::AXElement& element,
                                             const App& app) {
  auto home = ghostHome(wid);
  auto current = runningApp(app.pid);
  if (current ? current->active : app.active) return home;
  if (axString(element, plat::ax::kSubrole) != plat::ax::kDialog) return home;
  // A dialog of a background application joins the one workspace holding its other windows.
  std::set<Uuid> homes;
  auto& wm = WorkspaceManager::shared();
  // The window itself is skipped because noteWindow has already entered it under this process.
  for (const auto& [other, owner] : windowPIDs_) {
    if (owner != app.pid || other == wid) continue;
    if (auto w = wm.workspaceID(other)) homes.insert(*w);
  }
  // Other windows all in workspace A give one candidate and the dialog joins A. With windows in A
  // and B, or none in a workspace, the choice is unclear and the remembered home, if any, stands.
  if (homes.size() != 1) return home;
  plat::logf(kLog, plat::Level::Info,
             "background dialog %{public}u of %{public}@ joined its app's workspace", wid,
             app.bundleID.value_or("?"));
  return *homes.begin();
}

// Offers the window to the workspace manager as one that may be awaited, and returns true only if
// this very window was placed. Even when it returns false, a recent launch may have been noted and
// a settle scheduled.
bool WindowTracker::claimLate(WindowID wid, const plat::AXElement& element, const App& app) {
  if (!app.bundleID || isPinned(app.bundleID) || isPracticeBuild(*app.bundleID)) return false;
  auto& wm = WorkspaceManager::shared();
  if (!wm.awaitsWindows(*app.bundleID)) return false;
  // By launch age: at 5 seconds a window that is no dialog joins the launch set and is matched; at
  // 30 seconds it is only matched; at 70 it is refused. Without a launch date neither limit
  // applies and the window is matched.
  if (auto ago = launchedAgo(app)) {
    if (*ago > 60) return false;
    if (*ago < 15 && !dialogWindows_.count(wid)) {
      wm.noteLaunch(*app.bundleID);
      launchWindows_[app.pid].insert(wid);
      scheduleRestoreSettle(app);
    }
  }
  if (!windowTitles_.count(wid))
    windowTitles_[wid] = axString(element, plat::ax::kTitle).value_or("");
  // An unreadable frame becomes an empty rectangle, so the window is still offered with its bundle
  // and title.
  WindowPrint print{*app.bundleID, windowTitles_[wid], frameOf(wid, element).value_or(Rect{})};
  auto placed = wm.lateWindowAppeared(wid, print, userLaunched_.count(app.pid) > 0);
  // The manager returns a list of placed windows; the caller may stop claiming only if this one is
  // in it.
  if (std::find(placed.begin(), placed.end(), wid) == placed.end()) return false;
  openingHereUntil_[app.pid] = now() + 2.0;
  return true;
}

std::optional<Rect> WindowTracker::frameOf(WindowID wid, const plat::AXElement& element) const {
  if (auto f = axFrame(element)) return f;
  return windowBounds(wid);
}

// Restarts the wait with each launch window, so restoreSettle runs one second after the last:
// windows at 0, 0.6 and 1.2 seconds lead to one run at about 2.2. The handle is kept per process
// so that appTerminated can cancel it.
void WindowTracker::scheduleRestoreSettle(const App& app) {
  if (auto it = settleWork_.find(app.pid); it != settleWork_.end() && it->second)
    it->second->cancel();
  settleWork_[app.pid] = later(
      1.0, [this, app] { restoreSettle(app); }, "WindowTracker.restoreSettle");
}

// Hands the windows of a launch to the manager together, once they have stopped arriving, instead
// of one at a time as claimLate does.
void WindowTracker::restoreSettle(const App& app) {
  if (!app.bundleID) return;
  settleWork_.erase(app.pid);
  std::vector<PrintedWindow> live;
  if (auto it = launchWindows_.find(app.pid); it != launchWindows_.end()) {
    for (WindowID id : it->second) {
      auto owner = windowPIDs_.find(id);
      // A window may have closed or changed its owner since it was put in the launch set.
      if (owner == windowPIDs_.end() || owner->second != app.pid) continue;
      Rect frame;
      if (auto d = windowDescription(id); d && d->bounds) frame = *d->bounds;
      live.push_back({id, WindowPrint{*app.bundleID, title(id).value_or(""), frame}});
    }
  }
  auto& wm = WorkspaceManager::shared();
  // The counts must be equal. With two launch windows left and a windowCount of 3, the launch ends
  // without a settled restore.
  if (static_cast<int>(live.size()) != windowCount(app.pid)) {
    // The application opened more windows than its launch brought: no settled restore.
    wm.endLaunch(*app.bundleID);
    return;
  }
  auto placedIDs = wm.restoreSettled(*app.bundleID, live);
  if (placedIDs.empty()) return;
  WindowID first = placedIDs.front();
  auto rule = SettingsManager::shared().appWorkspace(*app.bundleID);
  auto front = frontmost();
  // An application in front whose first placed window went to its rule's workspace is followed
  // there; otherwise its layout is refreshed where it is.
  if (rule && wm.owner(first) == rule && front && front->pid == app.pid) {
    followAppRule(first, app);
    return;
  }
  openingHereUntil_[app.pid] = now() + 2.0;
  // The captured snapshot is at least a second old, so the current one is fetched.
  if (auto current = runningApp(app.pid)) TrackerLayoutCalls::refresh(*current);
}

// Collects the facts, lets AppRuleCore decide, and assigns the window in every case. The placement
// is returned because the caller still has to jump or refresh; nothing is switched here.
AppRuleCore::Placement WindowTracker::claimNew(WindowID wid, const App& app,
                                               const Uuid& defaultWorkspace) {
  auto& wm = WorkspaceManager::shared();
  std::string bundle = app.bundleID.value_or("");
  AppRuleCore::NewWindow facts;
  facts.pinned = isPinned(app.bundleID);
  auto ago = launchedAgo(app);
  // Unlike in claimLate, a missing launch date counts as not awaited; exactly 60 seconds still
  // counts.
  facts.awaitedAfterLaunch = wm.awaitsWindows(bundle) && ago && *ago <= 60;
  facts.rule = SettingsManager::shared().appWorkspace(bundle);
  // A rule can name a workspace that is no longer in the list, so its existence is passed as a
  // separate fact.
  if (facts.rule) {
    for (const auto& w : wm.workspaces())
      if (w.id == *facts.rule) facts.ruleWorkspaceExists = true;
  }
  auto front = frontmost();
  facts.frontmost = front && front->pid == app.pid;
  facts.trackerStarted = started_;
  facts.switching = wm.isSwitching();
  AppRuleCore::Placement placement = AppRuleCore::placement(facts);

  Uuid target;
  if (placement.kind == AppRuleCore::Placement::Kind::normal) {
    // The default workspace is only a proposal: claimWorkspace returns the one to use.
    target = wm.claimWorkspace(wid, defaultWorkspace);
  } else {
    target = placement.workspace;
    plat::logf(kLog, plat::Level::Info,
               "new window %{public}u of %{public}@ goes to its app's workspace", wid, bundle);
  }
  wm.assignWindow(wid, target);
  return placement;
}

// Switches to the workspace of a window that an application rule placed elsewhere. The conditions
// are tested again here because the user may have moved to another application or begun a switch
// since the placement was decided.
void WindowTracker::followAppRule(WindowID wid, const App& app) {
  auto& wm = WorkspaceManager::shared();
  if (!started_ || wm.isSwitching()) return;
  auto owner = wm.owner(wid);
  if (!owner) return;
  if (wm.isShown(wid)) return;
  auto front = frontmost();
  if (!front || front->pid != app.pid) return;
  std::optional<std::string> display;
  // With a workspace per display, the window's frame tells which display is to switch; without a
  // frame the jump gets no display.
  if (wm.perDisplay()) {
    if (auto frame = wm.windowFrame(wid))
      display = PerDisplayCore::display(*frame, Displays::load().all);
  }
  noteFocused(wid, app.pid);
  jump(*owner, "new window of " + app.bundleID.value_or("?") + " goes to its app's workspace",
       display);
}

// Keeps the order of the input but leaves out windows whose owner or bundle is unknown, so the
// result can be shorter; match entries by their ID, not by position.
std::vector<std::pair<WindowID, WindowPrint>> WindowTracker::windowPrints(
    const std::vector<WindowID>& ids) {
  std::vector<std::pair<WindowID, WindowPrint>> out;
  // One query covers all windows; it supplies owners and frames the registry lacks.
  auto server = windowBoundsAndOwners(ids);
  std::map<Pid, std::string> bundles;
  auto bundleOf = [&](Pid p) -> const std::string& {
    auto it = bundles.find(p);
    if (it != bundles.end()) return it->second;
    auto app = runningApp(p);
    // An application that is not found is stored as an empty name, so its other windows do not ask
    // again.
    return bundles[p] = app ? app->bundleID.value_or("") : "";
  };
  for (WindowID id : ids) {
    std::optional<Pid> owner = pid(id);
    auto described = server.find(id);
    if (!owner && described != server.end()) owner = described->second.pid;
    if (!owner) continue;
    const std::string& bundle = bundleOf(*owner);
    if (bundle.empty()) continue;
    Rect frame;
    if (auto saved = TrackerLayoutCalls::savedFrame(id)) {
      frame = *saved;  // the frame it gets back, not its park position
    } else if (described != server.end()) {
      frame = described->second.frame;
    }
    out.push_back({id, WindowPrint{bundle, title(id).value_or(""), frame}});
  }
  return out;
}

// Ignores windows not in the registry and notifications that repeat the stored title, then tries
// again to match the window with awaited ones.
void WindowTracker::titleChanged(const plat::AXElement& element, Pid notifiedPid) {
  auto wid = axWindowNumber(element);
  if (!wid || !windowElements_.count(*wid)) return;
  std::string newTitle = axString(element, plat::ax::kTitle).value_or("");
  if (windowTitles_[*wid] == newTitle) return;
  windowTitles_[*wid] = newTitle;
  auto& wm = WorkspaceManager::shared();
  wm.windowTitleChanged();
  if (!wm.sessionLoaded() || (wm.pendingWindows().empty() && wm.quitRecords().empty())) return;
  // A title can complete a match that the first sight of the window did not make.
  Pid owner = pid(*wid).value_or(notifiedPid);
  auto app = runningApp(owner);
  if (!app || !app->bundleID) return;
  WindowPrint print{*app->bundleID, newTitle, frameOf(*wid, element).value_or(Rect{})};
  std::vector<App> toRefresh;
  // One title may place several windows, also of other applications. Refreshes wait until after
  // the loop and run once per process: two windows of process 10 and one of 20 give two refreshes.
  for (WindowID placed : wm.lateTitleChanged(*wid, print)) {
    auto placedOwner = pid(placed);
    if (!placedOwner) continue;
    auto placedApp = runningApp(*placedOwner);
    if (!placedApp) continue;
    openingHereUntil_[placedApp->pid] = now() + 2.0;
    if (std::none_of(toRefresh.begin(), toRefresh.end(),
                     [&](const App& a) { return a.pid == placedApp->pid; }))
      toRefresh.push_back(*placedApp);
  }
  for (const auto& a : toRefresh) TrackerLayoutCalls::refresh(a);
}

}  // namespace vemble
