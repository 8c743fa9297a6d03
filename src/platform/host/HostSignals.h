#pragma once

#include <vector>

#include "platform/Processes.h"
#include "platform/RunLoop.h"
#include "platform/host/PollRunLoop.h"

namespace vemble::plat::host {

// The program's own termination signals, without async handlers: they stay blocked in every
// thread and are read from a signalfd on the io thread, and each arrival runs the task as a
// main-queue entry (every mode), so it may arrive inside a nested run.
class HostSignals final : public Signals {
 public:
  // Blocks SIGTERM, SIGINT and SIGHUP in the calling thread. Call it first thing in main, before
  // any thread starts (Qt starts some): threads inherit the mask, and a signal that found a
  // thread without it would end the program at once.
  static void blockTerminationSignals();

  HostSignals(PollRunLoop& io, RunLoop& main);
  void terminateOnMain(std::initializer_list<TermSignal> signals, Task fn) override;
  void ignoreBrokenPipes() override;

 private:
  PollRunLoop& io_;
  RunLoop& main_;
  std::vector<Token> watches_;
};

}  // namespace vemble::plat::host
