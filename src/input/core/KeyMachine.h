#pragma once

// The key state machine's pure steps: how an event is normalised, what a released hyper key's
// trailing taps are, how a hold ends, what a key-up and a key-down in an open pie do. Plain values
// and the hold state in, decisions out; the hotkey manager applies them under its lock (posting
// pie calls, logging) on the tap thread.

#include <cstdint>
#include <functional>
#include <optional>

#include "input/core/KeyState.h"
#include "input/core/Modifiers.h"
#include "input/core/PieKey.h"
#include "input/core/PieKeyMap.h"

namespace vemble::hotkeys {

namespace key {
inline constexpr int64_t kReturn = 36, kTab = 48, kEsc = 53, kCapsLock = 57, kFn = 63, kF18 = 79,
                         kF20 = 90, kComma = 43, kLeft = 123, kRight = 124, kGlobe = 179;
}

// What the machine tells apart of the tap's events.
enum class KeyType { keyDown, keyUp, flagsChanged, other };

// ---- Trailing taps of a released hyper key ----

struct TrailingTap {
  bool swallow = false;
  bool restoreCaps = false;  // the tool's Caps Lock toggle: the lock state is put back
  friend bool operator==(const TrailingTap&, const TrailingTap&) = default;
};
// A remapping tool that let its hyper key go may send the key's own tap after it (Esc or the
// Caps Lock toggle within 0.3 s, any key within 0.08 s): it was read as Caps Lock already. Only
// for events another process posted. Clears `s.hyperUpAt` once the guard is over; a swallowed
// key-down owes its key-up.
TrailingTap trailingTap(HoldState& s, double now, KeyType type, int64_t key);

// ---- Normalisation ----

struct Normalised {
  // The keyboard's own Caps Lock is read from the device: its event passes as it is, and its
  // lock state is put back when its session is open.
  bool leaveAlone = false;
  bool restoreCaps = false;
  int64_t key = 0;         // Caps Lock used as a key is 90
  uint64_t flags = 0;      // without a hyper key's bits
  uint64_t mods = 0;       // ⇧⌃⌥⌘ of the flags
  uint64_t held = 0;       // mods, plus fn while it is down
  bool grew = false;       // a modifier change added a bit
  bool escAsCaps = false;  // an Esc key-down with modifiers was read as Caps Lock
  friend bool operator==(const Normalised&, const Normalised&) = default;
};
// `capsOpensPie(flags)`: whether Caps Lock with these flags opens a pie or ends the open one.
Normalised normalise(HoldState& s, const CapsSettings& caps, KeyType type, int64_t key,
                     uint64_t flags, bool postedByOther,
                     const std::function<bool(uint64_t flags)>& capsOpensPie);

// ---- Hold sessions ----

// The open session ended: what it was.
struct Ended {
  bool rawCaps = false;  // a raw Caps Lock session (its lock state is put back)
  bool sticky = false;
};
// Ends the open session; a held key's key-up is owed. None when no session is open.
std::optional<Ended> endSession(HoldState& s);

// The hold of the open session is over after `held` seconds: a quick tap of the window switcher
// picks at once (tapped; the session stays for the caller to end), any other hold leaves the pie
// open (over; the session turns sticky) while the pie decides what the release does.
enum class HoldEnd { tapped, over };
HoldEnd endHold(HoldState& s, double held);

struct KeyUp {
  enum class Kind {
    pass,
    passAsF18,  // a hyper digit's key-up goes on as F18's
    owed,       // swallowed: its key-down was
    holdOver,   // swallowed: the held key was let go, the pie stays open for now
    released,   // swallowed: the held key was let go after a tap; the session ended
  };
  Kind kind = Kind::pass;
  bool shift = false, ctrl = false, opt = false;  // acting on the pick (holdOver, released)
  friend bool operator==(const KeyUp&, const KeyUp&) = default;
};
// A key-up, after normalisation; `held` is how long the open session has been held.
KeyUp keyUp(HoldState& s, int64_t key, uint64_t mods, double held);

// ---- Keys with a pie open ----

struct OpenPieKey {
  enum class Kind {
    cancel,         // Esc: the session ends, the pie closes without a pick
    plainReturn,    // the session ends, the pie picks what is selected
    select,         // the session ends, the pie selects
    selectPaged,    // the pie turns the page on an arrow, or selects and the session ends
    endingCommand,  // the session ends, the pie acts on the hovered item
    likeX,          // the pie acts on the hovered item's badge, the session stays
    openApps,
    pieKey,     // a key the pie handles itself (`pieKey`)
    swallow,    // a pie key's repeat
    comma,      // the pie closes and the settings open
    shortcuts,  // another pie's key, a second press, a workspace hotkey or another tool's key
  };
  Kind kind = Kind::shortcuts;
  PieCommand command = PieCommand::select;
  PieKey pieKey = PieKey::select;
  bool drawFirst = false;  // a Cmd+Tab pie is drawn before it takes the key
  friend bool operator==(const OpenPieKey&, const OpenPieKey&) = default;
};
// A key-down with a pie open (a session); `requested` when the key asks for a pie itself.
// Keys the pie takes owe their key-ups.
OpenPieKey openPieKey(HoldState& s, const PieKeyMap& keys, int64_t key, uint64_t mods,
                      bool autorepeat, bool paged, bool requested);

}  // namespace vemble::hotkeys
