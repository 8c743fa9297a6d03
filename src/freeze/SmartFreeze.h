#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/Ids.h"
#include "base/JsonFwd.h"
#include "base/Lifetime.h"
#include "base/Uuid.h"
#include "freeze/ProcessTable.h"
#include "freeze/core/FreezeCore.h"
#include "platform/Apps.h"
#include "platform/Types.h"
#include "store/SettingsManager.h"

namespace vemble {

struct Workspace;

// Dodar Idovav: pauses (SIGSTOP) applications that stayed out of sight, with their child
// processes, and lets them run again (SIGCONT) the moment they are needed.
//
// Pausing is made safe three ways: the record of every paused application ("frozenV1" in the
// user defaults) is stored before the first stop reaches it, so a crash leaves the next launch
// enough to resume everything; every signal goes through a check that the pid still belongs to the
// process that was recorded (pid and start time), so a reused pid is never signalled; and the
// application is stopped first and continued last, so it never runs while its children are held.
//
// Spread over files by concern: SmartFreeze.cpp (records, pausing, resuming, recovery),
// FreezePass.cpp (the settings handler and the 10 s pass with its busy checks) and
// FreezeMeasures.cpp (the process table and the measurements).
//
// Main thread only.
class SmartFreeze {
 public:
  // One paused process: its pid and the start time it had when it was paused.
  struct Proc {
    Pid pid = 0;
    uint64_t sec = 0;
    uint64_t usec = 0;
    friend bool operator==(const Proc&, const Proc&) = default;
  };
  // One paused application; procs[0] is the application's own process, then its descendants.
  struct Record {
    Pid pid = 0;
    std::string bundleID;  // "?" when it has none
    std::vector<Proc> procs;
    friend bool operator==(const Record&, const Record&) = default;
  };
  // What a tree measured: processor seconds and footprint.
  struct Measure {
    double cpuSeconds = 0;
    double footprintMB = 0;
  };
  // The camera answer of a pass, shared by its first busy checks.
  enum class Camera { notAsked, no, yes };

  static constexpr std::string_view stateKey = "frozenV1";
  static constexpr std::string_view stateChanged = "smartFreezeStateChanged";
  static constexpr std::string_view settingsChangedName = "smartFreezeSettingsChanged";
  static constexpr double tickInterval = 10;
  static constexpr double cpuWindow = 30;

  SmartFreeze();  // through shared() only
  ~SmartFreeze();
  SmartFreeze(const SmartFreeze&) = delete;
  SmartFreeze& operator=(const SmartFreeze&) = delete;

  // The program's single instance, created on first use.
  static SmartFreeze& shared();

  // ---- Entry points (SmartFreeze.cpp) ----
  bool isFrozen(Pid pid) const { return frozen_.contains(pid); }
  // Wakes one paused application; nothing at all when it is not paused.
  void resume(Pid pid, const std::string& reason);
  // Wakes every paused application present in that workspace.
  void resumeApps(const Uuid& workspaceID, const std::string& reason);
  // For an application about to be laid out against a workspace: true when it stays paused
  // (paused and not present there, or no such workspace); otherwise false, resumed if it was
  // paused.
  bool resumeIfPresent(const plat::AppInfo& app, const Uuid& workspaceID,
                       const std::string& reason);
  // The application quit or crashed: whatever of it is still stopped runs again, its record goes.
  void appTerminated(Pid pid);
  // Wakes every paused application.
  void resumeAll(const std::string& reason);
  // Quit or reset has begun: no pass runs from now on (the process is about to end, and what a
  // pass paused now would stay stopped until the next launch). Never undone.
  void endPasses();
  // Resumes what a previous run left paused, from "frozenV1". The first step of launch.
  void recoverFromPreviousRun();
  // Once per process: observes the settings and applies them. A second call does nothing.
  void start();
  bool started() const { return started_; }

  // The paused applications, by pid (the settings page lists them).
  const std::map<Pid, Record>& frozen() const { return frozen_; }

  // ---- The pass (FreezePass.cpp) ----
  // Applies the on/off switch and wakes paused applications that may no longer be paused.
  void settingsChanged();
  static bool isSystemApp(const plat::AppInfo& app);

  // ---- Measurements (FreezeMeasures.cpp) ----
  // Pids of the running applications that may have a user interface.
  static std::set<Pid> guiPIDs();
  Measure measure(const std::vector<Pid>& tree) const;
  void addSample(Pid pid, double t, double cpu);
  std::optional<double> cpuPercent(Pid pid) const;
  // None when the audio check is unavailable; otherwise what each process does with sound.
  std::optional<std::map<Pid, std::string>> audioActivePIDs();
  bool cameraInUse();
  std::optional<std::string> recentAssertion(const std::set<Pid>& pids);
  std::set<Pid> activeEventTapPIDs();

 private:
  // ---- Records ----
  // Writes "frozenV1" from frozen_ (removes it when nothing is paused); false when the record is
  // not safely stored.
  bool persist();
  // The identity check and the signal, in one step; true when it was sent.
  static bool signal(const Proc& proc, bool stop, int* errnoOut = nullptr);
  void freeze(const plat::AppInfo& app, const std::vector<Pid>& tree, const ProcessTable& table,
              double hidden, double cpu, double footprintMB);
  bool hasPresence(Pid pid, const std::string& bundleID, const Workspace& workspace) const;
  void post() const;

  // ---- The pass ----
  void tick();
  bool structurallyEligible(const plat::AppInfo& app, const std::set<Uuid>& current,
                            const std::map<Pid, std::set<Uuid>>& pidWorkspaces,
                            const std::set<Pid>& showing);
  bool allowed(const std::string& bundleID) const;
  std::map<Pid, std::set<Uuid>> workspacesByPID() const;
  double minMemoryMB() const;
  double delay() const;
  bool dryRun() const;
  std::optional<std::string> busyReason(const plat::AppInfo& app, const std::vector<Pid>& tree,
                                        const ProcessTable& table, Camera& camera);
  void logBusy(Pid pid, const std::string& bundleID, const std::string& reason, double now);

  // ---- Fields, in the model's order ----
  std::map<Pid, Record> frozen_;
  std::map<Pid, double> hiddenSince_;
  std::map<Pid, std::vector<FreezeCore::Sample>> samples_;
  std::map<Pid, double> lastBusyLog_;
  std::map<Pid, double> lastSmallLog_;
  std::map<Pid, double> lastWouldLog_;
  bool audioUnavailableLogged_ = false;
  // The other sources that may be missing on this system, each reported once per run.
  bool cameraUnavailableLogged_ = false;
  bool assertionsUnavailableLogged_ = false;
  bool tapsUnavailableLogged_ = false;
  plat::Token timer_;
  bool started_ = false;
  bool ended_ = false;
  plat::Token settingsObserver_;
  Lifetime alive_;
};

template <>
struct json::Coder<SmartFreeze::Proc> {
  static void write(Writer& out, const SmartFreeze::Proc& p);
  static SmartFreeze::Proc decode(const Json& j);
};
template <>
struct json::Coder<SmartFreeze::Record> {
  static void write(Writer& out, const SmartFreeze::Record& r);
  static SmartFreeze::Record decode(const Json& j);
};

}  // namespace vemble
