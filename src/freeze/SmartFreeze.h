#pragma once

#include <string>

#include "base/Ids.h"

namespace vemble {

// Dodar Idovav: stops applications that stayed hidden for a while, with their child processes,
// and resumes them.
//
// For now this is the service's face only, with the least each operation allows: nothing is ever
// stopped, so nothing is frozen and there is nothing to resume. The service itself comes with its
// own subsystem.
//
// Main thread only.
class SmartFreeze {
 public:
  SmartFreeze() = default;
  SmartFreeze(const SmartFreeze&) = delete;
  SmartFreeze& operator=(const SmartFreeze&) = delete;

  // The program's single instance, created on first use.
  static SmartFreeze& shared();

  // Resumes what a previous run left stopped. For now: nothing is recorded.
  void recoverFromPreviousRun() {}
  // Once per process; a second call does nothing.
  void start() { started_ = true; }
  bool started() const { return started_; }
  // Whether the process is held stopped. For now: never.
  bool isFrozen(Pid) const { return false; }
  // Resumes one stopped application; nothing when it is not stopped (for now: always).
  void resume(Pid, const std::string& /*reason*/) {}
  // Resumes every stopped application (for now: none).
  void resumeAll(const std::string& /*reason*/) {}
  // An application quit: drops what was kept for it (for now: nothing).
  void appTerminated(Pid) {}

 private:
  bool started_ = false;
};

}  // namespace vemble
