// Key-downs: the common part, with no pie open (launch keys, pie shortcuts, hyper digits, direct
// workspace hotkeys) and with a pie open (Esc, the pie's keys, stepping, Comma, another pie's key,
// second presses, other tools' shortcuts); the main-queue ends of a click or key on the pie.

#include <string>

#include "input/HotkeyInternals.h"
#include "input/HotkeyPie.h"
#include "input/InputCalls.h"
#include "platform/Platform.h"
#include "tracking/WindowTracker.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

using namespace hotkeys;
using Kind = HotkeyManager::ReleaseKey::Kind;

namespace {

// The workspace at position `digit` (from 1) in list order, with focus.
void switchToNumber(int digit) {
  // Runs on the main queue after the digit was checked against `desk_.workspaceCount`, so the list
  // may have changed meanwhile and the range is tested again. Digit 3 picks index 2.
  WorkspaceManager& wm = WorkspaceManager::shared();
  const auto& list = wm.workspaces();
  if (digit <= 0 || static_cast<size_t>(digit) > list.size()) return;
  wm.switchToWorkspace(list[static_cast<size_t>(digit) - 1].id, true, std::nullopt);
}

}  // namespace

HotkeyManager::Verdict HotkeyManager::keyDown(Event& ev, plat::TapEvent& e) {
  // The globe key does not count as a typed key: it neither marks the modifiers as used nor
  // interrupts a modifier-only shortcut.
  if (ev.key != key::kGlobe) {
    if (ev.held) hold_.modsUsed = true;
    if (hold_.session && hold_.session->release.kind == Kind::modifiers)
      modifierSessionInterrupted("a key");
  }
  if (std::optional<Verdict> v = cmdTabWithPie(ev)) return *v;
  // A key whose press was swallowed stays swallowed while it repeats, whatever has happened to the
  // session since. Otherwise holding the key that closed a pie would type into the application.
  if (ev.autorepeat && hold_.swallowKeyUps.count(ev.key)) return Verdict::swallow;
  if (ev.key == key::kEsc) hold_.cmdTabbing = false;
  // The session is tested only now because `cmdTabWithPie` may just have ended it.
  return hold_.session ? keyDownOpenPie(ev) : keyDownNoPie(ev, e);
}

// The first match wins: Cmd+Tab, then pie shortcuts, the Caps Lock key, hyper digits and last the
// direct workspace hotkeys.
HotkeyManager::Verdict HotkeyManager::keyDownNoPie(Event& ev, plat::TapEvent& e) {
  if (Shortcut::enterKeys().count(ev.key) && !ev.autorepeat)
    main([] { WindowTracker::shared().noteLaunchKey(); });
  if (std::optional<Verdict> v = cmdTabNoPie(ev)) return *v;
  if (std::optional<Requested> r = requestedPie(ev.key, ev.flags, false)) {
    // A repeat can arrive here when the pie has closed with its key still down; it is swallowed
    // but must not open the pie again.
    if (!ev.autorepeat) begin(*r, ReleaseKey::key(ev.key));
    return Verdict::swallow;
  }
  if (!ev.autorepeat) noteOffKey(ev.key, ev.flags, false);
  if (ev.key == key::kF20) {
    if (!ev.autorepeat && !ev.cmd()) hold_.capsHeld = true;
    return Verdict::pass;
  }
  // Hyper digits: Caps Lock (as F20) held with a digit goes to that workspace, and the application
  // gets F18 in place of the digit.
  if (config_.hyperNumbers && hold_.capsHeld && (ev.mods == 0 || ev.mods == kKeyed)) {
    const auto& digits = Shortcut::digitKeys();
    // With three workspaces, digit 4 is not taken and stays an ordinary key unless a workspace
    // hotkey claims it.
    if (auto d = digits.find(ev.key); d != digits.end() && d->second <= desk_.workspaceCount) {
      // Repeats do not switch again, but they are still rewritten below, so the application never
      // sees the digit itself.
      if (!ev.autorepeat) main([digit = d->second] { switchToNumber(digit); });
      hold_.capsDigits.insert(ev.key);
      e.key = key::kF18;
      return Verdict::pass;
    }
  }
  return workspaceHotkey(ev.key, ev.flags, ev.autorepeat) ? Verdict::swallow : Verdict::pass;
}

