#pragma once

#include <optional>

#include "base/Ids.h"

namespace vemble {

// Where keyboard focus goes when a workspace has nothing to focus: the desktop, else this program
// itself. [main]
class FocusSink {
 public:
  FocusSink() = default;
  FocusSink(const FocusSink&) = delete;
  FocusSink& operator=(const FocusSink&) = delete;

  static FocusSink& shared();

  // Gives focus to the desktop, unless the file manager is the `except` process or cannot take
  // it; then to this program's own invisible sink window.
  void take(std::optional<Pid> except);
};

}  // namespace vemble
