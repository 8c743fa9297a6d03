// Modifier-only shortcuts (the 0.15 s wait before the pie draws, giving way to keys, clicks and
// other modifiers, the second press that closes), Cmd+Tab (the app pie, the system's switcher, the
// one-app workspace), and the Caps Lock lock state's reset.

#include "input/HotkeyInternals.h"
#include "input/HotkeyPie.h"
#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "platform/EventTaps.h"
#include "platform/Platform.h"
#include "store/SettingsManager.h"
#include "tracking/WindowTracker.h"

namespace vemble {

using namespace hotkeys;
using Kind = HotkeyManager::ReleaseKey::Kind;

namespace {
// How long a modifier-only shortcut waits before its pie draws, and how long a ⌘Tab in a one-app
// workspace is held back before the system's switcher shows.
constexpr double kModifierDraw = 0.15, kRevealAfter = 0.3;
}  // namespace

// ---- Modifier-only shortcuts ----

bool HotkeyManager::modifiersChanged(const Event& ev) {
  // The open modifier session is dealt with first, and the rest of the method looks for a shortcut
  // to open only if that part has not returned. `f` is the set held after this change, `e` the set
  // that opened the session.
  const uint64_t f = ev.held;
  if (hold_.session && hold_.session->release.kind == Kind::modifiers) {
    Session& s = *hold_.session;
    const uint64_t e = s.modifier;
    // With Ctrl+Opt as `e`, holding just Ctrl gives `f & e` = Ctrl, so one was let go;
    // Ctrl+Opt+Shift still contains both and counts as an addition.
    const bool letGoOfOne = (f & e) != e;
    // Closing a sticky pie takes two changes: pressing the full set again arms it, and letting go
    // of one of its modifiers then closes it.
    if (s.sticky && s.rearmed) {
      if (letGoOfOne) {
        endSession();
        plat::logf(kLog, plat::Level::Default, "modifier-only shortcut pressed again: close");
        main([this] { pie().cancel(); });
        return true;
      }
      // An added modifier makes this a different chord, so the let-go that follows must not close
      // the pie.
      if (f != e) s.rearmed = false;
      return false;
    }
    if (s.sticky) {
      if (f == e) {
        // The set must be reached by pressing. Coming down from Ctrl+Opt+Shift to Ctrl+Opt also
        // makes `f == e`, but does not arm the close.
        if (ev.grew && !hold_.modsUsed) s.rearmed = true;
        return false;
      }
      // Another set: it may open a pie of its own.
    } else {
      if (f == e) return true;
      const double held = heldSeconds();
      if (letGoOfOne) {
        // Only modifiers outside the shortcut are reported as extras. Letting go of Ctrl+Opt with
        // Shift down passes shift alone, even if Opt comes up a moment after Ctrl.
        letGo(held, true, (f & kShift) && !(e & kShift), (f & kCtrl) && !(e & kCtrl),
              (f & kOpt) && !(e & kOpt), ev.location);
        return true;
      }
      // Once the drawing delay is over, an added Shift is input for the open pie. Before that it
      // cancels the session below, and the larger set may be a shortcut itself.
      if (f == (e | kShift) && held >= kModifierDraw) {
        main([this, shift = ev.shift(), ctrl = ev.ctrl(), opt = ev.opt()] {
          pie().modifiersChanged(shift, ctrl, opt);
        });
        return true;
      }
      // There is no return after this reset: going from Ctrl+Opt to Ctrl+Opt+Cmd drops the first
      // pie and lets the code below open the one bound to all three.
      hold_.session.reset();
      plat::logf(kLog, plat::Level::Default, "modifier-only shortcut cancelled: %{public}@",
                 "another modifier");
      main([this] { pie().cancel(); });
    }
  }

  // A pie opens only while modifiers are being added, so letting go of a larger set cannot trigger
  // a smaller shortcut on the way down. A session still held also blocks it; a sticky one may be
  // replaced.
  if (!ev.grew || hold_.modsUsed || hold_.capsHeld || rec_.recorder ||
      (hold_.session && !hold_.session->sticky))
    return false;
  std::optional<PieKind> kind = modifierPie(f);
  if (!kind) return false;
  // Pressing the open pie's own shortcut must not reopen it; the arming above handles that press.
  if (hold_.session && samePie(hold_.session->kind, *kind)) return false;
  const bool caps = endSession();
  hold_.session = Session{
      ReleaseKey::modifiers(), f, *kind, false, Date::fromWall(plat::clock().wall()), false, false};
  // The session is stored before the pie's opening is posted, so the next event already finds it,
  // even if the main queue has not yet got to `begin`.
  postPie(
      [this, kind = *kind, held = f & kKeyed] {
        pie().begin(kind, kModifierDraw, held, false, std::nullopt, false, false);
      },
      caps);
  return true;
}

std::optional<PieKind> HotkeyManager::modifierPie(uint64_t flags) const {
  // Bindings are compared by equality, so an empty set is turned away before it can match one
  // without modifiers.
  if (flags == 0) return std::nullopt;
  // The order settles duplicates: a set bound to both the app and the workspace pie opens the app
  // pie, and the additional workspace keys are tried last.
  constexpr std::pair<HotkeyAction, PieKind> kOrder[] = {
      {HotkeyAction::appPie, PieKind::app()},
      {HotkeyAction::workspacePie, PieKind::workspace()},
      {HotkeyAction::windowPie, PieKind::window(false)}};
  for (const auto& [action, kind] : kOrder)
    if (auto b = config_.bindings.find(action); b != config_.bindings.end() &&
                                                b->second.key == Shortcut::kModifiersOnly &&
                                                b->second.mods == flags)
      return kind;
  for (const Shortcut& s : config_.moreWorkspaceKeys)
    if (s.key == Shortcut::kModifiersOnly && s.mods == flags) return PieKind::workspace();
  return std::nullopt;
}

void HotkeyManager::cancelModifierSession(const char* reason, bool keyUsed) {
  // The session goes at once and the pie follows on the main queue. With `keyUsed`, the modifiers
  // still down are also barred from opening another pie through `modifiersChanged`.
  hold_.session.reset();
  if (keyUsed) hold_.modsUsed = true;
  plat::logf(kLog, plat::Level::Default, "modifier-only shortcut cancelled: %{public}@", reason);
  main([this] { pie().cancel(); });
}

void HotkeyManager::modifierSessionInterrupted(const char* reason) {
  // The caller must have checked that a session exists. A held shortcut gives way to the key,
  // while a sticky pie stays open and merely loses its armed close.
  if (!hold_.session->sticky)
    cancelModifierSession(reason, true);
  else
    hold_.session->rearmed = false;
}

void HotkeyManager::cancelUndrawnModifierPie(const Event& ev) {
  // This holds without a session too: after a Ctrl-click, adding Opt must not open the Ctrl+Opt
  // pie.
  if (ev.held) hold_.modsUsed = true;
  // The limit matches the delay given to `begin`: a click at 0.1 s cancels the pie before it
  // draws, one at 0.2 s leaves the session alone.
  if (hold_.session && hold_.session->release.kind == Kind::modifiers && !hold_.session->sticky &&
      heldSeconds() < kModifierDraw) {
    hold_.session.reset();
    hold_.modsUsed = true;
    plat::logf(kLog, plat::Level::Default, "modifier-only shortcut cancelled: %{public}@",
               "a click");
    main([this] { pie().cancel(); });
  }
}

// ---- Cmd+Tab ----

std::optional<HotkeyManager::Verdict> HotkeyManager::cmdTabWithPie(Event& ev) {
  if (ev.key != key::kTab || !hold_.session) return std::nullopt;
  // Shift is left out of the chord because it only chooses the direction of the step.
  const uint64_t chord = ev.mods & (kCtrl | kOpt | kCmd);
  if (hold_.session->release.kind == Kind::cmdTab) {
    if (chord & ~kSwitcherMod) return std::nullopt;
    hold_.swallowKeyUps.insert(key::kTab);
    // Auto-repeats are swallowed without stepping, so holding Tab does not run through the
    // applications.
    if (!ev.autorepeat)
      main([this, back = ev.shift()] {
        HotkeyPie& pie = this->pie();
        pie.drawNow();
        pie.key(back ? PieKey::previous : PieKey::next);
      });
    return Verdict::swallow;
  }
  // This closes another kind of pie but gives no verdict, so the same Tab goes on through
  // `keyDown` and can open the app pie or reach the system's switcher.
  if (chord == kSwitcherMod && !ev.autorepeat && hold_.session->sticky) {
    const bool caps = endSession();
    plat::logf(kLog, plat::Level::Default, "⌘Tab with a pie open: close it");
    postPie([this] { pie().cancel(); }, caps);
  }
  return std::nullopt;
}

std::optional<HotkeyManager::Verdict> HotkeyManager::cmdTabNoPie(Event& ev) {
  if (ev.key != key::kTab) return std::nullopt;
  if (config_.cmdTabPie && (ev.mods & (kCtrl | kOpt | kCmd)) == kSwitcherMod) {
    hold_.swallowKeyUps.insert(key::kTab);
    if (ev.autorepeat) return Verdict::swallow;
    hold_.session = Session{ReleaseKey::cmdTab(),
                            kSwitcherMod,
                            PieKind::app(),
                            false,
                            Date::fromWall(plat::clock().wall()),
                            false,
                            false};
    main([this] {
      WindowTracker::shared().forgetIntent();
      pie().begin(PieKind::app(), SettingsManager::shared().cmdTabPieDelay(), std::nullopt, true,
                  std::nullopt, false, false);
    });
    return Verdict::swallow;
  }
  // The desktop's own switcher keeps ⌘Tab.
  if (!ev.cmd()) return std::nullopt;
  // An auto-repeat goes on as an ordinary key.
  if (ev.autorepeat) return std::nullopt;
  // Only the first plain ⌘Tab is held back. A second Tab while `heldTab` is set skips this branch,
  // clears the flag and passes, so the pending reveal then does nothing.
  if (ev.mods == kCmd && !hold_.cmdTabbing && !hold_.heldTab && desk_.soloWorkspace) {
    // One application here: the system's switcher waits until ⌘Tab has been held a moment.
    hold_.heldTab = true;
    hold_.swallowKeyUps.insert(key::kTab);
    std::weak_ptr<bool> alive = alive_;
    if (plat::RunLoop* loop = tapLoop())
      loop->postAfter(
          kRevealAfter,
          [this, alive] {
            if (alive.expired()) return;
            // The manager may be gone when the timer fires or when the queued block runs, so
            // `alive` is tested at both points.
            plat::dispatch().global(plat::Qos::Default).async([this, alive] {
              if (!alive.expired()) revealSwitcher();
            });
          },
          "revealSwitcher");
    return Verdict::swallow;
  }
  hold_.heldTab = false;
  hold_.cmdTabbing = true;
  main([] { WindowTracker::shared().forgetIntent(); });
  if (std::optional<Requested> r = requestedPie(key::kTab, ev.flags, false)) {
    begin(*r, ReleaseKey::key(key::kTab));
    return Verdict::swallow;
  }
  noteOffKey(key::kTab, ev.flags, false);
  return Verdict::pass;
}

std::optional<HotkeyManager::Verdict> HotkeyManager::commandLetGo(Event& ev) {
  // A sticky session has outlived its let-go, for example after a page flip, and ⌘ coming up must
  // not pick from it.
  if (!hold_.session || hold_.session->release.kind != Kind::cmdTab ||
      (ev.mods & hold_.session->modifier) || hold_.session->sticky)
    return std::nullopt;
  const bool shift = ev.shift(), ctrl = ev.ctrl(), opt = ev.opt();
  // On a paged pie the pointer may be on a page arrow, which only the pie can tell on the main
  // queue, so the session is not ended here.
  if (pointer_.paged) {
    plat::logf(kLog, plat::Level::Default, "release: ⌘ let go (⌘Tab app pie, paged)");
    postLetGo(
        [this, shift, ctrl, opt, at = ev.location] {
          const ScreenPoint where = letGoPoint(at);
          // This tests whether there is a value, not whether it is true: a returned false still
          // releases the pie, and only a flip skips it.
          if (endSessionUnlessFlipped(true, false, where))
            pie().release(shift, ctrl, opt, true, where);
        },
        false);
    return Verdict::pass;
  }
  endSession();
  plat::logf(kLog, plat::Level::Default, "release: ⌘ let go (⌘Tab app pie)");
  // Lets the pie skip a drawing still pending: a quick ⌘Tab switches without showing it.
  pie_->queueRelease();
  postLetGo([this, shift, ctrl, opt,
             at = ev.location] { pie().release(shift, ctrl, opt, true, letGoPoint(at)); },
            false);
  return Verdict::pass;
}

// Runs 0.3 s after a held-back ⌘Tab. If ⌘ has come up by then, as in a quick tap, or a second Tab
// cleared `heldTab`, nothing is shown.
void HotkeyManager::revealSwitcher() {
  plat::EventTaps& taps = plat::eventTaps();
  bool reveal;
  {
    plat::LockGuard guard(lock_);
    reveal = hold_.heldTab && (taps.hidFlags() & kCmd);
  }
  plat::logf(kLog, plat::Level::Default, "Cmd+Tab in a one-app workspace: %{public}@",
             reveal ? "held, showing the switcher" : "nothing");
  if (!reveal) return;
  // Replays the swallowed Tab. `heldTab` stays set, so a ⌘Tab reaching `cmdTabNoPie` now takes the
  // passing path and is not held back again.
  taps.postHID(key::kTab, true, kCmd);
  taps.postHID(key::kTab, false, kCmd);
}

// ---- The Caps Lock lock state ----

void HotkeyManager::restoreCapsLock() {
  // The earlier state is read when the timer fires, not when it is set; with none recorded, Caps
  // Lock is turned off.
  plat::mainLoop().postAfter(
      0.05, [] { plat::capsLock().set(HotkeyManager::shared().capsLockBefore().value_or(false)); },
      "restoreCapsLock");
}

void HotkeyManager::restoreCapsLockAsync() {
  main(restoreCapsLock);
}

}  // namespace vemble
