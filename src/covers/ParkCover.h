#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "base/Geometry.h"

#include "base/Ids.h"
#include "platform/Sync.h"

namespace vemble {

// The wallpaper panels over the slivers that parked windows leave at a display's corner.
//
// For now this is the service's face only: it remembers being started, keeps the list of windows
// about to be parked and draws nothing; the covers come with their own subsystem.
//
// Main thread only, except noteSent.
class ParkCover {
 public:
  ParkCover() = default;
  ParkCover(const ParkCover&) = delete;
  ParkCover& operator=(const ParkCover&) = delete;

  // The program's single instance, created on first use.
  static ParkCover& shared();

  // Starts the covers when they are enabled and not running yet.
  void start() { running_ = true; }
  bool running() const { return running_; }
  // Schedules one refresh of the covers. For now: nothing to refresh.
  void setNeedsRefresh() {}

  // Window visibility's move jobs append the windows they are about to park, from the
  // per-process queues. [any thread]
  void noteSent(const std::vector<WindowID>& ids);
  // Follows windows while they move. For now it only takes the windows sent since the last call.
  void serviceWatch();

  // The hooks of a switch, called in its order. For now each does the least: the incoming windows
  // to raise before the moves are none, and nothing is drawn.
  // Before any window moves: the shown windows that must come in above the covers' corner.
  std::vector<WindowID> cornerIncoming(const std::vector<std::pair<WindowID, Rect>>&,
                                       std::optional<WindowID>) {
    return {};
  }
  // After the write-ahead record: what is about to show and park.
  void willShow(const std::vector<std::pair<WindowID, Rect>>&, const std::vector<WindowID>&, bool) {
  }
  // After the moves: the windows that went to their park positions.
  void parked(const std::vector<WindowID>&) {}
  void refreshNow() {}
  // After focus was handed back, when cornerIncoming raised nothing.
  void raiseIncoming() {}

 private:
  bool running_ = false;
  // Guards sentIDs only, for one append, take or emptying; never nests with another lock.
  plat::UnfairLock sentLock{"ParkCover.sentLock"};
  std::vector<WindowID> sentIDs VEMBLE_GUARDED_BY(sentLock);
};

}  // namespace vemble
