// Hiding applications: the decision table of a hide, the park in place that records a window before
// it moves, the hide of a whole application with its record first, and the checks that a hide or
// an unhide really happened.

#include <string>
#include <vector>

#include "base/Assert.h"
#include "freeze/SmartFreeze.h"
#include "platform/Accessibility.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "store/Engine.h"
#include "tracking/WindowHelpers.h"
#include "tracking/WindowTracker.h"
#include "visibility/VisibilityLog.h"
#include "visibility/WindowVisibility.h"
#include "visibility/core/ParkGeometry.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

using visibility::kLog;
using visibility::rectText;

namespace {

constexpr double kCheckDelay = 0.3;
constexpr int kUnhideTries = 11;

// Every window reads minimised; the first read that fails or says no ends the test.
bool everyWindowMinimized(const std::vector<WindowEntry>& windows) {
  for (const WindowEntry& w : windows)
    if (!axBool(w.element, plat::ax::kMinimized)) return false;
  return true;
}

}  // namespace

void WindowVisibility::hide(const AppPlan& plan, const Uuid& target) {
  if (isPinned(plan.bundleID)) return;
  const Pid pid = plan.app.pid;
  if (plan.axBlind) {
    if (WorkspaceManager::shared().owner(plan.bundleID) && !axBlindShows(plan.bundleID, target))
      hideApp(plan.app);
    return;
  }
  if (plan.windows.empty()) return;

  std::vector<WindowEntry> shown = windowsShown(plan, target);
  if (!shown.empty()) {
    std::set<WindowID> here;
    for (const WindowEntry& w : shown) here.insert(w.id);
    bool others = false;
    for (const WindowEntry& w : plan.windows) {
      if (here.contains(w.id)) continue;
      others = true;
      parkInPlace(w, plan.app, plan.bundleID, true);
    }
    if (everyWindowMinimized(shown)) parkExtras(plan);
    if (others) {
      plat::Accessibility& ax = plat::accessibility();
      auto v = ax.copy(ax.application(pid), plat::ax::kMainWindow);
      std::optional<WindowID> main;
      if (const plat::AXElement* e = v.ok() ? std::get_if<plat::AXElement>(&v.value) : nullptr)
        main = axWindowNumber(*e);
      if (main && !here.contains(*main))
        parkedMain[pid] = *main;
      else
        parkedMain.erase(pid);
    }
    return;
  }

  auto live = plat::apps().byPid(pid);
  if (live && live->hidden && !unhiding.contains(pid)) return;  // the user's hide, or ours
  const bool wasOurs = isOurs(pid);
  hiddenApps.erase(pid);
  unhiding.erase(pid);
  // Where a window of an application that was hidden or coming back lies is not trusted.
  for (const WindowEntry& w : plan.windows) parkInPlace(w, plan.app, plan.bundleID, !wasOurs);
  parkExtras(plan);
}

void WindowVisibility::parkInPlace(const WindowEntry& window, const plat::AppInfo& app,
                                   const std::string& bundleID, bool shortcut) {
  if (!Engine::running() || restoring) return;
  if (axBool(window.element, plat::ax::kMinimized) || axBool(window.element, plat::ax::kFullScreen))
    return;
  std::optional<Rect> frame = axFrame(window.element);
  auto record = parked.find(window.id);
  if (record != parked.end()) {
    if (shortcut && frame && isInParkZone(*frame)) return;
  } else {
    if (!frame) return;
    Rect restore = isInParkZone(*frame)
                       ? ParkGeometry::centredFrame(*frame, mainVisibleFrameQuartz())
                       : *frame;
    parked[window.id] = ParkedWindow{
        window.id, app.pid,     bundleID, axString(window.element, plat::ax::kTitle).value_or(""),
        restore,   std::nullopt};
    persist();
    record = parked.find(window.id);
  }
  // Written ahead: a window leaves the screen only with its way back recorded.
  VEMBLE_ASSERT(record != parked.end() && record->second.windowID == window.id);
  Point point = ParkGeometry::parkPoint(record->second.frame, bundleID, displayBounds());
  plat::accessibility().set(window.element, plat::ax::kPosition, point);
  if (auto back = axFrame(window.element); back && !isInParkZone(*back))
    plat::logf(kLog, plat::Level::Error,
               "park: window %{public}u (%{public}@) did not leave the screen, now at %{public}@",
               window.id, bundleID, rectText(*back));
}

