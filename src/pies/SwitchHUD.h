#pragma once

#include <optional>

#include "base/Geometry.h"
#include "base/Ids.h"
#include "base/Uuid.h"

namespace vemble {

// The heads-up display shown on switches, window moves and swipes.
//
// For now this is the service's face only: it remembers being started and shows nothing; of a
// swipe it keeps the card's drag (the neighbour it heads for and how far) and counts the card's
// springs back. The display comes with its own subsystem.
//
// Main thread only.
class SwitchHUD {
 public:
  // The card dragged by a swipe toward the neighbour of the current workspace.
  struct SwipeDrag {
    Uuid from;                   // the workspace the card showed when the drag started
    int step = 0;                // +1 next, −1 previous
    std::optional<Uuid> toward;  // the neighbour; none past either end of the list
    double progress = 0;         // 0…1
  };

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

  // A swipe in progress: drags the card from the current workspace toward its neighbour at
  // index + step (starting again when the step or the current workspace changes) by `progress`
  // clamped to 0…1. Nothing when there is no current workspace.
  void followSwipe(int step, double progress);
  // The swipe ended without a switch: the card springs back. Nothing when no drag is in progress.
  void swipeEnded();
  const std::optional<SwipeDrag>& swipeDrag() const { return swipeDrag_; }
  int springBacks() const { return springBacks_; }

 private:
  bool started_ = false;
  std::optional<SwipeDrag> swipeDrag_;
  int springBacks_ = 0;
};

}  // namespace vemble