// `openPieKey` classifies the key and this method carries out the answer. Where the key surely
// closes the pie, the session ends here, before the pie's part is posted; where only the pie can
// decide, as for `selectPaged` and `likeX`, the ending is left to the main queue.
HotkeyManager::Verdict HotkeyManager::keyDownOpenPie(Event& ev) {
  const bool requested = requestedPie(ev.key, ev.flags, false).has_value();
  const OpenPieKey k =
      openPieKey(hold_, config_.pieKeys, ev.key, ev.mods, ev.autorepeat, pointer_.paged, requested);
  using Kind = OpenPieKey::Kind;
  switch (k.kind) {
    case Kind::cancel:
      postPie([this] { pie().cancel(); }, endSession());
      return Verdict::swallow;
    case Kind::plainReturn:
      postPie([this] { pie().keyPressed(std::nullopt); }, endSession());
      return Verdict::swallow;
    case Kind::select:
      postPie([this] { pie().key(PieKey::select); }, endSession());
      return Verdict::swallow;
    case Kind::selectPaged:
      main([this] {
        // No value means a page arrow was hit: the page has turned and nothing may be picked.
        // Otherwise the value tells whether Caps Lock has to be restored after the pick.
        std::optional<bool> caps = endSessionUnlessFlipped(false, true, letGoPoint(std::nullopt));
        if (!caps) return;
        pie().key(PieKey::select);
        if (*caps) restoreCapsLock();
      });
      return Verdict::swallow;
    case Kind::endingCommand:
      postPie([this, command = k.command] { pie().keyPressed(command); }, endSession());
      return Verdict::swallow;
    case Kind::likeX:
      main([this, command = k.command] { actLikeX(command); });
      return Verdict::swallow;
    case Kind::openApps:
      main([this] { pie().openApps(); });
      return Verdict::swallow;
    case Kind::pieKey:
      main([this, k] {
        if (k.drawFirst) pie().drawNow();
        pie().key(k.pieKey);
      });
      return Verdict::swallow;
    case Kind::swallow:
      return Verdict::swallow;
    case Kind::comma:
      return commaStep();
    case Kind::shortcuts:
      return pieShortcutsWhileOpen(ev);
  }
  return Verdict::swallow;
}

HotkeyManager::Verdict HotkeyManager::pieShortcutsWhileOpen(Event& ev) {
  const std::optional<Requested> r = requestedPie(ev.key, ev.flags, false);
  // No cancel is posted for the old pie, since `HotkeyPie::begin` closes an open one itself.
  if (!ev.autorepeat && r && !samePie(r->kind, hold_.session->kind)) {
    const bool caps = endSession();
    plat::logf(kLog, plat::Level::Default, "hotkey for another pie: switch");
    begin(*r, ReleaseKey::key(ev.key));
    if (caps) main(restoreCapsLock);
    return Verdict::swallow;
  }
  // `s` refers into `hold_.session`, so it must not be read after `endSession`; the branch below
  // that ends the session returns without touching it.
  const Session& s = *hold_.session;
  const bool secondPress = s.release.isKey(ev.key);
  // The workspace pie can have several shortcuts. Once it is sticky, another of them closes it
  // just as the one that opened it would.
  const bool otherWorkspaceKey =
      !secondPress && s.sticky && s.kind == PieKind::workspace() && r && r->kind == s.kind;
  // While the opening key is still held, or merely repeating, it must not count as the second
  // press that closes.
  if (secondPress && (ev.autorepeat || !s.sticky)) return Verdict::swallow;
  if ((secondPress || otherWorkspaceKey) && !ev.autorepeat) {
    const bool caps = endSession();
    hold_.swallowKeyUps.insert(ev.key);
    plat::logf(kLog, plat::Level::Default, "hotkey pressed again: close");
    postPie([this] { pie().cancel(); }, caps);
    return Verdict::swallow;
  }
  // What remains here is a window shortcut that `samePie` matches to the open pie, or an
  // auto-repeat of one; it is swallowed without effect.
  if (!otherWorkspaceKey && r && r->kind.isWindow()) {
    hold_.swallowKeyUps.insert(ev.key);
    return Verdict::swallow;
  }
  if (workspaceHotkey(ev.key, ev.flags, ev.autorepeat)) return Verdict::swallow;
  // Modifiers beyond the pie's own mark a foreign shortcut. For a pie opened with Opt, Opt+Cmd+K
  // leaves Cmd and passes, and so does Opt+Shift+K; Opt+K leaves nothing and is swallowed, as is K
  // with Shift alone.
  const uint64_t extra = ev.mods & ~s.modifier;
  if ((extra & (kCtrl | kOpt | kCmd)) || (extra == kShift && (ev.mods & (kCtrl | kOpt | kCmd)))) {
    plat::logf(kLog, plat::Level::Default,
               "key %{public}lld passes with the pie open (another tool's shortcut)", ev.key);
    return Verdict::pass;
  }
  hold_.swallowKeyUps.insert(ev.key);
  return Verdict::swallow;
}

