#pragma once

namespace vemble {

// The look shared by the program's overlay panels.
//
// For now this is the part the launch needs: mirroring the glass tint into the program's own
// defaults. The panels' look comes with the pie menu's subsystem.
//
// Main thread only.
class OverlayLook {
 public:
  OverlayLook() = delete;

  // The glass setting: "overlayGlass" (0.5 when absent) where the system has glass, else 0.
  static double glass();
  // Writes the tint the glass setting asks for under "NSGlassTintAmount" in the program's own
  // domain, or removes it (glass at most 0.5); after a change, posts the system's notice.
  static void applyGlassTint();
};

}  // namespace vemble
