#include "platform/host/HostProcesses.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include "platform/host/Pidfd.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/host/HostClock.h"
#include "platform/host/Reap.h"
#include "platform/host/UniqueFd.h"

extern char** environ;

namespace vemble::plat::host {

namespace {

constexpr int64_t kKillGraceNs = 1'000'000'000;

struct Child {
  pid_t pid = -1;
  UniqueFd in, out, err;  // our ends of the pipes
};

// Spawns the command; an error text when it could not start.
Expected<Child, std::string> spawn(const ProcSpec& spec, bool detached) {
  Child child;
  UniqueFd inRead, outWrite, errWrite;
  auto makePipe = [](UniqueFd& read, UniqueFd& write) {
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) return false;
    read.reset(p[0]);
    write.reset(p[1]);
    return true;
  };
  bool pipeIn = !detached && spec.in == ProcSpec::In::Pipe;
  bool pipeOut = !detached && spec.out == ProcSpec::Out::Pipe;
  bool pipeErr = !detached && spec.err == ProcSpec::Out::Pipe;
  if ((pipeIn && !makePipe(inRead, child.in)) || (pipeOut && !makePipe(child.out, outWrite)) ||
      (pipeErr && !makePipe(child.err, errWrite)))
    return Expected<Child, std::string>::failure(std::string("pipe: ") + std::strerror(errno));

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (pipeIn) {
    posix_spawn_file_actions_adddup2(&fa, inRead.get(), 0);
  } else if (spec.in != ProcSpec::In::Inherit) {
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  }
  auto output = [&](ProcSpec::Out mode, bool piped, const UniqueFd& write, int target) {
    if (piped) {
      posix_spawn_file_actions_adddup2(&fa, write.get(), target);
    } else if (mode != ProcSpec::Out::Inherit) {
      posix_spawn_file_actions_addopen(&fa, target, "/dev/null", O_WRONLY, 0);
    }
  };
  output(spec.out, pipeOut, outWrite, 1);
  output(spec.err, pipeErr, errWrite, 2);