HotkeyManager::Verdict HotkeyManager::commaStep() {
  // The kind is copied first because the session that holds it ends on the next line.
  const PieKind kind = hold_.session->kind;
  const bool caps = endSession();
  hold_.swallowKeyUps.insert(key::kComma);
  main([this, kind, caps] {
    HotkeyPie& pie = this->pie();
    // The pie may have closed before this block runs, and then no settings open; Caps Lock is
    // restored either way.
    if (pie.hasPie()) {
      pie.finish(true, false, false);
      InputCalls::showPieSettings(kind);
    }
    if (caps) restoreCapsLock();
  });
  return Verdict::swallow;
}

// ---- Direct workspace hotkeys ----

bool HotkeyManager::workspaceHotkey(int64_t key, uint64_t flags, bool autorepeat) {
  const uint64_t mods = flags & kKeyed;
  std::optional<int> digit;
  int step = 0;
  // Only the modifiers of the `workspaceNumber` binding count; the digit comes from the key
  // pressed. Bound to Ctrl with three workspaces, Ctrl+3 gives 3, while Ctrl+5 falls through to
  // the previous and next bindings.
  if (auto b = config_.bindings.find(HotkeyAction::workspaceNumber);
      b != config_.bindings.end() && b->second.mods == mods) {
    const auto& digits = Shortcut::digitKeys();
    if (auto d = digits.find(key); d != digits.end() && d->second <= desk_.workspaceCount)
      digit = d->second;
  }
  if (!digit) {
    auto bound = [&](HotkeyAction a) VEMBLE_REQUIRES(lock_) {
      auto b = config_.bindings.find(a);
      return b != config_.bindings.end() && b->second.key == key && b->second.mods == mods;
    };
    if (bound(HotkeyAction::previousWorkspace))
      step = -1;
    else if (bound(HotkeyAction::nextWorkspace))
      step = 1;
    else
      return false;
  }
  // A repeat still counts as handled, so it is swallowed, but holding the key moves only one step.
  if (!autorepeat) {
    if (digit)
      main([d = *digit] { switchToNumber(d); });
    else
      main([step] { WorkspaceManager::shared().switchRelative(step); });
  }
  hold_.swallowKeyUps.insert(key);
  return true;
}

// ---- The main-queue ends of a click or key ----

std::optional<bool> HotkeyManager::endSessionUnlessKept(bool shift, bool ctrl, bool opt,
                                                        ScreenPoint at) {
  bool held;
  {
    // The lock covers just the reading of the session. The pie is asked without it, because the
    // pie may call `setPaged`, which takes the same lock.
    plat::LockGuard guard(lock_);
    held = hold_.session && !hold_.session->sticky;
    // Opt held as part of the shortcut is not meant for the click, so it is removed; once the pie
    // is sticky, Opt counts again.
    if (held && (hold_.session->modifier & kOpt)) opt = false;
  }
  if (pie().pressKeptBadge(shift, ctrl, opt, held, at)) {
    plat::logf(kLog, plat::Level::Default,
               "hover button (or the workspace pie's +) pressed: session kept");
    return std::nullopt;
  }
  return endSessionUnlessFlipped(false, false, at);
}

std::optional<bool> HotkeyManager::endSessionUnlessFlipped(bool byKey, bool hovered,
                                                           ScreenPoint at) {
  // The question also turns the page, so it may be asked only once for each click or key.
  const bool flipped = pie().flipIfOnArrow(byKey, hovered, at);
  {
    plat::LockGuard guard(lock_);
    // A session that is already gone gives false, not an empty value, so the caller still carries
    // on with its pick.
    if (!flipped)
      return hold_.session ? std::optional<bool>(endSession()) : std::optional<bool>(false);
    // Its ⌘ release must not pick after the flip.
    if (hold_.session && hold_.session->release.kind == Kind::cmdTab) hold_.session->sticky = true;
  }
  plat::logf(kLog, plat::Level::Default, "page arrow: flipped, session kept");
  return std::nullopt;
}

void HotkeyManager::actLikeX(PieCommand command) {
  bool held;
  {
    plat::LockGuard guard(lock_);
    held = hold_.session && !hold_.session->sticky;
  }
  // The pie gets the first chance to act on the key and stay open. Only if it declines does the
  // session end and the command run as a closing one.
  if (pie().pressKeptKey(command, held)) {
    plat::logf(kLog, plat::Level::Default, "action key %{public}@ acted like its X: session kept",
               rawValue(command));
    return;
  }
  bool caps = false;
  {
    plat::LockGuard guard(lock_);
    // The lock was free during the call to the pie, so the session may have ended meanwhile and is
    // tested again.
    if (hold_.session) caps = endSession();
  }
  pie().keyPressed(command);
  if (caps) restoreCapsLock();
}

}  // namespace vemble
