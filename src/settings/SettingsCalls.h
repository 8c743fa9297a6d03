#pragma once

#include "store/Upcall.h"

namespace vemble {

// What the settings window asks of the subsystems above it.
struct SettingsCalls {
  // Starts the tour at its first step, as a full tour.
  static inline Upcall<void()> replayTour;
  // Erases everything and relaunches, as the status menu's reset does.
  static inline Upcall<void()> reset;
};

}  // namespace vemble
