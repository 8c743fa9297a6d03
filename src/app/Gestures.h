#pragma once

namespace vemble {

// The trackpad swipe recogniser.
//
// For now this is the face the engine start and the quit call: it knows whether it was started
// and whether its devices were stopped; reading the trackpad comes with the keyboard and gesture
// input subsystem, which replaces this class.
//
// Main thread only.
class Gestures {
 public:
  Gestures() = default;
  Gestures(const Gestures&) = delete;
  Gestures& operator=(const Gestures&) = delete;

  // The program's single recogniser, created on first use.
  static Gestures& shared();

  // Clears `stopped` and starts watching the trackpads.
  void start();
  // Unregisters the frame callback and stops every trackpad device.
  void stopDevices() { devicesRunning_ = false; }

  // While true, applying the swipe settings does not start the devices again.
  bool stopped = false;

  bool started() const { return started_; }
  bool devicesRunning() const { return devicesRunning_; }

 private:
  bool started_ = false;
  bool devicesRunning_ = false;
};

}  // namespace vemble
