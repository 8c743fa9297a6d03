// The process table and the measurements the pass decides with: processor time and footprint of
// a process tree, processor samples, sound, cameras, requests that keep the machine awake and
// event taps. Plain queries: nothing here signals or changes another process.

#include "freeze/FreezeLog.h"
#include "freeze/ProcessTable.h"
#include "freeze/SmartFreeze.h"
#include "platform/Apps.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/Processes.h"

namespace vemble {

namespace {

using freeze::kLog;

// A source this system cannot ask: said once per run, then the check answers as if idle.
void reportMissing(bool& logged, const char* format, const std::string& why) {
  if (logged) return;
  logged = true;
  plat::logf(kLog, plat::Level::Default, format, why);
}

}  // namespace

// ---- The process table ----

ProcessTable ProcessTable::snapshot() {
  plat::ProcessTable& procs = plat::processTable();
  ProcessTable table;
  for (Pid pid : procs.listPids()) {
    if (pid < 1) continue;
    std::optional<plat::ProcInfo> p = procs.info(pid);
    if (!p) continue;
    table.info[pid] =
        Info{p->ppid, p->comm.empty() ? p->name : p->comm, p->start.sec, p->start.usec};
    table.children[p->ppid].push_back(pid);
  }
  return table;
}

std::vector<Pid> ProcessTable::tree(Pid of, const std::set<Pid>& excluding) const {
  return FreezeCore::tree(of, children, excluding);
}

std::set<Pid> SmartFreeze::guiPIDs() {
  std::set<Pid> out;
  for (const plat::AppInfo& app : plat::apps().running())
    if (app.policy != plat::Policy::Prohibited) out.insert(app.pid);
  return out;
}

// ---- Processor and memory ----

SmartFreeze::Measure SmartFreeze::measure(const std::vector<Pid>& tree) const {
  plat::ProcessTable& procs = plat::processTable();
  uint64_t nanos = 0, bytes = 0;
  for (Pid pid : tree)
    if (std::optional<plat::ProcUsage> u = procs.usage(pid)) {
      nanos += u->cpuNanos;
      bytes += u->footprintBytes;
    }
  return {static_cast<double>(nanos) / 1e9, static_cast<double>(bytes) / 1048576.0};
}

void SmartFreeze::addSample(Pid pid, double t, double cpu) {
  FreezeCore::addSample(samples_[pid], t, cpu);
}

std::optional<double> SmartFreeze::cpuPercent(Pid pid) const {
  auto it = samples_.find(pid);
  if (it == samples_.end()) return std::nullopt;
  return FreezeCore::cpuPercent(it->second);
}

// ---- Activity ----

std::optional<std::map<Pid, std::string>> SmartFreeze::audioActivePIDs() {
  auto clients = plat::activityProbes().audioClients();
  if (!clients) {
    reportMissing(audioUnavailableLogged_,
                  "audio check unavailable (%{public}@): audio is not treated as busy",
                  clients.error());
    return std::nullopt;
  }
  std::map<Pid, std::string> out;
  for (const plat::AudioClient& c : *clients) {
    std::string state = FreezeCore::audioState(c.output, c.input);
    if (!state.empty()) out[c.pid] = std::move(state);
  }
  return out;
}

bool SmartFreeze::cameraInUse() {
  auto running = plat::activityProbes().cameraRunning();
  if (!running) {
    reportMissing(cameraUnavailableLogged_,
                  "camera check unavailable (%{public}@): cameras are not treated as in use",
                  running.error());
    return false;
  }
  return *running;
}

std::optional<std::string> SmartFreeze::recentAssertion(const std::set<Pid>& pids) {
  auto list = plat::activityProbes().assertions();
  if (!list) {
    reportMissing(assertionsUnavailableLogged_,
                  "sleep assertion check unavailable (%{public}@): no assertion is treated as "
                  "recent",
                  list.error());
    return std::nullopt;
  }
  std::vector<FreezeCore::Assertion> assertions;
  for (const plat::PowerAssertion& a : *list)
    assertions.push_back({a.pid, a.type, a.sinceWall, a.name});
  return FreezeCore::recentAssertion(assertions, pids, plat::clock().wall());
}

std::set<Pid> SmartFreeze::activeEventTapPIDs() {
  auto taps = plat::activityProbes().eventTaps();
  if (!taps) {
    reportMissing(tapsUnavailableLogged_,
                  "event tap check unavailable (%{public}@): no application is treated as "
                  "holding one",
                  taps.error());
    return {};
  }
  std::set<Pid> out;
  for (const plat::TapInfo& t : *taps)
    if (t.enabled && t.activeFilter) out.insert(t.tappingPid);
  return out;
}

}  // namespace vemble
