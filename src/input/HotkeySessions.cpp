// Hold sessions: which pie a key asks for, opening a session, everything that ends a hold (the
// key's release, a modifier let go, the next Caps Lock change), the stay-open decision on the main
// queue, second presses of Caps Lock, the scripted session and the diagnostic for keys that open
// nothing.

#include <cstdio>
#include <string>

#include "input/HotkeyInternals.h"
#include "input/HotkeyPie.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/Screens.h"
#include "store/SettingsManager.h"
#include "tracking/WindowTracker.h"

namespace vemble {

using namespace hotkeys;
using plat::EvType;
using Kind = HotkeyManager::ReleaseKey::Kind;

namespace {

// The pie actions with their pies: (action, kind, kind with Shift added).
struct PieActionRow {
  HotkeyAction action;
  // Equal kinds mean Shift changes nothing for that pie. requestedPie compares the two to decide
  // whether an added Shift has taken on a meaning, which here holds for the window pie alone.
  PieKind kind, shifted;
};
constexpr PieActionRow kPieActions[] = {
    {HotkeyAction::appPie, PieKind::app(), PieKind::app()},
    {HotkeyAction::workspacePie, PieKind::workspace(), PieKind::workspace()},
    {HotkeyAction::windowPie, PieKind::window(false), PieKind::window(true)},
};

}  // namespace

// ---- Which pie a key asks for ----

std::optional<HotkeyManager::Requested> HotkeyManager::requestedPie(int64_t key, uint64_t flags,
                                                                    bool flagsChange) const {
  int64_t k = key;
  // A Caps Lock press comes either as a raw flags change or as F20's key-down. Both are turned
  // into kCapsLock, so one binding matches either form, and a flags change of another key asks for
  // no pie.
  if (flagsChange) {
    if (key != key::kCapsLock) return std::nullopt;
    k = Shortcut::kCapsLock;
  } else if (key == key::kF20) {
    k = Shortcut::kCapsLock;
  }
  const uint64_t mods = flags & kKeyed;

  struct Candidate {
    Shortcut b;
    PieKind kind, shifted;
    bool switcher;
  };
  // The order settles ties, since both loops below return the first match: the switcher, then the
  // rows of kPieActions, then the additional workspace keys.
  std::vector<Candidate> candidates;
  if (config_.windowSwitcher)
    candidates.push_back(
        {*config_.windowSwitcher, PieKind::window(false), PieKind::window(true), true});
  for (const PieActionRow& row : kPieActions)
    if (auto it = config_.bindings.find(row.action); it != config_.bindings.end())
      candidates.push_back({it->second, row.kind, row.shifted, false});
  for (const Shortcut& s : config_.moreWorkspaceKeys)
    candidates.push_back({s, PieKind::workspace(), PieKind::workspace(), false});

  // Exact matches are tried on the whole list before any added Shift. With one pie on Cmd+K and
  // another on Cmd+Shift+K, pressing Cmd+Shift+K must open the second, not the first one's shifted
  // kind. Shift is left out of the stored modifier, so letting go of Shift alone never counts as
  // letting go of the shortcut.
  for (const Candidate& c : candidates)
    if (c.b.key == k && c.b.mods == mods)
      return Requested{c.kind, mods & (kCtrl | kOpt | kCmd), c.switcher, (mods & kShift) != 0};
  // The user added Shift to a shortcut without it.
  for (const Candidate& c : candidates)
    if (c.b.key == k && !(c.b.mods & kShift) && (c.b.mods | kShift) == mods)
      return Requested{c.shifted, c.b.mods, c.switcher, !(c.shifted == c.kind)};
  return std::nullopt;
}

// ---- Opening and ending ----

void HotkeyManager::begin(const Requested& r, ReleaseKey release) {
  // A hold started by raw Caps Lock is never treated as a switcher, whatever the binding says, so
  // its pie also gets no drawing delay.
  const bool switcher = release.kind == Kind::rawCaps ? false : r.switcher;
  // The session is recorded at once, while the pie opens later on the main queue. Events that
  // arrive in between already find the session.
  hold_.session = Session{
      release, r.modifier, r.kind, switcher, Date::fromWall(plat::clock().wall()), false, false};
  main([this, kind = r.kind, switcher, shiftIsKey = r.shiftIsKey] {
    double drawAfter = switcher ? SettingsManager::shared().windowPieDelay() : 0;
    pie().begin(kind, drawAfter, std::nullopt, false, std::nullopt, switcher, shiftIsKey);
  });
}

// Returns true only if the ended session was opened by raw Caps Lock. The caller then has to
// restore the lock state, unless it does so anyway. Without a session nothing happens and the
// result is false. It changes hold_, so code outside the tap callback takes lock_ first, as
// stayOpenDecision does.
bool HotkeyManager::endSession() {
  const std::optional<Ended> ended = hotkeys::endSession(hold_);
  if (!ended) return false;
  holdWhileOpen();
  plat::logf(kLog, plat::Level::Info, "session ended (sticky %{public}d)", ended->sticky);
  return ended->rawCaps;
}

// Both steps share one task, so the lock is restored after the pie call and no other main queue
// task comes between them.
void HotkeyManager::postPie(plat::Task call, bool restoreCaps) {
  main([call = std::move(call), restoreCaps] {
    call();
    if (restoreCaps) restoreCapsLock();
  });
}

void HotkeyManager::postLetGo(plat::Task call, bool restoreCaps) {
  // Announced right away on the calling thread and answered by letGoReached in the task. The two
  // must stay paired, one for one, and letGoReached comes before the call that acts on the
  // release.
  pie_->queueLetGo();
  main([this, call = std::move(call), restoreCaps] {
    pie().letGoReached();
    call();
    if (restoreCaps) restoreCapsLock();
  });
}

// Measured from the session's start, and 0 without a session. Callers must therefore read it
// before they end or reset the session.
double HotkeyManager::heldSeconds() const {
  return hold_.session ? plat::clock().wall() - hold_.session->start.wall() : 0;
}

// ---- The hold's end ----

bool HotkeyManager::stayOpen(bool shift, bool ctrl, bool opt, std::optional<Point> at) {
  // False means a tap: the caller has to end the session and release the pie itself. True means
  // only that the caller is done, because the queued stayOpenDecision may still close the pie.
  const double held = heldSeconds();
  if (endHold(hold_, held) == HoldEnd::tapped) {
    plat::logf(kLog, plat::Level::Default, "key let go after %{public}.2fs: Cmd+` tap", held);
    return false;
  }
  holdOver(held, false, shift, ctrl, opt, at);
  return true;
}

void HotkeyManager::letGo(double held, bool byModifiers, bool shift, bool ctrl, bool opt,
                          std::optional<Point> at) {
  // Needs an open session, as nothing checks for one here. Marking it sticky now, before the
  // queued decision, keeps later events from treating the key as still held.
  hold_.session->sticky = true;
  holdOver(held, byModifiers, shift, ctrl, opt, at);
}

void HotkeyManager::holdOver(double held, bool byModifiers, bool shift, bool ctrl, bool opt,
                             std::optional<Point> at) {
  // During a drag no decision is queued, so neither time nor travel can close the pie and the
  // session remains.
  if (pointer_.dragging) {
    plat::logf(kLog, plat::Level::Default, "key let go after %{public}.2fs: mouse down, stays open",
               held);
    return;
  }
  // No restore is asked for here, since stayOpenDecision restores Caps Lock itself if it ends a
  // raw Caps Lock session.
  postLetGo([this, byModifiers, held, shift, ctrl, opt,
             at] { stayOpenDecision(byModifiers, held, shift, ctrl, opt, at); },
            false);
}

void HotkeyManager::stayOpenDecision(bool byModifiers, double held, bool shift, bool ctrl, bool opt,
                                     std::optional<Point> at) {
  HotkeyPie& pie = this->pie();
  if (byModifiers) pie.drawNow();
  const ScreenPoint where = letGoPoint(at);
  const double travel = pie.travel(where);
  // A page arrow takes precedence over picking and closing: the page turns and the session is left
  // as it is.
  if (pie.flipIfOnArrow(true, false, where)) {
    plat::logf(kLog, plat::Level::Default,
               "key let go on a page arrow after %{public}.2fs: stays open", held);
    return;
  }
  char moved[48];
  std::snprintf(moved, sizeof moved, "moved=%.0fpt", travel);
  constexpr const char* kLine = "key let go: %{public}@ after %{public}.2fs -> %{public}@";
  if (pie.keyReleasePicks(where)) {
    plat::logf(kLog, plat::Level::Default, kLine, moved, held, "picks");
  } else {
    // Reached only if the release picks nothing. The travel limit grows with the menu scale: at
    // 1.5 it is 30 pt, so 25 pt after 0.2 s stays open, while 30 pt, or 0.3 s without any
    // movement, closes.
    const bool closes = travel >= 20 * SettingsManager::shared().pieMenuScale() || held >= 0.3;
    plat::logf(kLog, plat::Level::Default, kLine, moved, held, closes ? "closes" : "stays open");
    if (!closes) return;
  }
  bool caps = false;
  {
    // The lock covers only the end of the session and is free again before the pie is released. An
    // event may have ended the session since this task was queued, hence the test.
    plat::LockGuard guard(lock_);
    if (hold_.session) caps = endSession();
  }
  pie.release(shift, ctrl, opt, true, where);
  if (caps) restoreCapsLock();
}

ScreenPoint HotkeyManager::letGoPoint(std::optional<Point> at) {
  // With an event location the release counts where it happened, even if the pointer has moved on
  // before the main queue gets here. Without one, as in the scripted session, the current pointer
  // position is used.
  if (!at) return plat::screens().mouseLocation();
  std::vector<plat::ScreenInfo> screens = plat::screens().screens();
  return toScreen(*at, screens.empty() ? 0 : screens.front().frame.height());
}

HotkeyManager::Verdict HotkeyManager::keyUp(Event& ev, plat::TapEvent& e) {
  // Read before hotkeys::keyUp is handed hold_, because the duration depends on the session still
  // being there.
  const double held = heldSeconds();
  const KeyUp up = hotkeys::keyUp(hold_, ev.key, ev.mods, held);
  switch (up.kind) {
    case KeyUp::Kind::pass:
      return Verdict::pass;
    case KeyUp::Kind::passAsF18:
      // The event itself is rewritten, so the applications receive the key-up as F18.
      e.key = key::kF18;
      return Verdict::pass;
    case KeyUp::Kind::owed:
      plat::logf(kLog, plat::Level::Default, "swallowed key-up %{public}lld", ev.key);
      return Verdict::swallow;
    case KeyUp::Kind::holdOver:
      holdOver(held, false, up.shift, up.ctrl, up.opt, ev.location);
      return Verdict::swallow;
    case KeyUp::Kind::released:
      plat::logf(kLog, plat::Level::Default, "key let go after %{public}.2fs: Cmd+` tap", held);
      plat::logf(kLog, plat::Level::Default, "release: key-up %{public}lld", ev.key);
      postLetGo(
          [this, up, at = ev.location] {
            pie().release(up.shift, up.ctrl, up.opt, true, letGoPoint(at));
          },
          false);
      return Verdict::swallow;
  }
  return Verdict::pass;
}

HotkeyManager::Verdict HotkeyManager::flagsChanged(Event& ev) {
  // Done for any flags change without Cmd, before the branches below can return. Clearing
  // cmdTabbing first makes one Cmd+Tab run report its choice once.
  if (!ev.cmd()) {
    hold_.heldTab = false;
    if (hold_.cmdTabbing) {
      hold_.cmdTabbing = false;
      main([] { WindowTracker::shared().noteSwitcherChoice(); });
    }
  }
  if (ev.key == key::kCapsLock) return rawCapsLock(ev);
  if (modifiersChanged(ev)) return Verdict::pass;
  if (std::optional<Verdict> v = commandLetGo(ev)) return *v;
  // Raw Caps Lock has no key-up and the window switcher lives on its modifier, so here losing any
  // opening modifier ends the hold. Opened with Ctrl+Opt, letting go of Opt leaves Ctrl, which
  // differs from Ctrl+Opt. A session opened without modifiers never ends this way.
  if (hold_.session && !hold_.session->sticky &&
      (hold_.session->release.kind == Kind::rawCaps ||
       (hold_.session->kind.isWindow() && hold_.session->switcher)) &&
      (ev.mods & hold_.session->modifier) != hold_.session->modifier) {
    // Option counts as an extra choice only if it was not part of the shortcut that opened the
    // pie.
    const bool opt = ev.opt() && !(hold_.session->modifier & kOpt);
    if (stayOpen(ev.shift(), ev.ctrl(), opt, ev.location)) return Verdict::pass;
    const bool caps = endSession();
    plat::logf(kLog, plat::Level::Default, "release: modifier let go (flags %{public}llx)",
               ev.flags);
    postLetGo([this, shift = ev.shift(), ctrl = ev.ctrl(), opt,
               at = ev.location] { pie().release(shift, ctrl, opt, true, letGoPoint(at)); },
              caps);
    return Verdict::pass;
  }
  if (hold_.session)
    main([this, shift = ev.shift(), ctrl = ev.ctrl(), opt = ev.opt()] {
      pie().modifiersChanged(shift, ctrl, opt);
    });
  return Verdict::pass;
}

HotkeyManager::Verdict HotkeyManager::rawCapsLock(Event& ev) {
  if (ev.held) hold_.modsUsed = true;
  if (hold_.session && hold_.session->release.kind == Kind::modifiers)
    modifierSessionInterrupted("Caps Lock");
  const std::optional<Requested> r = requestedPie(key::kCapsLock, ev.flags, true);
  // An open sticky pie of another kind is replaced in one press. The restore is queued whatever
  // opened the old session, so endSession's result is not needed.
  if (hold_.session && hold_.session->sticky && r && !samePie(r->kind, hold_.session->kind)) {
    endSession();
    main(restoreCapsLock);
    begin(*r, ReleaseKey::rawCaps());
    return Verdict::swallow;
  }
  if (hold_.session && hold_.session->release.kind != Kind::rawCaps && hold_.session->sticky &&
      hold_.session->kind == PieKind::workspace() && r && r->kind == PieKind::workspace()) {
    endSession();
    plat::logf(kLog, plat::Level::Default,
               "another workspace pie key (raw Caps Lock) pressed: close");
    postPie([this] { pie().cancel(); }, true);
    return Verdict::swallow;
  }
  // Raw Caps Lock reports no release, so the next change has to stand for it: it closes a sticky
  // pie and otherwise counts as letting go.
  if (hold_.session && hold_.session->release.kind == Kind::rawCaps) {
    if (hold_.session->sticky) {
      endSession();
      postPie([this] { pie().cancel(); }, true);
      return Verdict::swallow;
    }
    const bool opt = ev.opt() && !(hold_.session->modifier & kOpt);
    if (stayOpen(ev.shift(), ev.ctrl(), opt, ev.location)) {
      main(restoreCapsLock);
      return Verdict::swallow;
    }
    hold_.session.reset();
    postLetGo([this, shift = ev.shift(), ctrl = ev.ctrl(), opt,
               at = ev.location] { pie().release(shift, ctrl, opt, true, letGoPoint(at)); },
              true);
    return Verdict::swallow;
  }
  if (!hold_.session) {
    if (r) {
      begin(*r, ReleaseKey::rawCaps());
      return Verdict::swallow;
    }
    noteOffKey(key::kCapsLock, ev.flags, true);
  }
  return Verdict::pass;
}

// ---- The scripted session ----

void HotkeyManager::scriptedLetGo() {
  // Runs outside the tap callback and so takes the lock itself. Only a hold that waits for the
  // Caps Lock key and is not yet sticky is let go; otherwise nothing happens.
  plat::LockGuard guard(lock_);
  if (!hold_.session || hold_.session->sticky || !hold_.session->release.isKey(Shortcut::kCapsLock))
    return;
  plat::logf(kLog, plat::Level::Info, "scripted pie: key let go");
  letGo(heldSeconds(), false, false, false, false, std::nullopt);
}

void HotkeyManager::scriptedClose() {
  bool caps = false;
  {
    plat::LockGuard guard(lock_);
    if (hold_.session) {
      const Session ended = *hold_.session;
      hold_.session.reset();
      // A session that is not sticky means its key is still down, so the key-up to come is marked
      // to be swallowed. For a sticky one the key is already up.
      if (!ended.sticky && ended.release.kind == Kind::key &&
          ended.release.code != Shortcut::kCapsLock)
        hold_.swallowKeyUps.insert(ended.release.code);
      caps = ended.release.kind == Kind::rawCaps;
      holdWhileOpen();
    }
  }
  pie().cancel();
  if (caps) restoreCapsLock();
}

// ---- Keys that open nothing ----

void HotkeyManager::noteOffKey(int64_t key, uint64_t flags, bool flagsChange) const {
  // With a binding for every action none can be off, which spares the search on each key. The
  // function only logs and leaves the event alone.
  if (config_.bindings.size() == kAllHotkeyActions.size()) return;
  const int64_t k = flagsChange || key == key::kF20 ? Shortcut::kCapsLock : key;
  const uint64_t mods = flags & kKeyed;
  for (HotkeyAction a : kAllHotkeyActions) {
    if (isPie(a) && a != HotkeyAction::workspacePie) continue;
    if (config_.bindings.count(a)) continue;
    std::optional<Shortcut> def = Shortcut::builtInDefault(a);
    if (!def || def->mods != mods) continue;
    // The numbered workspace action answers to any digit key, so its default's own key is not
    // compared.
    const bool match =
        a == HotkeyAction::workspaceNumber ? Shortcut::digitKeys().count(k) > 0 : def->key == k;
    if (match) plat::logf(kLog, plat::Level::Default, "key passes: %{public}@ is off", rawValue(a));
  }
}

}  // namespace vemble
