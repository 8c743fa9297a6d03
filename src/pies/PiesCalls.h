#pragma once

#include "store/Upcall.h"

namespace vemble {

// What the pies' items ask of the subsystems above them: the settings window.
struct PiesCalls {
  // Shows the settings window on the page shown last and brings it to the front.
  static inline Upcall<void()> showSettings;
  // Closes the settings window as its close button does.
  static inline Upcall<void()> closeSettings;
};

}  // namespace vemble
