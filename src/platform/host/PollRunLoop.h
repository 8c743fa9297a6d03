#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/EntryQueue.h"
#include "platform/RunLoop.h"
#include "platform/host/UniqueFd.h"

namespace vemble::plat::host {

// A dedicated thread's run loop: the ordered entry queue of EntryQueue, woken through an eventfd
// and waiting in poll(), which also watches descriptors (the hotkey thread's X11 and evdev
// descriptors later; the host's signalfd, inotify and pidfd descriptors now). It runs in the
// default mode only. Everything but run() may be called from any thread.
class PollRunLoop final : public RunLoop {
 public:
  explicit PollRunLoop(std::string name);
  ~PollRunLoop() override;

  void post(Task fn, std::string_view what = {}) override;
  std::shared_ptr<WorkItem> postAfter(double seconds, Task fn, std::string_view what = {}) override;
  Token repeating(double period, double tolerance, Modes modes, Task fn,
                  std::string_view what = {}) override;
  std::shared_ptr<Source> addSource(Modes modes, std::string_view what) override;
  bool isCurrent() const override;
  // Runs until stop(); returns at once when stop() came first.
  void run() override;
  void stop() override;

  // Calls onReady on the loop's thread whenever fd is readable (or hung up, or in error); it
  // answers whether to keep watching. The loop owns fd and closes it once the watch is gone.
  // Resetting the token from another thread waits for a running call to finish, so the caller
  // may free what the handler uses right after.
  Token watchFd(UniqueFd fd, std::function<bool()> onReady);

  const std::string& name() const { return name_; }

 private:
  struct Watch;
  struct Core;
  std::string name_;
  std::shared_ptr<Core> core_;
};

// A background thread running a PollRunLoop: the host families watch their descriptors here
// and hand what they read to the main loop.
class IoThread {
 public:
  explicit IoThread(std::string name = "vemble.io");
  ~IoThread();  // stops the loop and joins the thread
  PollRunLoop& loop() { return loop_; }

 private:
  PollRunLoop loop_;
  std::thread thread_;
};

// Names the calling thread for debuggers and `ps` (the kernel keeps 15 characters).
void nameThread(const std::string& name);

}  // namespace vemble::plat::host
