#pragma once

// What the hotkey manager's files share: the normalised event a decision works on, the modifier
// bits and key codes they name, and the log category.

#include <cstdint>
#include <string_view>

#include "base/Geometry.h"
#include "input/HotkeyManager.h"
#include "input/core/KeyMachine.h"
#include "input/core/Modifiers.h"
#include "platform/EventTaps.h"
#include "platform/Log.h"

namespace vemble {

namespace hotkeys {

inline constexpr std::string_view kLog = "Hotkeys";

inline constexpr uint64_t kShift = mods::kShift, kCtrl = mods::kControl, kOpt = mods::kOption,
                          kCmd = mods::kCommand, kFn = mods::kFunction, kKeyed = mods::kKeyed;
// The lock state's bit in the event flags.
inline constexpr uint64_t kCapsLockFlag = 0x10000;
// What holds the app pie's switcher key (Tab) and its window pie's (`): Super.
inline constexpr uint64_t kSwitcherMod = mods::kSwitcher;

// The machine's pure steps, with the key codes they name.
KeyType keyType(plat::EvType type);

// How far the pointer moves from a press in the pie before the press is a drag.
inline constexpr double kDragThreshold = 4.0;

// Two pies of one kind: the two window pies count as one.
inline bool samePie(PieKind a, PieKind b) {
  return a.kind == b.kind;
}

}  // namespace hotkeys

// One event as the decision sees it, after the normalisation: Caps Lock used as a key is 90,
// a hyper key's bits are gone from the flags.
struct HotkeyManager::Event {
  plat::EvType type = plat::EvType::KeyDown;
  int64_t key = 0;
  uint64_t flags = 0;
  uint64_t mods = 0;  // ⇧⌃⌥⌘ of the flags
  uint64_t held = 0;  // mods, plus fn while it is down
  bool grew = false;  // a modifier change added a bit
  bool autorepeat = false;
  bool postedByOther = false;  // another process posted it
  Point location;

  bool shift() const { return mods & hotkeys::kShift; }
  bool ctrl() const { return mods & hotkeys::kCtrl; }
  bool opt() const { return mods & hotkeys::kOpt; }
  bool cmd() const { return mods & hotkeys::kCmd; }
};

}  // namespace vemble
