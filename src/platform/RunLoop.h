#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Types.h"

namespace vemble::plat {

enum class Mode : uint8_t { Default = 1, EventTracking = 2, ModalPanel = 4 };
using Modes = uint8_t;
constexpr Modes kCommonModes = 7;
constexpr Modes modeBit(Mode m) {
  return static_cast<Modes>(m);
}

// A delayed closure's handle. A cancelled item never runs; cancelling a running or finished item
// does nothing.
class WorkItem {
 public:
  void cancel() { cancelled_.store(true); }
  bool cancelled() const { return cancelled_.load(); }

 private:
  std::atomic<bool> cancelled_{false};
};

// An event source of a run loop.
class Source {
 public:
  virtual ~Source() = default;
  // Queues fn; it runs on the loop's thread in one of the source's modes. [any thread]
  virtual void deliver(Task fn) = 0;
};

// One thread's run loop: the main thread's, or a dedicated thread's (the hotkey thread).
// Entries are ordered by (due time, order of posting); main-queue entries run in every mode,
// timers and sources only in the modes they were added for.
struct RunLoop {
  virtual ~RunLoop() = default;
  // Runs fn at a later turn of the loop. [any thread]
  virtual void post(Task fn, std::string_view what = {}) = 0;
  // Runs fn after `seconds`, unless the returned item is cancelled first. [any thread]
  virtual std::shared_ptr<WorkItem> postAfter(double seconds, Task fn,
                                              std::string_view what = {}) = 0;
  // A repeating timer on a fixed grid: the next fire is the previous scheduled fire plus the
  // period; after a busy stretch it fires once and resumes on the grid. Tolerance only allows late
  // firing. Created on the loop's own thread.
  virtual Token repeating(double period, double tolerance, Modes modes, Task fn,
                          std::string_view what = {}) = 0;
  // An event source whose deliveries run only in its modes (e.g. Accessibility observers in the
  // default mode only). Dropping the last reference removes the source and its pending deliveries.
  virtual std::shared_ptr<Source> addSource(Modes modes, std::string_view what) = 0;
  virtual bool isCurrent() const = 0;
  // Dedicated threads only: runs the loop until stop().
  virtual void run() = 0;
  virtual void stop() = 0;
};

struct MainLoop : RunLoop {
  // Runs fn on the main thread and waits until it has run; inline on the main thread.
  virtual void sync(Task fn) = 0;
  // A nested run of the loop in `mode` for `seconds`, then returns. Re-entrant. [main]
  virtual void runFor(double seconds, Mode mode = Mode::Default) = 0;
  // A nested run until `done` answers true (checked after every entry) or maxSeconds pass. [main]
  virtual void runUntil(const std::function<bool()>& done, double maxSeconds,
                        Mode mode = Mode::Default) = 0;
  // The innermost running mode (Default when the loop is not running).
  virtual Mode mode() const = 0;
  // Whether the calling thread is the main thread.
  virtual bool isMainThread() const = 0;
};

}  // namespace vemble::plat
