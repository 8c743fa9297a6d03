#pragma once

#include <vector>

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

 private:
  bool running_ = false;
  // Guards sentIDs only, for one append, take or emptying; never nests with another lock.
  plat::UnfairLock sentLock{"ParkCover.sentLock"};
  std::vector<WindowID> sentIDs;
};

}  // namespace vemble
