#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Processes.h"
#include "platform/sim/Journal.h"
#include "platform/sim/Scheduler.h"
#include "platform/sim/SimRunLoop.h"

namespace vemble::plat::sim {

// The simulated process table: every application is a process; processes have children, start
// times, CPU and memory, and can be stopped and continued.
class SimProcessTable final : public ProcessTable {
 public:
  struct Process {
    Pid pid = 0, ppid = 1;
    std::string name;
    StartTime start;
    std::optional<std::string> cwd;
    bool stopped = false;
    uint64_t cpuNanos = 0, footprintBytes = 50'000'000;
    // Cores kept busy while the process runs; processor time grows with virtual time from
    // loadSinceNs on (a stopped process uses none).
    double load = 0;
    int64_t loadSinceNs = 0;
  };

  SimProcessTable(Scheduler& s, Journal& j);

  Pid selfPid() const override { return selfPid_; }
  std::vector<Pid> listPids() override;
  std::optional<ProcInfo> info(Pid pid) override;
  std::vector<ProcInfo> all() override;
  std::optional<ProcUsage> usage(Pid pid) override;
  std::vector<Pid> childPids(Pid pid, size_t max = 256) override;
  std::optional<std::string> cwd(Pid pid) override;
  SendResult signalIfSame(Pid pid, StartTime start, Sig sig, int* errnoOut) override;

  // Script verbs.
  Pid spawn(std::string name, Pid parent = 1, std::optional<std::string> cwd = {});
  // The same pid comes back with a new start time (pid reuse).
  void reuse(Pid pid, std::string name);
  void end(Pid pid);
  Process* find(Pid pid);
  bool exists(Pid pid) const { return procs_.count(pid) != 0; }
  bool isStopped(Pid pid) const;
  void setSendFails(Pid pid, int err) { sendFails_[pid] = err; }
  // From now on the process keeps `cores` cores busy while it runs.
  void setLoad(Pid pid, double cores);
  // Runs when a process ends (the world's exit watches and the desktop's quit handling).
  void onEnd(std::function<void(Pid)> fn) { endObservers_.push_back(std::move(fn)); }
  void onSignal(std::function<void(Pid, Sig)> fn) { signalObservers_.push_back(std::move(fn)); }

 private:
  StartTime startNow() const;
  // Adds the processor time used since loadSinceNs to cpuNanos.
  void settle(Process& p) const;
  Scheduler& s_;
  Journal& j_;
  Pid selfPid_ = 400;
  Pid nextPid_ = 500;
  std::map<Pid, Process> procs_;
  std::vector<Pid> order_;
  std::map<Pid, int> sendFails_;
  std::vector<std::function<void(Pid)>> endObservers_;
  std::vector<std::function<void(Pid, Sig)>> signalObservers_;
};

// Outside commands, answered by a registry of scripted tools keyed by executable path.
class SimProcesses final : public Processes {
 public:
  struct Tool {
    double duration = 0;
    std::string out, err;
    int status = 0;
    bool hang = false;                       // never ends by itself
    std::optional<std::string> launchError;  // cannot start
    // Computes the answer from the command (e.g. echoing stdin); replaces out/err/status.
    std::function<ProcResult(const ProcSpec&)> answer;
  };
  struct Run {
    double time;
    std::string thread;
    std::vector<std::string> argv;
    std::string stdinData;
    bool detached;
  };

  SimProcesses(Scheduler& s, Journal& j, SimProcessTable& table, SimRunLoop& main);

  ProcResult run(const ProcSpec& spec) override;
  std::optional<std::string> spawnDetached(const ProcSpec& spec) override;
  bool alive(Pid pid) override { return table_.exists(pid); }
  Token onExit(Pid pid, Task onMain) override;

  void setTool(std::string exe, Tool tool) { tools_[std::move(exe)] = std::move(tool); }
  void removeTool(const std::string& exe) { tools_.erase(exe); }
  const std::vector<Run>& runs() const { return runs_; }

 private:
  void recordRun(const ProcSpec& spec, bool detached);
  Scheduler& s_;
  Journal& j_;
  SimProcessTable& table_;
  SimRunLoop& main_;
  std::map<std::string, Tool> tools_;
  std::vector<Run> runs_;
  struct Watch {
    Pid pid;
    Task fn;
    bool removed = false;
  };
  std::shared_ptr<std::vector<std::shared_ptr<Watch>>> watches_ =
      std::make_shared<std::vector<std::shared_ptr<Watch>>>();
};

}  // namespace vemble::plat::sim
