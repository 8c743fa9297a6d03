/*
 * Decides what follows when an application comes to the front, from facts handed in, without
 * calling the system or keeping state. gate() rules out activations to leave alone, and intent()
 * tells whether the user asked for the application or the front was passed on to it. focused(),
 * elsewhere() and unfocused() each return one step. Where a fact they need is still an empty
 * optional, that step asks for it; the caller fills it in and calls again, so a lookup happens
 * only once the decision depends on it.
 */
#include "tracking/core/ActivationCore.h"

namespace vemble::ActivationCore {

namespace {
using Kind = AppRuleCore::Placement::Kind;

Decision ask(Step step) {
  return Decision{step, {}, std::nullopt, std::nullopt};
}
Decision quiet(std::string_view why) {
  return Decision{Step::stop, why, std::nullopt, std::nullopt};
}
}  // namespace

Gate gate(const GateFacts& f) {
  if (!f.started) return {Skip::notStarted};
  if (f.switching) return {Skip::switching};
  if (f.now < f.suppressJumpsUntil) return {Skip::suppressed};
  if (!f.hasActiveWorkspace) return {Skip::noActiveWorkspace};
  if (!f.hasFrontApp) return {Skip::noFrontApp};
  if (!f.regular) return {Skip::notRegular};
  if (!f.hasBundleID) return {Skip::noBundleID};
  if (f.ignored) return {Skip::ignored};
  if (f.pinned) return {Skip::pinned};

  Gate g;
  if (auto own = f.openingHereUntil.find(f.pid); own != f.openingHereUntil.end()) {
    if (own->second > f.now) return {Skip::openingHere};
    // An entry for this application that has run out does not stop the check; the flag tells the
    // caller to remove it, as the facts are not changed here.
    g.dropOpening = true;
  }
  // Only the first application still opening here is weighed.
  for (const auto& [other, until] : f.openingHereUntil) {
    if (other == f.pid || !(until > f.now)) continue;
    // A click, launch key or switcher choice is taken as the user's own move to this application,
    // so it outweighs another one still opening.
    if (!f.clicked && f.launchKeyAt == 0 && !f.switchChosen) {
      g.skip = Skip::otherOpeningHere;
      g.openingPid = other;
    }
    break;
  }
  return g;
}

bool switchChoiceFresh(double now, double chosenAt) {
  return now - chosenAt < kSwitchChoiceFresh;
}

SwitchCandidates switchCandidates(Pid pid, const std::optional<Registered>& primed,
                                  const std::vector<Registered>& mru) {
  SwitchCandidates out;
  // A usable primed window is returned alone, with no condition about being minimised; the focus
  // history counts only when there is none.
  if (primed && primed->pid == pid && primed->owned && primed->hasElement) {
    out.primed = primed->id;
    return out;
  }
  for (const Registered& r : mru)
    if (r.pid == pid && r.owned && r.hasElement) out.unlessMinimised.push_back(r.id);
  return out;
}

Move moveTo(bool here, bool perDisplay) {
  if (!here) return Move::switchWorkspace;
  return perDisplay ? Move::focusMovedOnDisplay : Move::none;
}

Intent intent(const IntentFacts& f) {
  const double t = f.now;
  Intent out;
  // A launch intent counts for this application unless the Dock click was on another: with the
  // click on pid 20, pid 30 is not asked for. A key press under 1 s old counts whatever the pid.
  out.asked =
      t - f.launchKeyAt < 1.0 || (f.launchIntent && (!f.dockClickPid || *f.dockClickPid == f.pid));
  // A click on another application's Dock tile, or a hide or quit, passes the front on.
  out.handed =
      !out.asked && ((f.lastClick && f.lastClick->onDock == true && t - f.lastClick->at < 2.0 &&
                      f.dockClickPid && *f.dockClickPid != f.pid) ||
                     t - f.handoffAt < 1.0);
  return out;
}

Decision focused(const FocusedFacts& f) {
  if (!f.owned) {
    // A new window.
    if (!f.claimedLate) return ask(Step::claimLate);
    if (!*f.claimedLate) {
      if (!f.placement) return ask(Step::claimNew);
      // A jump to a workspace already shown falls through both tests to refresh, where a window
      // claimed late ends as well.
      if (*f.placement == Kind::jump) {
        if (!f.shown) return ask(Step::readShown);
        if (!*f.shown) return ask(Step::followAppRule);
      }
      if (*f.placement == Kind::normal) return ask(Step::showHereAndRefresh);
    }
    return ask(Step::refresh);
  }
  if (f.here) return ask(f.perDisplay ? Step::focusMovedAndMainIsHere : Step::mainIsHere);
  return ask(Step::judgeElsewhere);
}

Decision elsewhere(const ElsewhereFacts& f) {
  // Closing a window here moves the application's focus to its window elsewhere by itself.
  if (!f.closeIntent) return ask(Step::readCloseIntent);
  if (!*f.closeIntent) {
    if (!f.closedHere) return ask(Step::checkClosedHere);
    if (*f.closedHere) return ask(Step::stayAfterClose);
  }
  if (!f.located) return ask(Step::locate);
  // Focus moved inside the application from its window here: judged once it settles.
  const bool justActivated =
      f.lastActivatedPid == f.pid && f.now - f.lastActivatedAt < kJustActivated;
  if (!justActivated && f.previousInActive == true) return ask(Step::judgeFocusLeft);
  if (!f.hereCount) return ask(Step::listHere);
  const bool anyHere = *f.hereCount > 0;
  if (!f.handed) {
    // Raising a window here needs all of it: a parked main window, something here, the intent and
    // a successful pick. Otherwise the decision falls to the jump below.
    if (f.parkedMain && anyHere) {
      if (!f.parkedIntent) return ask(Step::readParkedIntent);
      if (*f.parkedIntent) {
        if (!f.picked) return ask(Step::pickHere);
        if (*f.picked) return ask(Step::raiseInsteadOfParked);
      }
    }
    return ask(anyHere ? Step::jump : Step::jumpOrOpenHere);
  }
  if (!f.picked) return ask(Step::pickHere);
  return ask(*f.picked ? Step::raiseInsteadOfHanded : Step::keepFocusHere);
}

Decision unfocused(const UnfocusedFacts& f) {
  if (f.axBlind) {
    if (!f.appOwner) return quiet("AX-blind app in no workspace");
    const bool here =
        f.perDisplay ? f.currentWorkspaces.count(*f.appOwner) > 0 : *f.appOwner == f.active;
    if (here) return quiet("AX-blind app here");
    if (f.handed) return ask(Step::keepFocusHere);
    return Decision{Step::jump, {}, f.appOwner, std::nullopt};
  }
  if (f.finder) return quiet("Finder");
  if (!f.windows) return ask(Step::listWindows);
  std::optional<Uuid> target;
  std::optional<std::size_t> first;
  bool hasHere = false;
  // The first window with an owner gives the target, but the walk goes on, since a later window
  // here cancels the jump. Outside per-display mode, with owners none, A, B: active B stops,
  // active C gives target A and index 1.
  for (std::size_t i = 0; i < f.windows->size(); ++i) {
    const Listed& w = (*f.windows)[i];
    if (!w.owner) continue;
    if (!target) {
      target = w.owner;
      first = i;
    }
    if (f.perDisplay ? w.shown : *w.owner == f.active) hasHere = true;
  }
  if (hasHere) return quiet("a window here");
  if (!target) return quiet("no window in a workspace");
  if (!f.closeIntent) return ask(Step::readCloseIntent);
  if (!*f.closeIntent) {
    if (!f.closedHere) return ask(Step::checkClosedHere);
    if (*f.closedHere) return ask(Step::stayAfterClose);
  }
  if (f.handed) return ask(Step::keepFocusHere);
  return Decision{Step::jumpOrOpenHere, {}, target, first};
}

}  // namespace vemble::ActivationCore
