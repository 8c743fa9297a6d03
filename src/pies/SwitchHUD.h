#pragma once

#include <optional>

#include "base/Geometry.h"
#include "base/Ids.h"

namespace vemble {

// The heads-up display shown on switches, window moves and swipes.
//
// For now this is the service's face only: it remembers being started and shows nothing; the
// display comes with its own subsystem.
//
// Main thread only.
class SwitchHUD {
 public:
  SwitchHUD() = default;
  SwitchHUD(const SwitchHUD&) = delete;
  SwitchHUD& operator=(const SwitchHUD&) = delete;

  // The program's single instance, created on first use.
  static SwitchHUD& shared();

  void start() { started_ = true; }
  bool started() const { return started_; }
  // Before a window move: the window's current frame. For now: none.
  std::optional<Rect> moveStarting(WindowID /*wid*/, int /*toIndex*/) { return std::nullopt; }
  // After the move. For now: nothing shows.
  void moveDone(int /*toIndex*/, const std::optional<Rect>& /*frame*/, bool /*follow*/) {}

 private:
  bool started_ = false;
};

}  // namespace vemble
