/*
 * Turns keyboard events into decisions while a pie is held open or a hyper key has just been let
 * go. An event is normalised first, and the key-up and open-pie steps then work on the key and
 * modifiers that come out. HoldState carries what one event leaves for the next: a key-down taken
 * here puts its code in swallowKeyUps, and the matching key-up is later taken out of that set. The
 * functions change that state in place and return plain values for the caller to act on.
 */
#include "input/core/KeyMachine.h"

namespace vemble::hotkeys {

namespace {
constexpr double kTrailingGuard = 0.3, kTrailingAnyKey = 0.08;
// A quick tap of the window switcher's key picks at once.
constexpr double kSwitcherTap = 0.25;
}  // namespace

TrailingTap trailingTap(HoldState& s, double now, KeyType type, int64_t k) {
  if (s.hyperUpAt <= 0) return {};
  const double dt = now - s.hyperUpAt;
  if (type == KeyType::flagsChanged) {
    // Other modifier changes leave the guard running; a Caps Lock change uses it up, however late
    // it comes.
    if (k != key::kCapsLock) return {};
    s.hyperUpAt = 0;
    return dt < kTrailingGuard ? TrailingTap{true, true} : TrailingTap{};
  }
  if (type == KeyType::keyDown) {
    // With the hyper key let go at 100.0, an A at 100.05 is swallowed, an A at 100.2 passes but
    // keeps the guard on, and an Esc at 100.2 is still swallowed. Clearing hyperUpAt limits this
    // to one tap per release.
    if ((k == key::kEsc && dt < kTrailingGuard) || dt < kTrailingAnyKey) {
      s.hyperUpAt = 0;
      s.swallowKeyUps.insert(k);
      return {true, false};
    }
    if (dt >= kTrailingGuard) s.hyperUpAt = 0;
  }
  return {};
}

Normalised normalise(HoldState& s, const CapsSettings& caps, KeyType type, int64_t k,
                     uint64_t flags, bool postedByOther,
                     const std::function<bool(uint64_t flags)>& capsOpensPie) {
  Normalised n;
  const bool keyEvent = type == KeyType::keyDown || type == KeyType::keyUp;
  if (caps.physicalCaps) {
    // Both early returns leave key, flags and modifiers at zero and do not touch heldMods or
    // fnDown, so the caller must test leaveAlone first.
    if (type == KeyType::flagsChanged && k == key::kCapsLock) {
      n.leaveAlone = true;
      n.restoreCaps = s.physSession;
      return n;
    }
    if (keyEvent && k == key::kF20) {
      n.leaveAlone = true;
      return n;
    }
  }
  n.key = k;
  n.flags = flags & ~s.hyperMask;
  n.mods = n.flags & mods::kKeyed;
  if (postedByOther && keyEvent) {
    if (caps.aliases.count(k)) {
      n.key = key::kF20;
    } else if (k == key::kEsc && caps.escapeIsCaps) {
      if (type == KeyType::keyDown) {
        // A bare Esc stays Esc. The release key is tested before the callback, so repeats of the
        // Esc that holds the pie open keep being read as Caps Lock.
        if (n.mods && ((s.session && s.session->release.isKey(key::kF20)) ||
                       (capsOpensPie && capsOpensPie(n.flags)))) {
          n.key = key::kF20;
          n.escAsCaps = s.escAsCaps = true;
        }
      } else if (s.escAsCaps) {
        s.escAsCaps = false;
        n.key = key::kF20;
      }
    }
  }
  // Follows the fn key's own event alone, because macOS also sets the fn bit on arrow and function
  // keys.
  if (type == KeyType::flagsChanged && n.key == key::kFn) s.fnDown = (n.flags & mods::kFunction);
  n.held = n.mods | (s.fnDown ? mods::kFunction : 0);
  if (type == KeyType::flagsChanged) {
    // Going from ⇧ (0x20000) to ⇧⌥ (0xA0000) leaves the new bit 0x80000, so it grew; letting ⌥ go
    // leaves 0.
    n.grew = (n.held & ~s.heldMods) != 0;
    s.heldMods = n.held;
    if (n.held == 0) s.modsUsed = false;
  }
  return n;
}

std::optional<Ended> endSession(HoldState& s) {
  if (!s.session) return std::nullopt;
  const Session ended = *s.session;
  s.session.reset();
  // A sticky session's hold is already over. Owing a key-up for it would swallow a later,
  // unrelated one.
  if (!ended.sticky && ended.release.kind == ReleaseKey::Kind::key)
    s.swallowKeyUps.insert(ended.release.code);
  return Ended{ended.release.kind == ReleaseKey::Kind::rawCaps, ended.sticky};
}

HoldEnd endHold(HoldState& s, double held) {
  // A session must be open here. A hold of exactly 0.25 s is no longer a tap.
  if (s.session->kind.isWindow() && s.session->switcher && held < kSwitcherTap)
    return HoldEnd::tapped;
  s.session->sticky = true;
  return HoldEnd::over;
}

KeyUp keyUp(HoldState& s, int64_t k, uint64_t m, double held) {
  if (k == key::kF20) s.capsHeld = false;
  if (s.capsDigits.erase(k)) return {KeyUp::Kind::passAsF18};
  if (s.session && !s.session->sticky && s.session->release.isKey(k)) {
    KeyUp up;
    up.shift = m & mods::kShift;
    up.ctrl = m & mods::kControl;
    // An ⌥ that belongs to the session's own hold says nothing about the pick. It is read before
    // the reset below drops the session.
    up.opt = (m & mods::kOption) && !(s.session->modifier & mods::kOption);
    if (endHold(s, held) == HoldEnd::over) {
      up.kind = KeyUp::Kind::holdOver;
    } else {
      s.session.reset();
      up.kind = KeyUp::Kind::released;
    }
    return up;
  }
  if (s.swallowKeyUps.erase(k)) return {KeyUp::Kind::owed};
  return {};
}

OpenPieKey openPieKey(HoldState& s, const PieKeyMap& keys, int64_t k, uint64_t m, bool autorepeat,
                      bool paged, bool requested) {
  using Kind = OpenPieKey::Kind;
  // The caller makes sure a session is open; nothing here checks it.
  const Session& open = *s.session;
  OpenPieKey out;
  if (k == key::kEsc) {
    s.swallowKeyUps.insert(key::kEsc);
    out.kind = Kind::cancel;
    return out;
  }
  uint64_t pieMods = m;
  // While the hold is on, the ⌥ that holds the pie open is not the pie key's.
  if (!open.sticky && (open.modifier & mods::kOption)) pieMods &= ~mods::kOption;
  const bool comma = k == key::kComma && !autorepeat;
  const Kind rest = comma ? Kind::comma : Kind::shortcuts;
  out.drawFirst = open.release.kind == ReleaseKey::Kind::cmdTab;
  // Tested before the key map, so the key that holds the pie open cannot run a command bound to
  // it.
  if (open.release.isKey(k)) {
    out.kind = rest;
    return out;
  }
  if (!requested) {
    if (std::optional<PieKeyMap::Hit> hit =
            keys.hit(k, pieMods, open.modifier & mods::kKeyed, open.kind)) {
      s.swallowKeyUps.insert(k);
      if (hit->kind == PieKeyMap::Hit::Kind::plainReturn) {
        out.kind = Kind::plainReturn;
        return out;
      }
      out.command = hit->command;
      // A held key thus closes one window, not one per repeat. The key-up was already noted above,
      // so swallowing the repeat loses nothing.
      if (autorepeat && (out.command == PieCommand::select || !endsPie(out.command))) {
        out.kind = Kind::swallow;
        return out;
      }
      if (out.command == PieCommand::select) {
        out.kind = paged ? Kind::selectPaged : Kind::select;
      } else if (endsPie(out.command)) {
        out.kind = Kind::endingCommand;
      } else if (actsLikeX(out.command)) {
        out.kind = Kind::likeX;
      } else if (out.command == PieCommand::openApps || out.command == PieCommand::openAppsHere) {
        out.kind = Kind::openApps;
      } else if (std::optional<PieKey> pk = pieKey(out.command)) {
        out.kind = Kind::pieKey;
        out.pieKey = *pk;
      } else {
        out.kind = Kind::swallow;
      }
      return out;
    }
  }
  if ((m & (mods::kControl | mods::kOption)) || requested) {
    out.kind = rest;
    return out;
  }
  std::optional<PieKey> step;
  const bool shift = m & mods::kShift;
  // Shifted arrows fall through to the shortcuts, while ⇧Tab steps back. Repeats are let through,
  // so a held arrow keeps moving.
  if (k == key::kRight && !shift) step = PieKey::next;
  if (k == key::kLeft && !shift) step = PieKey::previous;
  if (k == key::kTab) step = shift ? PieKey::previous : PieKey::next;
  if (step) {
    s.swallowKeyUps.insert(k);
    out.kind = Kind::pieKey;
    out.pieKey = *step;
    return out;
  }
  out.kind = rest;
  return out;
}

}  // namespace vemble::hotkeys
