#pragma once

#include "store/Upcall.h"

namespace vemble {

// What links, feedback and updates ask of the shell.
struct ServiceCalls {
  // Redraws the status menu when there is one.
  static inline Upcall<void()> refreshMenu;
  // Shows the settings window's About page, where a check's status is shown.
  static inline Upcall<void()> showAboutSettings;
};

}  // namespace vemble
