#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "platform/Processes.h"
#include "platform/RunLoop.h"
#include "platform/host/PollRunLoop.h"

namespace vemble::plat::host {

// Outside commands through posix_spawn, always as argument vectors (a PATH search when exe has
// no "/"). The child starts with default signal dispositions and an empty signal mask, whatever
// the program blocked or ignored for itself.
//
// run(): standard input is written while standard output and error are read, all through one
// poll() loop, so a child that writes a lot before it reads never deadlocks; a child that exits
// before reading its input costs nothing (EPIPE is swallowed without a SIGPIPE). The status is
// the exit code, or 128 + the signal. With a time limit, the child gets SIGTERM when it expires
// and SIGKILL one second later, and the result says timedOut (output read so far is kept).
//
// spawnDetached(): a new session, not waited for; the io thread reaps it when it ends. Pipes make
// no sense for it: Pipe reads as Null there.
//
// onExit(): the process's pidfd becomes readable on the io thread; the task then runs on the
// main loop (at once, as a posted task, when the process is already gone).
class HostProcesses final : public Processes {
 public:
  HostProcesses(PollRunLoop& io, RunLoop& main);
  ~HostProcesses() override;

  ProcResult run(const ProcSpec& spec) override;
  std::optional<std::string> spawnDetached(const ProcSpec& spec) override;
  bool alive(Pid pid) override;
  Token onExit(Pid pid, Task onMain) override;

 private:
  PollRunLoop& io_;
  RunLoop& main_;
  struct Reapers;
  std::shared_ptr<Reapers> reapers_;
};

}  // namespace vemble::plat::host