  // The program blocks its termination signals and ignores SIGPIPE; a tool must not inherit that.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int s : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  // A waited-for child leads a process group of its own, so that a time limit ends whatever it
  // started as well.
  flags |= detached ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP;
  if (!detached) posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, flags);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(spec.exe.c_str()));
  for (const auto& a : spec.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  bool search = spec.exe.find('/') == std::string::npos;
  int rc = search ? posix_spawnp(&child.pid, spec.exe.c_str(), &fa, &attr, argv.data(), environ)
                  : posix_spawn(&child.pid, spec.exe.c_str(), &fa, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return Expected<Child, std::string>::failure(spec.exe + ": " + std::strerror(rc));
  return child;
}

// write() that reports EPIPE instead of raising SIGPIPE, whatever the disposition: SIGPIPE is
// blocked for the call, and one it raised is taken back before unblocking.
ssize_t writeNoSigpipe(int fd, const char* data, size_t size) {
  sigset_t pipeSet, old, pending;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  sigpending(&pending);
  bool wasPending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
  ssize_t n = ::write(fd, data, size);
  int saved = errno;
  if (n < 0 && saved == EPIPE && !wasPending) {
    timespec zero{};
    while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = saved;
  return n;
}

void setNonBlocking(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Reads what is there; closes fd at end of file or on error.
void drain(UniqueFd& fd, std::string& into) {
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n > 0) {
      into.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    fd.reset();
    return;
  }
}

// The child's whole process group. Only while the child is not reaped: until then its pid, and
// so the group's id, cannot belong to anyone else.
void signalGroup(pid_t pid, int sig) {
  ::kill(-pid, sig);
}

}  // namespace

struct HostProcesses::Reapers {
  std::mutex m;
  std::map<pid_t, Token> watches;
};

HostProcesses::HostProcesses(PollRunLoop& io, RunLoop& main)
    : io_(io), main_(main), reapers_(std::make_shared<Reapers>()) {}

HostProcesses::~HostProcesses() {
  std::map<pid_t, Token> watches;
  {
    std::lock_guard g(reapers_->m);
    watches.swap(reapers_->watches);
  }
}

ProcResult HostProcesses::run(const ProcSpec& spec) {
  ProcResult result;
  auto spawned = spawn(spec, false);
  if (!spawned) {
    result.launchError = spawned.error();
    return result;
  }
  result.launched = true;
  Child& c = spawned.value();
  UniqueFd pidfd(pidfdOpen(c.pid));

  std::string_view input = spec.stdinData;
  for (UniqueFd* fd : {&c.in, &c.out, &c.err})
    if (fd->valid()) setNonBlocking(fd->get());
  if (c.in.valid() && input.empty()) c.in.reset();

  // No std::optional here: the optimiser cannot see that a set one is set.
  bool hasDeadline = spec.timeLimit.has_value();
  int64_t deadline = hasDeadline ? monotonicNs() + static_cast<int64_t>(*spec.timeLimit * 1e9) : 0;
  bool terminating = false, killed = false, exited = false, reaped = false;
  // The child's end is noticed without reaping it (WNOWAIT): the zombie keeps its pid, and so the
  // group id, from being reused while the group may still need a signal.
  auto watchExit = [&](bool block) {
    siginfo_t info{};
    int r;
    do
      r = ::waitid(P_PID, static_cast<id_t>(c.pid), &info,
                   WEXITED | WNOWAIT | (block ? 0 : WNOHANG));
    while (r < 0 && errno == EINTR);
    if (r < 0) {
      exited = reaped = true;  // reaped elsewhere: the status stays unknown (-1)
    } else if (info.si_pid == c.pid) {
      exited = true;
      result.status = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
    }
  };
  auto reap = [&] {
    if (reaped) return;
    int raw;
    while (::waitpid(c.pid, &raw, 0) < 0 && errno == EINTR) {
    }
    reaped = true;
  };

  for (;;) {
    if (!exited) watchExit(false);
    bool outputsDone = !c.out.valid() && !c.err.valid();
    // After a time-out, a grandchild may hold the pipes open for ever: stop at the child's end.
    if (exited && (outputsDone || result.timedOut)) break;

    int64_t now = monotonicNs();
    if (hasDeadline && now >= deadline) {
      if (!terminating) {
        terminating = true;
        result.timedOut = true;
        c.in.reset();
        if (!reaped) signalGroup(c.pid, SIGTERM);
        deadline = now + kKillGraceNs;
      } else if (!killed) {
        killed = true;
        if (!reaped) signalGroup(c.pid, SIGKILL);
        hasDeadline = false;
      }
    }

    std::vector<pollfd> fds;
    if (c.in.valid()) fds.push_back({c.in.get(), POLLOUT, 0});
    if (c.out.valid()) fds.push_back({c.out.get(), POLLIN, 0});
    if (c.err.valid()) fds.push_back({c.err.get(), POLLIN, 0});
    if (!exited && pidfd.valid()) fds.push_back({pidfd.get(), POLLIN, 0});
    int timeout = -1;
    if (hasDeadline)
      timeout = static_cast<int>(std::max<int64_t>(0, (deadline - now + 999'999) / 1'000'000));
    if (!exited && !pidfd.valid())
      timeout = timeout < 0 ? 50 : std::min(timeout, 50);  // no pidfd: poll
    if (fds.empty() && timeout < 0) {
      watchExit(true);  // nothing left to watch but the child itself
      continue;
    }
    if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;

    for (const pollfd& p : fds) {
      if (!p.revents) continue;
      if (c.in.valid() && p.fd == c.in.get()) {
        ssize_t n = writeNoSigpipe(c.in.get(), input.data(), std::min<size_t>(input.size(), 65536));
        if (n > 0) input.remove_prefix(static_cast<size_t>(n));
        // EPIPE: the child has gone or closed its input; what it did not read is dropped.
        if ((n < 0 && errno != EAGAIN && errno != EINTR) || input.empty()) c.in.reset();
      } else if (c.out.valid() && p.fd == c.out.get()) {
        drain(c.out, result.out);
      } else if (c.err.valid() && p.fd == c.err.get()) {
        drain(c.err, result.err);
      }
    }
  }
  if (!exited) watchExit(true);
  if (result.timedOut && !reaped) signalGroup(c.pid, SIGKILL);  // what outlived the child
  reap();
  return result;
}

std::optional<std::string> HostProcesses::spawnDetached(const ProcSpec& spec) {
  auto spawned = spawn(spec, true);
  if (!spawned) return spawned.error();
  pid_t pid = spawned.value().pid;
  UniqueFd pidfd(pidfdOpen(pid));
  if (!pidfd.valid()) {
    reapInBackground(pid);
    return std::nullopt;
  }
  std::weak_ptr<Reapers> weak = reapers_;
  std::lock_guard g(reapers_->m);
  reapers_->watches[pid] = io_.watchFd(std::move(pidfd), [weak, pid] {
    int status;
    ::waitpid(pid, &status, WNOHANG);
    if (auto r = weak.lock()) {
      Token done;
      std::lock_guard lock(r->m);
      if (auto it = r->watches.find(pid); it != r->watches.end()) {
        done = std::move(it->second);
        r->watches.erase(it);
      }
      // `done` is dropped after the lock: removing the watch from its own handler is allowed.
    }
    return false;
  });
  return std::nullopt;
}

bool HostProcesses::alive(Pid pid) {
  return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

Token HostProcesses::onExit(Pid pid, Task onMain) {
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  auto deliver = [&main = main_, cancelled, onMain = std::move(onMain)] {
    main.post(
        [cancelled, onMain] {
          if (!cancelled->exchange(true)) onMain();
        },
        "process exit");
  };
  UniqueFd pidfd(pidfdOpen(pid));
  if (!pidfd.valid()) {
    if (errno == ESRCH || pid <= 0) {
      deliver();
    } else {
      std::fprintf(stderr, "vemble: cannot watch process %d: %s\n", pid, std::strerror(errno));
    }
    return Token([cancelled] { cancelled->store(true); });
  }
  auto watch = std::make_shared<Token>(io_.watchFd(std::move(pidfd), [deliver] {
    deliver();
    return false;
  }));
  return Token([cancelled, watch] {
    cancelled->store(true);
    watch->reset();
  });
}

}  // namespace vemble::plat::host
