#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "input/core/PieKeyMap.h"
#include "store/Shortcut.h"
#include "store/Upcall.h"

namespace vemble {

// What the settings store tells the subsystems above it when a setting they keep a copy of
// changes. The hotkey manager's copies are written under its lock and nothing else is done there.
struct StoreCalls {
  static inline Upcall<void(HotkeyAction, const std::optional<Shortcut>&)> hotkeyBinding;
  static inline Upcall<void(const std::vector<Shortcut>&)> hotkeyMoreWorkspaceKeys;
  static inline Upcall<void(const PieKeyMap&)> hotkeyPieKeys;
  static inline Upcall<void(bool)> hotkeyCmdTabPie;
  static inline Upcall<void(const std::optional<Shortcut>&)> hotkeyWindowSwitcher;
  // The keys the hotkey manager holds grabbed, read under its lock.
  static inline Upcall<std::set<std::pair<int64_t, uint64_t>>()> hotkeyTakenKeys;
  static inline Upcall<void()> refreshSolo;
  static inline Upcall<void()> perDisplaySwitchingChanged;
};

}  // namespace vemble
