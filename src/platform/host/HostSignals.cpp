/*
 * Turns termination signals into tasks on the main loop. A blocked signal stays pending instead of
 * ending the program; a signalfd reports it to the io loop, whose handler reads it there and posts
 * the task to the main loop. The blocking therefore has to come before the watch is of any use.
 */
#include "platform/host/HostSignals.h"

#include <signal.h>
#include <sys/signalfd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vemble::plat::host {

namespace {
int number(TermSignal s) {
  switch (s) {
    case TermSignal::Term:
      return SIGTERM;
    case TermSignal::Int:
      return SIGINT;
    case TermSignal::Hup:
      return SIGHUP;
  }
  return SIGTERM;
}
}  // namespace

void HostSignals::blockTerminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, s);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

HostSignals::HostSignals(PollRunLoop& io, RunLoop& main) : io_(io), main_(main) {}

void HostSignals::terminateOnMain(std::initializer_list<TermSignal> signals, Task fn) {
  sigset_t set;
  sigemptyset(&set);
  for (TermSignal s : signals) sigaddset(&set, number(s));
  // Already blocked when main called blockTerminationSignals(); this covers the calling thread
  // for any other signal.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // Non-blocking because the handler reads until nothing is left; a blocking descriptor would hang
  // the io thread after the last signal.
  UniqueFd fd(::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC));
  if (!fd.valid()) {
    std::fprintf(stderr, "vemble: signalfd: %s\n", std::strerror(errno));
    return;
  }
  // Taken before the move empties fd; the watch then owns the descriptor the handler reads.
  int raw = fd.get();
  watches_.push_back(io_.watchFd(std::move(fd), [raw, &main = main_, fn = std::move(fn)] {
    signalfd_siginfo info;
    while (::read(raw, &info, sizeof info) == sizeof info) main.post(fn, "termination signal");
    return true;
  }));
}

void HostSignals::ignoreBrokenPipes() {
  ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace vemble::plat::host
