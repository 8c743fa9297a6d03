// Activation jumps: whenever an application comes to the front, whether the user wants a window
// of another workspace (the workspace is switched to it) or the application should stay in, or
// come into, this one (a window here is raised, a new window opened here, or focus kept here).
// A switch makes applications activate by itself, so every switch suppresses jumps for a moment
// and judges the front application once afterwards.

#include <algorithm>

#include "base/Assert.h"
#include "platform/Accessibility.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "tracking/TrackerCalls.h"
#include "tracking/TrackerLayoutCalls.h"
#include "tracking/TrackerLog.h"
#include "tracking/WindowTracker.h"
#include "tracking/core/ActivationCore.h"
#include "workspaces/Displays.h"
#include "workspaces/PauseCalls.h"
#include "workspaces/WorkspaceManager.h"
#include "workspaces/core/PerDisplayCore.h"

namespace vemble {

namespace {
using ActivationCore::kJumpSuppression;
using tracker::kLog;
using Step = ActivationCore::Step;
constexpr std::string_view kFinderBundleID = "com.apple.finder";
constexpr std::string_view kCameUpOnParked =
    "activation: %{public}@ came up on its window elsewhere; its window %u here instead";
constexpr std::string_view kHandedElsewhere =
    "%{public}@ was handed the front on its window elsewhere; its window %u here instead";

// The application's focused window when it reads as a trackable window with a number.
std::optional<WindowEntry> focusedWindowOf(Pid pid) {
  auto& ax = plat::accessibility();
  auto focused = ax.copy(ax.application(pid), plat::ax::kFocusedWindow);
  if (!focused.ok()) return std::nullopt;
  // A successful read can still carry another type or a null element, so both are ruled out before
  // the window is asked for its number.
  auto* e = std::get_if<plat::AXElement>(&focused.value);
  if (!e || e->isNull() || !isTrackableWindow(*e)) return std::nullopt;
  auto wid = axWindowNumber(*e);
  if (!wid) return std::nullopt;
  return WindowEntry{*wid, *e};
}
}  // namespace

// ---- Terms ----

bool WindowTracker::isHere(WindowID wid) {
  // With workspaces per display, several are current at once, so being shown decides and not the
  // active ID.
  auto& wm = WorkspaceManager::shared();
  auto owner = wm.owner(wid);
  if (wm.perDisplay()) return owner && wm.isShown(wid);
  // The owner is tested by itself because two empty optionals compare equal: without the test, a
  // window of no workspace would count as here whenever none is active.
  return owner && owner == wm.activeWorkspaceID();
}

// Empty both when workspaces are not per display and when no frame is known for the window;
// callers pass the empty value on as it is.
std::optional<std::string> WindowTracker::displayOf(WindowID wid) {
  auto& wm = WorkspaceManager::shared();
  if (!wm.perDisplay()) return std::nullopt;
  auto frame = wm.windowFrame(wid);
  if (!frame) return std::nullopt;
  return PerDisplayCore::display(*frame, Displays::load().all);
}

// The process is resumed first, because a stopped one can't answer the Accessibility calls that
// follow. The window becomes main and is raised before the application is activated, so that the
// activation finds it in front.
void WindowTracker::focusWindow(const App& app, const plat::AXElement& window) {
  PauseCalls::resume(app.pid, "focusing one of its windows");
  auto& ax = plat::accessibility();
  ax.set(window, plat::ax::kMain, true);
  ax.perform(window, plat::ax::kRaise);
  activateWithoutRaising(app.pid);
  plat::apps().activate(app.pid, true);
}

// Among windows that are not minimised, the focus history decides: with 12, 30 and 45 open and a
// history of [30, 12], the pick is 30. The first listed window is taken only if the history holds
// none of them.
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

std::vector<WindowEntry> WindowTracker::windowsHere(Pid p) {
  std::vector<WindowEntry> here;
  // A frozen application gives an empty list without being asked.
  if (!PauseCalls::isFrozen(p))
    for (const WindowEntry& e : trackableWindowList(p))
      if (isHere(e.id)) here.push_back(e);
  return here;
}

std::optional<WindowID> WindowTracker::focusedBefore(Pid p, WindowID wid) const {
  for (WindowID other : windowMRU_)
    if (other != wid && pid(other) == p) return other;
  return std::nullopt;
}

// Reading the intent uses it up, so one click or key press can't serve two activations. Code that
// only wants to look calls hasLaunchIntent.
bool WindowTracker::takeLaunchIntent() {
  const bool intent = hasLaunchIntent();
  launchKeyAt_ = 0;
  lastClick_.reset();
  return intent;
}

// ---- Suppression ----

void WindowTracker::suppressActivationJumps() {
  // The check is scheduled 0.05 seconds past this deadline, so that it isn't suppressed itself.
  // Another switch in the meantime moves the deadline and schedules its own check.
  suppressJumpsUntil_ = now() + kJumpSuppression;
  // One check once the switch's own activations are over.
  later(
      kJumpSuppression + 0.05, [this] { scheduleActivationCheck(); },
      "WindowTracker.suppressActivationJumps");
}

// ---- The activation check ----

void WindowTracker::checkActivation() {
  auto& wm = WorkspaceManager::shared();
  const std::optional<App> front = frontmost();
  const bool regular = front && front->policy == plat::Policy::Regular;
  const bool named = regular && front->bundleID;
  // All facts are collected before the gate decides, and nothing is changed until then. Ignored
  // and pinned are looked up only for a Regular application with a bundle ID, and an ignored one
  // is not also reported as pinned.
  ActivationCore::GateFacts facts;
  facts.started = started_;
  facts.switching = wm.isSwitching();
  facts.now = now();
  facts.suppressJumpsUntil = suppressJumpsUntil_;
  facts.hasActiveWorkspace = wm.activeWorkspaceID().has_value();
  facts.hasFrontApp = front.has_value();
  facts.regular = regular;
  facts.hasBundleID = front && front->bundleID;
  facts.ignored = named && WorkspaceManager::ignoredBundleIDs().count(*front->bundleID) > 0;
  facts.pinned = named && !facts.ignored && isPinned(front->bundleID);
  facts.pid = front ? front->pid : 0;
  facts.openingHereUntil = openingHereUntil_;
  facts.clicked = lastClick_.has_value();
  facts.launchKeyAt = launchKeyAt_;
  facts.switchChosen = switchChosen_.has_value();
  const ActivationCore::Gate gate = ActivationCore::gate(facts);
  // The entry is erased before the skip is looked at, so it goes even when this activation is not
  // judged further.
  if (gate.dropOpening) openingHereUntil_.erase(facts.pid);
  if (gate.skip == ActivationCore::Skip::otherOpeningHere)
    plat::logf(kLog, plat::Level::Default,
               "not jumping: %{public}@ came forward while pid %d opens a window here",
               *front->bundleID, gate.openingPid);
  if (gate.skip != ActivationCore::Skip::none) return;

  // The front application, its bundle ID and the active workspace are dereferenced from here on
  // without a test; the code relies on the gate having skipped when one is missing.
  const App a = *front;
  const Uuid active = *wm.activeWorkspaceID();
  PauseCalls::resume(a.pid, "frontmost");
  if (!observers_.count(a.pid)) observe(a, 0);
  // A fresh choice from the switcher settles the activation before clicks and keys are weighed.
  if (followSwitchChoice(a)) return;

  // Asked for or handed the front: once, from the state at this moment.
  const double t = now();
  // The intent is only looked at here. The click and the key must survive for the steps below,
  // where jumpOrOpenHere takes them.
  const bool launchIntent = hasLaunchIntent();
  std::optional<ActivationCore::Click> click;
  if (lastClick_) click = ActivationCore::Click{lastClick_->at, lastClick_->onDock};
  const ActivationCore::Intent intent = ActivationCore::intent(
      {t, a.pid, launchKeyAt_, launchIntent, dockClickPID_, click, handoffAt_});

  if (auto focused = focusedWindowOf(a.pid)) {
    judgeFocused(a, *focused, active, intent.handed);
  } else {
    judgeUnfocused(a, active, intent.handed);
  }
}

bool WindowTracker::followSwitchChoice(const App& a) {
  if (!switchChosen_ || !ActivationCore::switchChoiceFresh(now(), switchChosen_->at)) return false;
  auto& wm = WorkspaceManager::shared();
  const SwitchChoice choice = *switchChosen_;
  // The choice is used up even if no target is found below, so it guides at most one activation.
  switchChosen_.reset();
  auto registered = [&](WindowID wid) {
    return ActivationCore::Registered{wid, pid(wid), wm.owner(wid).has_value(),
                                      element(wid).has_value()};
  };
  std::optional<ActivationCore::Registered> primed;
  if (primed_) {
    primed = registered(primed_->wid);
    // The pid comes from the priming itself and replaces whatever the registry holds for that
    // window.
    primed->pid = primed_->pid;
  }
  std::vector<ActivationCore::Registered> mru;
  for (WindowID wid : choice.mru) mru.push_back(registered(wid));
  const ActivationCore::SwitchCandidates candidates =
      ActivationCore::switchCandidates(a.pid, primed, mru);

  std::optional<WindowEntry> target;
  if (candidates.primed) target = WindowEntry{*candidates.primed, *element(*candidates.primed)};
  // The minimised state is read one window at a time, and the loop ends at the first open one,
  // which spares the remaining windows an Accessibility call.
  for (WindowID wid : candidates.unlessMinimised) {
    if (target) break;
    auto e = element(wid);
    if (!axBool(*e, plat::ax::kMinimized)) target = WindowEntry{wid, *e};
  }
  if (!target) return false;

  const Uuid owner = *wm.owner(target->id);
  const auto display = displayOf(target->id);
  // The move is decided before anything switches. After the switch the target could count as here,
  // and the priming at the end still needs the first answer.
  const ActivationCore::Move move = ActivationCore::moveTo(isHere(target->id), wm.perDisplay());
  if (move == ActivationCore::Move::focusMovedOnDisplay) wm.focusMoved(display);
  if (move == ActivationCore::Move::switchWorkspace) {
    plat::logf(kLog, plat::Level::Default, "activation jump: Cmd+Tab to window %u of %{public}@",
               target->id, *a.bundleID);
    wm.switchToWorkspace(owner, false, display);
  }
  focusWindow(a, target->element);
  if (move == ActivationCore::Move::switchWorkspace) TrackerLayoutCalls::primeSwitcher(owner, a);
  return true;
}

void WindowTracker::judgeFocused(const App& a, const WindowEntry& focused, const Uuid& active,
                                 bool handed) {
  auto& wm = WorkspaceManager::shared();
  const WindowID w = focused.id;
  noteWindow(w, focused.element, a.pid);
  if (!wm.owner(w)) {
    // A former ghost gets its workspace back before ownership is read, so it is judged as an owned
    // window and not claimed as a new one.
    if (auto home = ghostHome(w)) wm.assignWindow(w, *home);
  }
  ActivationCore::FocusedFacts f;
  f.owned = wm.owner(w).has_value();
  if (f.owned) {
    f.here = isHere(w);
    f.perDisplay = wm.perDisplay();
  }
  // The core names one step at a time. A step that gathers a fact stores it and breaks out of the
  // switch, so the core is asked again with more known; a step that acts returns. A new gathering
  // step must store its fact, or the same question comes back forever.
  for (;;) {
    switch (ActivationCore::focused(f).step) {
      case Step::claimLate:
        f.claimedLate = claimLate(w, focused.element, a);
        break;
      case Step::claimNew:
        f.placement = claimNew(w, a, active).kind;
        break;
      case Step::readShown:
        f.shown = wm.isShown(w);
        break;
      case Step::followAppRule:
        followAppRule(w, a);
        return;
      case Step::showHereAndRefresh:
        TrackerLayoutCalls::showHere(a, false);
        TrackerLayoutCalls::refresh(a);
        return;
      case Step::refresh:
        TrackerLayoutCalls::refresh(a);
        return;
      case Step::focusMovedAndMainIsHere:
        wm.focusMoved(displayOf(w));
        TrackerLayoutCalls::mainIsHere(a.pid);
        return;
      case Step::mainIsHere:
        TrackerLayoutCalls::mainIsHere(a.pid);
        return;
      case Step::judgeElsewhere:
        judgeElsewhere(a, w, active, handed);
        return;
      default:
        VEMBLE_ASSERT(!"a step the focused-window decision never takes");
        return;
    }
  }
}

// The caller must pass a window that has a workspace and an application that has a bundle ID,
// since both are dereferenced at once. The steps run as in judgeFocused, with locals carrying what
// later steps need.
void WindowTracker::judgeElsewhere(const App& a, WindowID w, const Uuid& active, bool handed) {
  auto& wm = WorkspaceManager::shared();
  const Pid p = a.pid;
  const Uuid owner = *wm.owner(w);
  const std::string& bundle = *a.bundleID;
  ActivationCore::ElsewhereFacts f{.pid = p,
                                   .handed = handed,
                                   .lastActivatedPid = lastActivation_.pid,
                                   .lastActivatedAt = lastActivation_.at};
  std::optional<std::string> display;
  std::optional<WindowID> previous;
  std::vector<WindowEntry> here;
  std::optional<WindowEntry> pick;
  const std::string reason = "focused window " + std::to_string(w) + " of " + bundle;
  for (;;) {
    // The time is read anew each round because the steps in between may wait for Accessibility.
    f.now = now();
    const Step step = ActivationCore::elsewhere(f).step;
    switch (step) {
      case Step::readCloseIntent:
        f.closeIntent = hasLaunchIntent();
        break;
      case Step::checkClosedHere:
        f.closedHere = windowClosedHere(a, active, w);
        break;
      case Step::stayAfterClose:
        stayAfterClose(a);
        return;
      case Step::locate:
        display = displayOf(w);
        previous = focusedBefore(p, w);
        if (previous) f.previousInActive = wm.owner(*previous) == active;
        // Set even when no earlier window was found, which tells the core that the lookup has been
        // done.
        f.located = true;
        break;
      case Step::judgeFocusLeft:
        // This step relies on locate having found an earlier window. The values are captured by
        // copy because these locals are gone when the check runs.
        later(
            0.4,
            [this, w2 = *previous, a, w, owner, active, display] {
              judgeFocusLeft(w2, a, w, owner, active, display, false);
            },
            "WindowTracker.judgeFocusLeft");
        return;
      case Step::listHere:
        here = windowsHere(p);
        f.hereCount = here.size();
        if (auto parked = TrackerLayoutCalls::parkedMainWindow(p)) f.parkedMain = *parked == w;
        break;
      case Step::readParkedIntent:
        // Unlike the close intent above, this read uses up the click and the key.
        f.parkedIntent = takeLaunchIntent();
        break;
      case Step::pickHere:
        // An empty pick is reported as well. The two raise steps below dereference the pick, so
        // they depend on this step having found one.
        pick = pickHere(here);
        f.picked = pick.has_value();
        break;
      case Step::raiseInsteadOfParked:
      case Step::raiseInsteadOfHanded:
        plat::logf(kLog, plat::Level::Default,
                   step == Step::raiseInsteadOfParked ? kCameUpOnParked : kHandedElsewhere, bundle,
                   pick->id);
        focusWindow(a, pick->element);
        return;
      case Step::jump:
        jump(owner, reason, display);
        return;
      case Step::jumpOrOpenHere:
        jumpOrOpenHere(a, owner, reason, display);
        return;
      case Step::keepFocusHere:
        TrackerLayoutCalls::keepFocusHere(a);
        return;
      default:
        VEMBLE_ASSERT(!"a step the decision on a window elsewhere never takes");
        return;
    }
  }
}

void WindowTracker::judgeUnfocused(const App& a, const Uuid& active, bool handed) {
  auto& wm = WorkspaceManager::shared();
  const Pid p = a.pid;
  const std::string& bundle = *a.bundleID;
  ActivationCore::UnfocusedFacts f;
  f.axBlind = axBlindPIDs_.count(p) > 0;
  f.active = active;
  f.perDisplay = wm.perDisplay();
  if (f.axBlind) {
    // The workspace of the application as a whole is looked up only when it is in axBlindPIDs_;
    // for others the windows decide.
    f.appOwner = wm.owner(std::string_view(bundle));
    if (f.appOwner && f.perDisplay) f.currentWorkspaces = wm.currentWorkspaceIDs();
  }
  f.finder = bundle == kFinderBundleID;
  f.handed = handed;
  std::vector<WindowEntry> windows;
  for (;;) {
    const ActivationCore::Decision d = ActivationCore::unfocused(f);
    switch (d.step) {
      case Step::listWindows:
        if (!PauseCalls::isFrozen(p)) windows = trackableWindowList(p);
        // The list is created even if the application is frozen or has no windows, so the core can
        // tell an empty list from one not read yet.
        f.windows.emplace();
        for (const WindowEntry& e : windows) {
          ActivationCore::Listed listed{wm.owner(e.id), false};
          if (listed.owner && f.perDisplay) listed.shown = wm.isShown(e.id);
          f.windows->push_back(listed);
        }
        break;
      case Step::readCloseIntent:
        f.closeIntent = hasLaunchIntent();
        break;
      case Step::checkClosedHere:
        f.closedHere = windowClosedHere(a, active, std::nullopt);
        break;
      case Step::stayAfterClose:
        stayAfterClose(a);
        return;
      case Step::keepFocusHere:
        TrackerLayoutCalls::keepFocusHere(a);
        return;
      case Step::jump:
        jump(*d.workspace, "AX-blind app " + bundle, std::nullopt);
        return;
      case Step::jumpOrOpenHere: {
        std::optional<std::string> display;
        // The decision names a window by its index. That works because f.windows was filled from
        // windows in the same order, one entry for each.
        if (f.perDisplay) display = displayOf(windows[*d.window].id);
        jumpOrOpenHere(a, *d.workspace, "app " + bundle + " has no windows here", display);
        return;
      }
      case Step::stop:
        return;
      default:
        VEMBLE_ASSERT(!"a step the decision without a focused window never takes");
        return;
    }
  }
}

void WindowTracker::judgeFocusLeft(WindowID window, const App& app, WindowID focused,
                                   const Uuid& owner, const Uuid& activeID,
                                   const std::optional<std::string>& display, bool retried) {
  // Time has passed since this was scheduled, so the situation is checked again: the application
  // must still run and be in front, and the same workspace must be active. Otherwise nothing is
  // done.
  if (!runningApp(app.pid)) return;
  if (WorkspaceManager::shared().activeWorkspaceID() != activeID) return;
  auto front = frontmost();
  if (!front || front->pid != app.pid) return;

  auto left = element(window);
  // The window focused before is minimised or off the screen, so the focus moved on because that
  // window went away, and the user stays here.
  if ((left && axBool(*left, plat::ax::kMinimized)) || !windowIsOnScreen(window)) {
    stayAfterClose(app);
    return;
  }
  auto& ax = plat::accessibility();
  auto again = ax.copy(ax.application(app.pid), plat::ax::kFocusedWindow);
  if (!again.ok()) return;
  auto* e = std::get_if<plat::AXElement>(&again.value);
  if (!e || e->isNull() || axWindowNumber(*e) != focused) return;
  // The first pass comes 0.4 seconds after the activation was judged and the second 0.6 seconds
  // later. The jump thus happens after about one second, and only if the same window holds the
  // focus both times.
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
  // The ages are logged before takeLaunchIntent clears the click and the key; -1 stands for none.
  double t = now();
  std::string dock = !lastClick_           ? "-"
                     : !lastClick_->onDock ? "undecided"
                     : *lastClick_->onDock ? "yes"
                                           : "no";
  plat::logf(kLog, plat::Level::Default,
             "asked for %{public}@? click %.2fs ago (dock %{public}@), Return %.2fs ago",
             app.bundleID.value_or("?"), lastClick_ ? t - lastClick_->at : -1.0, dock,
             launchKeyAt_ != 0 ? t - launchKeyAt_ : -1.0);
  const bool intent = takeLaunchIntent();
  // Without an intent no new window is tried. If the attempt is accepted but fails later, the
  // callback makes the jump after all, and it touches the tracker only if that still exists.
  if (intent &&
      TrackerLayoutCalls::openNewWindowHere(app, [this, alive = weak(), to, reason, display] {
        TrackerCalls::launchCoverDismiss();
        if (alive.lock()) jump(to, reason + " (New Window failed)", display);
      })) {
    // For the next 1.5 seconds checkActivation hands this entry to the gate, which can then hold
    // back jumps while the window opens.
    openingHereUntil_[app.pid] = now() + 1.5;
    plat::logf(kLog, plat::Level::Default, "opened a new window here: %{public}@",
               app.bundleID.value_or("?"));
    return;
  }
  TrackerCalls::launchCoverDismiss();
  jump(to, reason, display);
}

}  // namespace vemble
