#pragma once

#include "store/Upcall.h"

namespace vemble {

// What the window tracker asks of the subsystems above it.
struct TrackerCalls {
  // Whether only one workspace shows windows, written into the hotkey manager under its lock.
  static inline Upcall<void(bool)> hotkeySoloWorkspace;
  // Starts the switch display at the tracker's start.
  static inline Upcall<void()> startSwitchDisplay;
};

}  // namespace vemble
