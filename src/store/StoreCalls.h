#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "input/core/PieKeyMap.h"
#include "store/HotkeyConfig.h"
#include "store/Shortcut.h"
#include "store/Upcall.h"

namespace vemble {

// What the settings store tells the subsystems above it when a setting they keep a copy of
// changes. The hotkey manager takes its copy under its lock and does nothing else there.
struct StoreCalls {
  // The hotkey manager's copy of the key settings, pushed whole.
  static inline Upcall<void(const hotkeys::Config&)> hotkeyConfig;
  // The keys the hotkey manager holds grabbed, read under its lock.
  static inline Upcall<std::set<std::pair<int64_t, uint64_t>>()> hotkeyTakenKeys;
  static inline Upcall<void()> refreshSolo;
  static inline Upcall<void()> perDisplaySwitchingChanged;
};

}  // namespace vemble
