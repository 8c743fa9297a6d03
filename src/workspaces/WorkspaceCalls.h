#pragma once

#include <optional>
#include <string>

#include "base/Geometry.h"
#include "base/Ids.h"
#include "store/Upcall.h"

namespace vemble {

// What the workspace manager asks of the subsystems above it.
struct WorkspaceCalls {
  // The number of workspaces, written into the hotkey manager under its lock.
  static inline Upcall<void(int)> hotkeyWorkspaceCount;
  // Records a first-run milestone unless the tour is running.
  static inline Upcall<void(const std::string&)> firstRunMilestone;
  // The switch display's announcement of a window moving to the workspace at an index: the frame
  // it starts from, then the end of the move.
  static inline Upcall<std::optional<Rect>(WindowID, int)> moveStarting;
  static inline Upcall<void(int, const std::optional<Rect>&, bool)> moveDone;
};

}  // namespace vemble
