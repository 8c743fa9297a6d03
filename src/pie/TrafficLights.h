#pragma once

namespace vemble {

// Pictures of the window buttons (close, minimise, zoom) for the panels that draw them.
//
// There is nothing to capture on Linux, so the capture fails once and the panels draw their own
// orbs instead; the pictures' users come with the pie menu's subsystem.
//
// Main thread only.
class TrafficLights {
 public:
  TrafficLights() = delete;

  // Prepares the pictures; nothing when they were prepared, failed before or are pending.
  static void prepare();
  // The capture failed (for now, after the first prepare()).
  static bool failed();
};

}  // namespace vemble
