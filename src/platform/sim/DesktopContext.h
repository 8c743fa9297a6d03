#pragma once

// What every part of the simulated desktop shares: the world's scheduler, journal, clocks, process
// table and queues, the checks of the calling thread, and the timeline of delayed reactions.

#include <functional>
#include <memory>
#include <string>

#include "platform/Types.h"
#include "platform/sim/World.h"

namespace vemble::plat::sim {

class DesktopContext {
 public:
  explicit DesktopContext(WorldParts& parts);
  DesktopContext(const DesktopContext&) = delete;
  DesktopContext& operator=(const DesktopContext&) = delete;

  Scheduler& sched() const { return parts_.sched; }
  SimRunLoop& main() const { return parts_.main; }
  SimClock& clock() const { return parts_.clock; }
  SimProcessTable& ptable() const { return parts_.ptable; }
  SimDispatch& dispatch() const { return parts_.dispatch; }
  SimDistributed& distributed() const { return parts_.distributed; }
  void record(std::string family, std::string verb, std::string args = {}) const {
    parts_.journal.record(std::move(family), std::move(verb), std::move(args));
  }

  double now() const;
  // On the scheduler's nanosecond grid, so that "now() >= nowPlus(d)" holds exactly d later.
  double nowPlus(double seconds) const;
  Pid selfPid() const;
  bool isStopped(Pid pid) const;

  // Everything happens with the baton held, so the model takes no locks: every entry point checks
  // that its caller is a thread the scheduler knows.
  void check() const;
  void requireMain(const char* what) const;
  [[noreturn]] void fault(const std::string& message) const;

  // Runs fn `seconds` from now on the desktop's own thread ("sim.desktop"), in order of due time
  // and then of scheduling; at once when seconds <= 0. Pull backs, late unhides, launch stages and
  // answers to open requests happen here.
  void after(double seconds, Task fn, std::string what);

  // Runs after a position the program set through Accessibility took effect (the write-ahead
  // check of parked windows).
  void setProgramMoveHook(std::function<void(WindowID)> fn) { programMoved_ = std::move(fn); }
  void programMoved(WindowID id) const {
    if (programMoved_) programMoved_(id);
  }

 private:
  struct Timeline;
  WorldParts parts_;
  std::shared_ptr<Timeline> timeline_;
  std::function<void(WindowID)> programMoved_;
};

}  // namespace vemble::plat::sim
