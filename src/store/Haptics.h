#pragma once

#include <string_view>

namespace vemble {

// The trackpad's tick when the hovered pie item changes.
class Haptics {
 public:
  // The system-log category of the haptic ticks.
  static constexpr std::string_view log = "Haptics";

  // Whether the current pie logged its first tick; the pie menu clears it at every opening. [main]
  static bool loggedThisOpen();
  static void setLoggedThisOpen(bool logged);

  // One alignment tick now, unless the user turned haptics off. [main]
  static void tick();
};

}  // namespace vemble
