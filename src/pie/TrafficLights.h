#pragma once

#include <optional>

#include "pie/core/PieModel.h"
#include "platform/Image.h"

namespace vemble {

// Pictures of the window buttons (close, minimise, zoom) for the badge pills, captured once per
// run. The desktop here draws no standard window buttons for another program to copy, so the
// capture finds nothing and fails once; the pills then draw their own orbs.
//
// Main thread only.
class TrafficLights {
 public:
  TrafficLights() = delete;

  enum class Button { close, minimize, zoom };
  struct Orb {
    plat::Image image;
    double hue = 0;  // degrees of hue rotation
  };

  // Starts a capture unless the pictures are there, a capture failed or one is pending.
  static void prepare();
  // A badge button's picture and hue rotation; none while its picture is missing.
  static std::optional<Orb> orb(BadgeButton button);
  // Which picture a badge button uses, and its hue rotation.
  static std::pair<Button, double> source(BadgeButton button);
  static bool failed();
};

}  // namespace vemble
