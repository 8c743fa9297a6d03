/*
 * Simulates a process table and the running of outside commands, both in virtual time. Processes
 * live in a map by pid, with a separate list that keeps the order for listings. Processor time is
 * not ticked; it is brought up to date when it is read or when load or the stopped state changes.
 * Ending a process calls observers, and through one of them exit watches are posted to the main
 * loop. Commands start no real program and add nothing to the table: they are recorded, looked up
 * by executable path, and answered from a script.
 */
#include "platform/sim/SimProcesses.h"

#include <cerrno>
#include <cmath>

namespace vemble::plat::sim {

// ---- SimProcessTable ----

SimProcessTable::SimProcessTable(Scheduler& s, Journal& j) : s_(s), j_(j) {
  Process launchd{1, 0, "launchd", {0, 0}, std::string("/"), false, 0, 10'000'000};
  procs_[1] = launchd;
  order_.push_back(1);
  Process self{selfPid_, 1, "Vemble", startNow(), std::string("/"), false, 0, 80'000'000};
  procs_[selfPid_] = self;
  order_.push_back(selfPid_);
}

StartTime SimProcessTable::startNow() const {
  // Boot-relative, like the kernel's start times; microseconds of virtual time.
  int64_t us = s_.nowNs() / 1000;
  // At 2,500,000,000 ns this gives 2,500,000 us, so 2 seconds and 500,000 microseconds.
  return {static_cast<uint64_t>(us / 1'000'000), static_cast<uint64_t>(us % 1'000'000)};
}

std::vector<Pid> SimProcessTable::listPids() {
  return order_;
}

std::optional<ProcInfo> SimProcessTable::info(Pid pid) {
  auto it = procs_.find(pid);
  if (it == procs_.end()) return std::nullopt;
  // The kernel keeps the first 15 bytes of the name as the short command name.
  return ProcInfo{pid, it->second.ppid, it->second.name, it->second.start,
                  it->second.name.substr(0, 15)};
}

std::vector<ProcInfo> SimProcessTable::all() {
  std::vector<ProcInfo> out;
  for (Pid pid : order_)
    if (auto i = info(pid)) out.push_back(std::move(*i));
  return out;
}

std::optional<ProcUsage> SimProcessTable::usage(Pid pid) {
  auto it = procs_.find(pid);
  if (it == procs_.end()) return std::nullopt;
  // Settles a copy, so reading the usage leaves the stored record as it was.
  Process p = it->second;
  settle(p);
  return ProcUsage{p.cpuNanos, p.footprintBytes};
}

// A load of 0.5 over 2 s of virtual time adds 1 s of processor time. loadSinceNs moves on even
// when nothing is added; otherwise a stopped stretch would be charged after the process continues.
void SimProcessTable::settle(Process& p) const {
  int64_t now = s_.nowNs();
  if (!p.stopped && p.load > 0 && now > p.loadSinceNs)
    p.cpuNanos += static_cast<uint64_t>(p.load * static_cast<double>(now - p.loadSinceNs));
  p.loadSinceNs = now;
}

void SimProcessTable::setLoad(Pid pid, double cores) {
  if (Process* p = find(pid)) {
    // Time up to now is charged at the old load before the new one applies.
    settle(*p);
    p->load = cores;
  }
}

// Children come in list order, cut off at max. The map lookup by index relies on order_ holding
// only pids that are in procs_, since it would insert a missing one.
std::vector<Pid> SimProcessTable::childPids(Pid pid, size_t max) {
  std::vector<Pid> out;
  for (Pid p : order_)
    if (procs_[p].ppid == pid && p != pid && out.size() < max) out.push_back(p);
  return out;
}

std::optional<std::string> SimProcessTable::cwd(Pid pid) {
  auto it = procs_.find(pid);
  if (it == procs_.end()) return std::nullopt;
  return it->second.cwd;
}

// A process is identified by pid and start time together, so a signal meant for a process whose
// pid was since reused is refused with ESRCH. A scripted failure is looked at only after that
// check, and changes neither the process nor tells the observers.
SendResult SimProcessTable::signalIfSame(Pid pid, StartTime start, Sig sig, int* errnoOut) {
  const char* name = sig == Sig::Stop ? "SIGSTOP" : "SIGCONT";
  auto it = procs_.find(pid);
  if (it == procs_.end() || !(it->second.start == start)) {
    if (errnoOut) *errnoOut = ESRCH;
    j_.record("signal", "refused", std::string(name) + " pid " + std::to_string(pid) + " not same");
    return SendResult::NotSameProcess;
  }
  if (auto f = sendFails_.find(pid); f != sendFails_.end()) {
    if (errnoOut) *errnoOut = f->second;
    j_.record("signal", "failed", std::string(name) + " pid " + std::to_string(pid));
    return SendResult::Failed;
  }
  j_.record("signal", "send", std::string(name) + " pid " + std::to_string(pid));
  // Must come before the flag changes: settle reads stopped to decide whether the time since the
  // last settling counts.
  settle(it->second);
  it->second.stopped = sig == Sig::Stop;
  for (auto& fn : signalObservers_) fn(pid, sig);
  return SendResult::Sent;
}

Pid SimProcessTable::spawn(std::string name, Pid parent, std::optional<std::string> cwd) {
  Pid pid = nextPid_++;
  procs_[pid] = Process{pid, parent, std::move(name), startNow(), std::move(cwd)};
  order_.push_back(pid);
  j_.record("proc", "spawn", std::to_string(pid) + " " + procs_[pid].name);
  return pid;
}

// Replaces the whole record, so load, processor time and the stopped flag start afresh under
// parent 1. No end observer runs, so exit watches on the pid stay armed.
void SimProcessTable::reuse(Pid pid, std::string name) {
  auto& p = procs_[pid];
  p = Process{pid, 1, std::move(name), startNow()};
  p.start.usec += 1;  // differs even within the same microsecond
  if (std::find(order_.begin(), order_.end(), pid) == order_.end()) order_.push_back(pid);
}

// The record is gone before the observers run, so they already see the pid as not existing. An
// unknown pid is neither journaled nor announced.
void SimProcessTable::end(Pid pid) {
  if (!procs_.erase(pid)) return;
  std::erase(order_, pid);
  j_.record("proc", "end", std::to_string(pid));
  for (auto& fn : endObservers_) fn(pid);
}

SimProcessTable::Process* SimProcessTable::find(Pid pid) {
  auto it = procs_.find(pid);
  return it == procs_.end() ? nullptr : &it->second;
}

bool SimProcessTable::isStopped(Pid pid) const {
  auto it = procs_.find(pid);
  return it != procs_.end() && it->second.stopped;
}

// ---- SimProcesses ----

SimProcesses::SimProcesses(Scheduler& s, Journal& j, SimProcessTable& table, SimRunLoop& main)
    : s_(s), j_(j), table_(table), main_(main) {
  table_.onEnd([this, watches = watches_](Pid pid) {
    for (auto& w : *watches)
      if (w->pid == pid && !w->removed) {
        // Set before posting, so a watch fires once even if its pid is reused and ends again.
        w->removed = true;
        main_.post(w->fn, "process exit watch");
      }
  });
}

// Runs before the tool lookup, so commands that fail to launch are recorded too. With piped input
// "hi", tool /bin/x and argument a are journaled as "/bin/x a <<hi".
void SimProcesses::recordRun(const ProcSpec& spec, bool detached) {
  std::vector<std::string> argv{spec.exe};
  argv.insert(argv.end(), spec.args.begin(), spec.args.end());
  std::string text;
  for (auto& a : argv) text += (text.empty() ? "" : " ") + a;
  if (spec.in == ProcSpec::In::Pipe) text += " <<" + spec.stdinData;
  j_.record("proc", detached ? "spawnDetached" : "run", text);
  runs_.push_back({s_.now(), s_.currentThreadName(), std::move(argv), spec.stdinData, detached});
}

ProcResult SimProcesses::run(const ProcSpec& spec) {
  recordRun(spec, false);
  ProcResult r;
  auto it = tools_.find(spec.exe);
  if (it == tools_.end()) {
    r.launchError = "No such file or directory";
    return r;
  }
  const Tool& t = it->second;
  if (t.launchError) {
    r.launchError = *t.launchError;
    return r;
  }
  r.launched = true;
  double duration = t.hang ? INFINITY : t.duration;
  // A duration equal to the limit still finishes normally; a hanging tool counts as infinite and
  // so exceeds every finite limit.
  if (spec.timeLimit && duration > *spec.timeLimit) {
    s_.sleepFor(*spec.timeLimit, "tool " + spec.exe);
    r.timedOut = true;
    // 143, the status a shell reports for a command ended by SIGTERM.
    r.status = 128 + 15;
    return r;
  }
  if (std::isinf(duration)) {
    // The list is local, so no other code can wake this thread through it.
    detail::WaitList never;
    s_.block(never, std::nullopt, "hung tool " + spec.exe);
  }
  if (duration > 0) s_.sleepFor(duration, "tool " + spec.exe);
  if (t.answer) {
    // A computed answer is passed on whole, without the pipe checks below; only launched is forced
    // to true.
    ProcResult a = t.answer(spec);
    a.launched = true;
    return a;
  }
  r.status = t.status;
  if (spec.out == ProcSpec::Out::Pipe) r.out = t.out;
  if (spec.err == ProcSpec::Out::Pipe) r.err = t.err;
  return r;
}

// Nothing on success, else the reason the launch failed. The tool's duration and output play no
// part.
std::optional<std::string> SimProcesses::spawnDetached(const ProcSpec& spec) {
  recordRun(spec, true);
  auto it = tools_.find(spec.exe);
  if (it == tools_.end()) return std::string("No such file or directory");
  if (it->second.launchError) return it->second.launchError;
  return std::nullopt;
}

Token SimProcesses::onExit(Pid pid, Task onMain) {
  auto w = std::make_shared<Watch>(Watch{pid, std::move(onMain)});
  // An exit that already happened is still reported, through the loop and not inside this call.
  if (!table_.exists(pid)) {
    w->removed = true;
    main_.post(w->fn, "process exit watch");
    return Token();
  }
  watches_->push_back(w);
  // The token may outlive this object, so it holds the list weakly but the watch itself strongly.
  std::weak_ptr<std::vector<std::shared_ptr<Watch>>> weak = watches_;
  return Token([weak, w] {
    w->removed = true;
    if (auto list = weak.lock()) std::erase(*list, w);
  });
}

}  // namespace vemble::plat::sim
