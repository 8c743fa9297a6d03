// Activation jumps: whenever an application comes to the front, whether the user wants a window
// of another workspace (the workspace is switched to it) or the application should stay in, or
// come into, this one (a window here is raised, a new window opened here, or focus kept here).
// A switch makes applications activate by itself, so every switch suppresses jumps for a moment
// and judges the front application once afterwards.

#include <algorithm>

#include "covers/LaunchCover.h"
#include "freeze/SmartFreeze.h"
#include "platform/Accessibility.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "tracking/TrackerLog.h"
#include "tracking/WindowTracker.h"
#include "visibility/WindowVisibility.h"
#include "workspaces/Displays.h"
#include "workspaces/WorkspaceManager.h"
#include "workspaces/core/PerDisplayCore.h"

namespace vemble {

namespace {
using tracker::kLog;
using Kind = AppRuleCore::Placement::Kind;
constexpr double kJumpSuppression = 0.35;
constexpr std::string_view kFinderBundleID = "com.apple.finder";

// The application's focused window when it reads as a trackable window with a number.
std::optional<WindowEntry> focusedWindowOf(Pid pid) {
  auto& ax = plat::accessibility();
  auto focused = ax.copy(ax.application(pid), plat::ax::kFocusedWindow);
  if (!focused.ok()) return std::nullopt;
  auto* e = std::get_if<plat::AXElement>(&focused.value);
  if (!e || e->isNull() || !isTrackableWindow(*e)) return std::nullopt;
  auto wid = axWindowNumber(*e);
  if (!wid) return std::nullopt;
  return WindowEntry{*wid, *e};
}
}  // namespace

// ---- Terms ----

bool WindowTracker::isHere(WindowID wid) {
  auto& wm = WorkspaceManager::shared();
  auto owner = wm.owner(wid);
  if (wm.perDisplay()) return owner && wm.isShown(wid);
  return owner && owner == wm.activeWorkspaceID();
}

std::optional<std::string> WindowTracker::displayOf(WindowID wid) {
  auto& wm = WorkspaceManager::shared();
  if (!wm.perDisplay()) return std::nullopt;
  auto frame = wm.windowFrame(wid);
  if (!frame) return std::nullopt;
  return PerDisplayCore::display(*frame, Displays::load().all);
}

void WindowTracker::focusWindow(const App& app, const plat::AXElement& window) {
  SmartFreeze::shared().resume(app.pid, "focusing one of its windows");
  auto& ax = plat::accessibility();
  ax.set(window, plat::ax::kMain, true);
  ax.perform(window, plat::ax::kRaise);
  activateWithoutRaising(app.pid);
  plat::apps().activate(app.pid, true);
}

std::optional<WindowEntry> WindowTracker::pickHere(const std::vector<WindowEntry>& windows) {
  std::vector<WindowEntry> open;
  for (const WindowEntry& w : windows)
    if (!axBool(w.element, plat::ax::kMinimized)) open.push_back(w);
  for (WindowID wid : windowMRU_)
    for (const WindowEntry& w : open)
      if (w.id == wid) return w;
  if (!open.empty()) return open.front();
  return std::nullopt;
}

// ---- Suppression ----

void WindowTracker::suppressActivationJumps() {
  suppressJumpsUntil_ = now() + kJumpSuppression;
  // One check once the switch's own activations are over.
  later(
      kJumpSuppression + 0.05, [this] { scheduleActivationCheck(); },
      "WindowTracker.suppressActivationJumps");
}

// ---- The activation check ----

void WindowTracker::checkActivation() {
  auto& wm = WorkspaceManager::shared();
  if (!started_ || wm.isSwitching() || now() < suppressJumpsUntil_) return;
  if (!wm.activeWorkspaceID()) return;
  const Uuid active = *wm.activeWorkspaceID();

  auto front = frontmost();
  if (!front || front->policy != plat::Policy::Regular || !front->bundleID) return;
  const App a = *front;
  const std::string& bundle = *a.bundleID;
  if (WorkspaceManager::ignoredBundleIDs().count(bundle) || isPinned(a.bundleID)) return;
  const Pid p = a.pid;

  if (auto opening = openingHereUntil_.find(p); opening != openingHereUntil_.end()) {
    if (opening->second > now()) return;
    openingHereUntil_.erase(opening);
  }
  for (const auto& [other, until] : openingHereUntil_) {
    if (other == p || !(until > now())) continue;
    if (!lastClick_ && launchKeyAt_ == 0 && !switchChosen_) {
      plat::logf(kLog, plat::Level::Default,
                 "not jumping: %{public}@ came forward while pid %d opens a window here", bundle,
                 other);
      return;
    }
    break;
  }

  SmartFreeze::shared().resume(p, "frontmost");
  if (!observers_.count(p)) observe(a, 0);
  auto& visibility = WindowVisibility::shared();

  // A choice in the system's application switcher.
  if (switchChosen_ && now() - switchChosen_->at < 1.0) {
    SwitchChoice choice = *switchChosen_;
    switchChosen_.reset();
    std::optional<WindowEntry> target;
    if (primed_ && primed_->pid == p && wm.owner(primed_->wid)) {
      if (auto e = element(primed_->wid)) target = WindowEntry{primed_->wid, *e};
    }
    if (!target) {
      for (WindowID wid : choice.mru) {
        if (pid(wid) != p || !wm.owner(wid)) continue;
        auto e = element(wid);
        if (!e || axBool(*e, plat::ax::kMinimized)) continue;
        target = WindowEntry{wid, *e};
        break;
      }
    }
    if (target) {
      Uuid owner = *wm.owner(target->id);
      auto display = displayOf(target->id);
      bool switched = false;
      if (isHere(target->id)) {
        if (wm.perDisplay()) wm.focusMoved(display);
      } else {
        plat::logf(kLog, plat::Level::Default,
                   "activation jump: Cmd+Tab to window %u of %{public}@", target->id, bundle);
        wm.switchToWorkspace(owner, false, display);
        switched = true;
      }
      focusWindow(a, target->element);
      if (switched) visibility.primeSwitcher(owner, a, nullptr);
      return;
    }
  }

  const double t = now();
  const bool asked =
      t - launchKeyAt_ < 1.0 || (hasLaunchIntent() && (!dockClickPID_ || *dockClickPID_ == p));
  const bool handed =
      !asked && ((lastClick_ && lastClick_->onDock == true && t - lastClick_->at < 2.0 &&
                  dockClickPID_ && *dockClickPID_ != p) ||
                 t - handoffAt_ < 1.0);

  if (auto focused = focusedWindowOf(p)) {
    const WindowID w = focused->id;
    noteWindow(w, focused->element, p);
    if (!wm.owner(w)) {
      if (auto home = ghostHome(w)) wm.assignWindow(w, *home);
    }
    if (!wm.owner(w)) {
      // A new window.
      if (!claimLate(w, focused->element, a)) {
        auto placement = claimNew(w, a, active);
        if (placement.kind == Kind::jump && !wm.isShown(w)) {
          followAppRule(w, a);
          return;
        }
        if (placement.kind == Kind::normal) visibility.showHere(a, false);
      }
      visibility.refresh(a);
      return;
    }
    const Uuid owner = *wm.owner(w);
    if (isHere(w)) {
      if (wm.perDisplay()) wm.focusMoved(displayOf(w));
      visibility.mainIsHere(p);
      return;
    }

    // The focused window lives in another workspace.
    if (!hasLaunchIntent() && windowClosedHere(a, active, w)) {
      stayAfterClose(a);
      return;
    }
    const auto display = displayOf(w);
    if (!(lastActivation_.pid == p && now() - lastActivation_.at < 0.5)) {
      for (WindowID w2 : windowMRU_) {
        if (w2 == w || pid(w2) != p) continue;
        if (wm.owner(w2) == active) {
          // Focus moved inside the application from its window here to one elsewhere.
          later(
              0.4,
              [this, w2, a, w, owner, active, display] {
                judgeFocusLeft(w2, a, w, owner, active, display, false);
              },
              "WindowTracker.judgeFocusLeft");
          return;
        }
        break;
      }
    }
    std::vector<WindowEntry> here;
    if (!SmartFreeze::shared().isFrozen(p))
      for (const WindowEntry& e : trackableWindowList(p))
        if (isHere(e.id)) here.push_back(e);

    if (!handed) {
      if (visibility.parkedMainWindow(p) == std::optional<WindowID>(w) && !here.empty()) {
        // It came up on its main window that a switch parked away.
        bool intent = hasLaunchIntent();
        launchKeyAt_ = 0;
        lastClick_.reset();
        if (intent) {
          if (auto pick = pickHere(here)) {
            plat::logf(kLog, plat::Level::Default,
                       "activation: %{public}@ came up on its window elsewhere; its window %u here "
                       "instead",
                       bundle, pick->id);
            focusWindow(a, pick->element);
            return;
          }
        }
      }
      std::string reason = "focused window " + std::to_string(w) + " of " + bundle;
      if (!here.empty()) {
        jump(owner, reason, display);
      } else {
        jumpOrOpenHere(a, owner, reason, display);
      }
      return;
    }
    if (auto pick = pickHere(here)) {
      plat::logf(kLog, plat::Level::Default,
                 "%{public}@ was handed the front on its window elsewhere; its window %u here "
                 "instead",
                 bundle, pick->id);
      focusWindow(a, pick->element);
    } else {
      visibility.keepFocusHere(a);
    }
    return;
  }

  // No usable focused window.
  if (axBlindPIDs_.count(p)) {
    auto owner = wm.owner(std::string_view(bundle));
    if (!owner) return;
    bool here = wm.perDisplay() ? wm.currentWorkspaceIDs().count(*owner) > 0 : *owner == active;
    if (here) return;
    if (handed) {
      visibility.keepFocusHere(a);
    } else {
      jump(*owner, "AX-blind app " + bundle, std::nullopt);
    }
    return;
  }
  if (bundle == kFinderBundleID) return;
  std::vector<WindowEntry> windows;
  if (!SmartFreeze::shared().isFrozen(p)) windows = trackableWindowList(p);
  std::vector<Uuid> owners;
  bool hasHere = false;
  for (const WindowEntry& e : windows) {
    auto owner = wm.owner(e.id);
    if (!owner) continue;
    owners.push_back(*owner);
    if (wm.perDisplay() ? wm.isShown(e.id) : *owner == active) hasHere = true;
  }
  if (hasHere || owners.empty()) return;
  const Uuid target = owners.front();
  if (!hasLaunchIntent() && windowClosedHere(a, active, std::nullopt)) {
    stayAfterClose(a);
    return;
  }
  if (handed) {
    visibility.keepFocusHere(a);
    return;
  }
  std::optional<std::string> display;
  if (wm.perDisplay()) {
    for (const WindowEntry& e : windows) {
      if (wm.owner(e.id) != target) continue;
      display = displayOf(e.id);
      break;
    }
  }
  jumpOrOpenHere(a, target, "app " + bundle + " has no windows here", display);
}

void WindowTracker::judgeFocusLeft(WindowID window, const App& app, WindowID focused,
                                   const Uuid& owner, const Uuid& activeID,
                                   const std::optional<std::string>& display, bool retried) {
  if (!runningApp(app.pid)) return;
  if (WorkspaceManager::shared().activeWorkspaceID() != activeID) return;
  auto front = frontmost();
  if (!front || front->pid != app.pid) return;

  auto left = element(window);
  if ((left && axBool(*left, plat::ax::kMinimized)) || !windowIsOnScreen(window)) {
    stayAfterClose(app);
    return;
  }
  auto& ax = plat::accessibility();
  auto again = ax.copy(ax.application(app.pid), plat::ax::kFocusedWindow);
  if (!again.ok()) return;
  auto* e = std::get_if<plat::AXElement>(&again.value);
  if (!e || e->isNull() || axWindowNumber(*e) != focused) return;
  if (!retried) {
    later(
        0.6,
        [this, window, app, focused, owner, activeID, display] {
          judgeFocusLeft(window, app, focused, owner, activeID, display, true);
        },
        "WindowTracker.judgeFocusLeft");
    return;
  }
  jump(owner, "focused window " + std::to_string(focused) + " of " + app.bundleID.value_or("?"),
       display);
}

void WindowTracker::jumpOrOpenHere(const App& app, const Uuid& to, const std::string& reason,
                                   const std::optional<std::string>& display) {
  double t = now();
  std::string dock = !lastClick_           ? "-"
                     : !lastClick_->onDock ? "undecided"
                     : *lastClick_->onDock ? "yes"
                                           : "no";
  plat::logf(kLog, plat::Level::Default,
             "asked for %{public}@? click %.2fs ago (dock %{public}@), Return %.2fs ago",
             app.bundleID.value_or("?"), lastClick_ ? t - lastClick_->at : -1.0, dock,
             launchKeyAt_ != 0 ? t - launchKeyAt_ : -1.0);
  bool intent = hasLaunchIntent();
  launchKeyAt_ = 0;
  lastClick_.reset();
  if (intent && WindowVisibility::shared().openNewWindowHere(
                    app, [this, alive = weak(), to, reason, display] {
                      LaunchCover::shared().dismiss();
                      if (alive.lock()) jump(to, reason + " (New Window failed)", display);
                    })) {
    openingHereUntil_[app.pid] = now() + 1.5;
    plat::logf(kLog, plat::Level::Default, "opened a new window here: %{public}@",
               app.bundleID.value_or("?"));
    return;
  }
  LaunchCover::shared().dismiss();
  jump(to, reason, display);
}

}  // namespace vemble
