#pragma once

#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

namespace vemble::plat::host {

// Waits for a started child that nobody else waits for, on a thread of its own, so that its end
// leaves no zombie behind.
inline void reapInBackground(pid_t child) {
  std::thread([child] {
    int status;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

}  // namespace vemble::plat::host
