#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/RunLoop.h"
#include "platform/sim/Scheduler.h"

namespace vemble::plat::sim {

// A run loop in virtual time: the main thread's or a dedicated thread's.
class SimRunLoop final : public MainLoop {
 public:
  SimRunLoop(Scheduler& sched, std::string name);
  ~SimRunLoop() override;

  // The thread that runs this loop (the main loop: the thread that created the world).
  void setOwner(const void* thread);

  void post(Task fn, std::string_view what = {}) override;
  std::shared_ptr<WorkItem> postAfter(double seconds, Task fn, std::string_view what = {}) override;
  Token repeating(double period, double tolerance, Modes modes, Task fn,
                  std::string_view what = {}) override;
  std::shared_ptr<Source> addSource(Modes modes, std::string_view what) override;
  bool isCurrent() const override;
  void run() override;
  void stop() override;

  void sync(Task fn) override;
  void runFor(double seconds, Mode mode = Mode::Default) override;
  void runUntil(const std::function<bool()>& done, double maxSeconds,
                Mode mode = Mode::Default) override;
  Mode mode() const override;
  bool isMainThread() const override { return isCurrent(); }

  // What is due, for tests and deadlock dumps.
  struct Pending {
    double due;
    std::string what;
    Modes modes;
  };
  std::vector<Pending> pending() const;
  // Drops every pending entry and timer: the program that posted them has ended.
  void clearEntries();
  // Called before each entry runs (the world's journal).
  void setRunObserver(std::function<void(std::string_view what, Mode mode)> fn);

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace vemble::plat::sim
