#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/RunLoop.h"

namespace vemble::plat::qt {

// The production main loop on Qt's event loop. Qt only drives it: all work sits in one ordered
// queue (host::EntryQueue) keyed by (due time, sequence) and a single precise QTimer wakes the
// loop for the first entry that may run, so ordering, the fixed timer grid, cancellation and
// modes follow the platform's rules rather than Qt's timer rules. Posts from other threads reach
// the queue through queued invocations on the main thread.
//
// Each wake-up is one turn: it runs the entries that are due and were queued before the turn
// began, then returns to Qt, so input and painting interleave with a task that keeps re-posting.
//
// Modes: a stack of the modes being run. Nested runs push theirs; code that lets Qt run its own
// nested loop (QMenu::exec, QDialog::exec, QDrag::exec) pushes one with ModeScope. Entries whose
// modes exclude the innermost mode (Accessibility observer deliveries are default-only) wait in
// place and run once that mode ends.
//
// Construct on the main thread after the QCoreApplication.
class QtMainLoop final : public MainLoop {
 public:
  QtMainLoop();
  ~QtMainLoop() override;

  void post(Task fn, std::string_view what = {}) override;
  std::shared_ptr<WorkItem> postAfter(double seconds, Task fn, std::string_view what = {}) override;
  Token repeating(double period, double tolerance, Modes modes, Task fn,
                  std::string_view what = {}) override;
  std::shared_ptr<Source> addSource(Modes modes, std::string_view what) override;
  bool isCurrent() const override;
  // The application's event loop (QCoreApplication::exec) until stop().
  void run() override;
  // Ends run(), and with it any nested run in progress; from any thread.
  void stop() override;

  void sync(Task fn) override;
  void runFor(double seconds, Mode mode = Mode::Default) override;
  void runUntil(const std::function<bool()>& done, double maxSeconds,
                Mode mode = Mode::Default) override;
  Mode mode() const override;
  bool isMainThread() const override { return isCurrent(); }

  // Marks the innermost mode while Qt runs a nested loop of its own. [main]
  class ModeScope {
   public:
    ModeScope(QtMainLoop& loop, Mode mode);
    ~ModeScope();
    ModeScope(const ModeScope&) = delete;
    ModeScope& operator=(const ModeScope&) = delete;

   private:
    QtMainLoop& loop_;
  };

  struct Core;

 private:
  void runNested(Mode mode, int64_t endNs, const std::function<bool()>* done);
  std::shared_ptr<Core> core_;
};

}  // namespace vemble::plat::qt
