#pragma once

namespace vemble {

// The wallpaper panels over the slivers that parked windows leave at a display's corner.
//
// For now this is the service's face only: it remembers being started and draws nothing; the
// covers come with their own subsystem.
//
// Main thread only.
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

 private:
  bool running_ = false;
};

}  // namespace vemble
