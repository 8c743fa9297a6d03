#pragma once

#include "base/Geometry.h"
#include "base/Uuid.h"

namespace vemble {

// The card that renames and recolours a workspace. For now it only names the request in the log:
// the card itself comes with its own panel.
class RenameField {
 public:
  static RenameField& shared();
  // Shows the card for the workspace near a screen point; nothing for a workspace that is gone.
  void show(const Uuid& workspace, ScreenPoint at);
};

}  // namespace vemble
