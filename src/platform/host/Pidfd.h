#pragma once

#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace vemble::plat::host {

// Process descriptors (Linux 5.3): they refer to one process, never to a later one with the same
// pid, and poll readable when it ends. Through syscall(): glibc 2.36 declares its wrappers
// without C linkage.
inline int pidfdOpen(pid_t pid) {
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}
inline int pidfdSendSignal(int pidfd, int sig) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0));
}

}  // namespace vemble::plat::host
