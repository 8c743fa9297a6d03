#pragma once

#include <string>

#include "input/core/PieKind.h"
#include "pie/core/PieModel.h"
#include "store/Upcall.h"
#include "workspaces/Workspace.h"

namespace vemble {

// What the pie menu asks of the subsystems above it: the pies' contents and actions, and the tour.
struct PieCalls {
  // The content of a pie of that kind, built now.
  static inline Upcall<PieContent(PieKind)> build;
  // Raises the next (or previous) window of the front application in the current workspace.
  static inline Upcall<void(bool)> cycleWindows;
  // Launches the workspace's rule applications that are not running; false when there was none.
  static inline Upcall<bool(const Workspace&)> openApps;
  // Closes an open rename card, keeping what was typed; a pie is about to begin.
  static inline Upcall<void()> finishRename;
  // Records a first-run milestone unless the tour is running.
  static inline Upcall<void(const std::string&)> firstRunMilestone;
};

}  // namespace vemble
