#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "base/Date.h"
#include "input/core/PieKind.h"

namespace vemble::hotkeys {

// What ends a hold-to-use pie session.
struct ReleaseKey {
  enum class Kind { key, rawCaps, modifiers, cmdTab };
  Kind kind = Kind::key;
  int64_t code = 0;  // key: −1 for Caps Lock and the scripted pie, 90 for a Caps Lock alias

  static ReleaseKey key(int64_t code) { return {Kind::key, code}; }
  static ReleaseKey rawCaps() { return {Kind::rawCaps, 0}; }
  static ReleaseKey modifiers() { return {Kind::modifiers, 0}; }
  static ReleaseKey cmdTab() { return {Kind::cmdTab, 0}; }
  bool isKey(int64_t c) const { return kind == Kind::key && code == c; }
  friend bool operator==(const ReleaseKey&, const ReleaseKey&) = default;
};

// The open hold-to-use pie.
struct Session {
  ReleaseKey release;
  uint64_t modifier = 0;  // event flags that must stay held
  PieKind kind;
  bool switcher = false;  // opened by the next-window key as a window switcher
  Date start;             // wall clock: hold times are measured from it
  bool sticky = false;    // the hold is over; the pie stays open until a click, key or press
  bool rearmed = false;   // sticky modifier-only session: the modifiers were pressed again
};

// How Caps Lock arrives, from the Caps Lock check's report.
struct CapsSettings {
  std::set<int64_t> aliases;    // key codes another tool sends for Caps Lock
  bool escapeIsCaps = false;    // Esc with modifiers may be Caps Lock
  uint64_t karabinerHyper = 0;  // the modifiers a remapping tool's hyper key adds; 0: none
  bool physicalCaps = false;    // the keyboard's own Caps Lock is read from the device
};

// A recent step of the growing modifiers (hyper-key detection).
struct Climb {
  double t = 0;       // system uptime
  uint64_t held = 0;  // modifier flags
};

// The keys as the tap has seen them: the open hold session and everything held or owed.
struct HoldState {
  std::optional<Session> session;
  std::set<int64_t> swallowKeyUps;  // key codes whose next key-up is swallowed
  bool cmdTabbing = false;          // ⌘Tab went to the system's switcher; ⌘ still held
  bool heldTab = false;             // ⌘Tab held back in a one-app workspace
  bool capsHeld = false;            // Caps Lock as key 90, bound to no pie, held without ⌘
  std::set<int64_t> capsDigits;     // digits whose key-down went on as F18
  bool fnDown = false;
  uint64_t heldMods = 0;   // ⇧⌃⌥⌘, plus fn while fnDown
  bool modsUsed = false;   // a key, Caps Lock or click came while modifiers were held
  bool escAsCaps = false;  // the Esc down now was read as Caps Lock
  std::vector<Climb> climb;
  bool hyperCaps = false;
  uint64_t hyperMask = 0;  // bits a hyper key adds, removed from every event's flags
  uint64_t hyperBase = 0;
  double hyperUpAt = 0;              // system uptime when a hyper key was let go; 0: none
  std::map<uint32_t, int> physDown;  // HID usage → keyboards on which it is down
  bool physSession = false;          // the open session came from the keyboard's own Caps Lock

  // Everything held or owed is dropped (hotkeys turned off).
  void drop() {
    session.reset();
    swallowKeyUps.clear();
    cmdTabbing = heldTab = capsHeld = false;
    capsDigits.clear();
    heldMods = 0;
    modsUsed = false;
  }
};

}  // namespace vemble::hotkeys