void WindowVisibility::hideApp(const plat::AppInfo& app) {
  if (!Engine::running() || restoring) return;
  auto live = plat::apps().byPid(app.pid);
  const bool hidden = live ? live->hidden : app.hidden;
  if (hidden && !isOurs(app.pid)) return;  // the user hid it
  if (hidden && hiddenApps.contains(app.pid) && !unhiding.contains(app.pid)) return;
  unhiding.erase(app.pid);
  hiddenApps[app.pid] = app.bundleID.value_or("");
  persist();
  VEMBLE_ASSERT(hiddenApps.contains(app.pid));  // written ahead of the hide
  plat::apps().hide(app.pid);
  scheduleHideCheck();
}

void WindowVisibility::scheduleCheck(bool& flag, void (WindowVisibility::*check)(),
                                     std::string_view what) {
  if (flag) return;
  flag = true;
  later(
      kCheckDelay, [this, check] { (this->*check)(); }, what);
}

void WindowVisibility::scheduleHideCheck() {
  scheduleCheck(hideCheckScheduled, &WindowVisibility::hideCheck, "hideCheck");
}

void WindowVisibility::scheduleUnhideCheck() {
  scheduleCheck(unhideCheckScheduled, &WindowVisibility::unhideCheck, "unhideCheck");
}

void WindowVisibility::hideCheck() {
  hideCheckScheduled = false;
  if (!Engine::running() || restoring) return;
  WorkspaceManager& wm = WorkspaceManager::shared();
  if (wm.isSwitching()) {
    scheduleHideCheck();
    return;
  }
  if (!wm.activeWorkspaceID()) return;
  WindowTracker& tracker = WindowTracker::shared();
  SmartFreeze& freezer = SmartFreeze::shared();
  for (const auto& [pid, bundleID] : std::map<Pid, std::string>(hiddenApps)) {
    if (unhiding.contains(pid)) continue;
    auto app = plat::apps().byPid(pid);
    if (!app || app->terminated || app->hidden) continue;
    hiddenApps.erase(pid);
    if (isPinned(bundleID)) {
      plat::logf(kLog, plat::Level::Default, "hide: pinned %{public}@ didn't hide", bundleID);
      continue;
    }
    const bool frozen = freezer.isFrozen(pid);
    std::vector<WindowEntry> windows =
        frozen ? std::vector<WindowEntry>{} : trackableWindowList(pid);
    std::vector<WindowEntry> candidates;
    for (const WindowEntry& w : windows)
      if (!wm.isShown(w.id)) candidates.push_back(w);
    plat::logf(kLog, plat::Level::Default,
               "hide: %{public}@ didn't hide, parking its %{public}d windows instead", bundleID,
               static_cast<int64_t>(candidates.size()));
    for (const WindowEntry& w : candidates) parkInPlace(w, *app, bundleID, true);
    auto now = plat::apps().byPid(pid);
    if (now && now->active && !candidates.empty() && !freezer.isFrozen(pid) &&
        windows.size() == candidates.size() && !tracker.hasLaunchIntent() &&
        !tracker.switcherChosenRecently()) {
      focusAway(*now);
      tracker.suppressActivationJumps();
    }
  }
  persist();
}

void WindowVisibility::unhideCheck() {
  unhideCheckScheduled = false;
  for (const auto& [pid, bundleID] : std::map<Pid, std::string>(unhiding)) {
    auto app = plat::apps().byPid(pid);
    if (app && !app->terminated && app->hidden) {
      int tries = ++unhideAttempts[pid];
      if (tries < kUnhideTries) {
        plat::apps().unhide(pid);
        continue;
      }
      plat::logf(kLog, plat::Level::Error,
                 "unhide: %{public}@ still hidden after %{public}d tries, giving up", bundleID,
                 static_cast<int64_t>(tries));
    }
    unhiding.erase(pid);
    unhideAttempts.erase(pid);
  }
  persist();
  if (!unhiding.empty()) scheduleUnhideCheck();
}

}  // namespace vemble
