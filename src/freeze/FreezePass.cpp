// The settings handler that starts and stops the pass, and the 10 s pass: which applications are
// candidates, the delay, the memory floor, the busy checks in their order, the dry run and the
// throttled log lines.

#include <algorithm>
#include <limits>
#include <utility>

#include "base/Value.h"
#include "freeze/FreezeLog.h"
#include "freeze/SmartFreeze.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/Processes.h"
#include "platform/RunLoop.h"
#include "platform/WindowServer.h"
#include "store/Engine.h"
#include "store/SettingsManager.h"
#include "tracking/WindowTracker.h"
#include "visibility/WindowVisibility.h"
#include "workspaces/PracticeBuilds.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

namespace {

using freeze::kLog;
constexpr double kDefaultDelay = 120;
constexpr double kDefaultMinMemoryMB = 500;
constexpr double kSmallLogEvery = 600;
constexpr double kBusyLogEvery = 60;
constexpr double kWouldLogEvery = 60;

// Whether a throttled line may be logged now; the last time is then set to now.
bool throttle(std::map<Pid, double>& last, Pid pid, double now, double every) {
  auto it = last.find(pid);
  if (it != last.end() && !FreezeCore::atLeast(now, it->second, every)) return false;
  last[pid] = now;
  return true;
}

bool isVisible(const plat::AppInfo& app, const std::set<Pid>& showing) {
  return !app.hidden && showing.contains(app.pid);
}

// Whether `pid` is among the ancestors of `self` in the table. The tree of an application leaves
// out every application, this program included, so the tree alone never shows that the
// application started this program (a terminal it was started from).
bool isAncestor(Pid pid, Pid self, const ProcessTable& table) {
  std::set<Pid> seen;
  for (auto it = table.info.find(self); it != table.info.end() && seen.insert(it->first).second;
       it = table.info.find(it->second.ppid))
    if (it->second.ppid == pid) return true;
  return false;
}

}  // namespace

// ---- Settings ----

double SmartFreeze::delay() const {
  std::optional<double> d = readWith(asDouble, plat::defaults().get("smartFreezeDelay"));
  return d && *d > 0 ? *d : kDefaultDelay;
}

double SmartFreeze::minMemoryMB() const {
  return readWith(asDouble, plat::defaults().get("smartFreezeMinMemoryMB"))
      .value_or(kDefaultMinMemoryMB);
}

bool SmartFreeze::dryRun() const {
  return readWith(asBool, plat::defaults().get("smartFreezeDryRun")).value_or(false);
}

void SmartFreeze::settingsChanged() {
  if (!started_) return;
  if (SettingsManager::shared().smartFreezeEnabled()) {
    if (!timer_ && !ended_) {
      std::weak_ptr<bool> alive = alive_;
      timer_ = plat::mainLoop().repeating(
          tickInterval, 1, plat::kCommonModes,
          [this, alive] {
            if (auto a = alive.lock(); a && *a) tick();
          },
          "SmartFreeze.tick");
      plat::logf(kLog, plat::Level::Info, "enabled (delay %.0fs, min %.0f MB%{public}@)", delay(),
                 minMemoryMB(), dryRun() ? ", dry run" : "");
    }
    for (const auto& [pid, record] : std::map<Pid, Record>(frozen_))
      if (!allowed(record.bundleID)) resume(pid, "settings changed");
  } else {
    timer_.reset();
    resumeAll("Dodar Idovav turned off");
    hiddenSince_.clear();
    samples_.clear();
  }
}

// ---- Who may be paused ----

bool SmartFreeze::allowed(const std::string& bundleID) const {
  if (bundleID == plat::apps().self().bundleID()) return false;
  if (WorkspaceManager::ignoredBundleIDs().contains(bundleID)) return false;
  if (practiceBundleIDs().contains(bundleID)) return false;
  std::optional<std::vector<std::string>> only =
      readWith(asStringArray, plat::defaults().get("smartFreezeTestOnly"));
  if (only && !only->empty() && std::find(only->begin(), only->end(), bundleID) == only->end())
    return false;
  SettingsManager& settings = SettingsManager::shared();
  std::vector<std::string> pinned = settings.pinnedBundleIDs();
  if (std::find(pinned.begin(), pinned.end(), bundleID) != pinned.end()) return false;
  return settings.freezeMode(bundleID) != SettingsManager::FreezeMode::never;
}

bool SmartFreeze::isSystemApp(const plat::AppInfo& app) {
  return !app.bundlePath || app.bundlePath->starts_with("/System/");
}

std::map<Pid, std::set<Uuid>> SmartFreeze::workspacesByPID() const {
  std::map<Pid, std::set<Uuid>> out;
  const auto& workspaces = WorkspaceManager::shared().workspaces();
  const WindowTracker& tracker = WindowTracker::shared();
  // Windows the tracker does not know are described by the window server, all in one request.
  std::vector<WindowID> unknown;
  for (const Workspace& w : workspaces)
    for (WindowID wid : w.windowIDs)
      if (!tracker.pid(wid)) unknown.push_back(wid);
  std::map<WindowID, Pid> described;
  if (!unknown.empty())
    if (auto list = plat::windowServer().describe(unknown))
      for (const plat::WinDesc& d : *list)
        if (d.number && d.owner) described.emplace(*d.number, *d.owner);
  for (const Workspace& w : workspaces)
    for (WindowID wid : w.windowIDs) {
      std::optional<Pid> owner = tracker.pid(wid);
      if (!owner)
        if (auto it = described.find(wid); it != described.end()) owner = it->second;
      if (owner) out[*owner].insert(w.id);
    }
  return out;
}

bool SmartFreeze::structurallyEligible(const plat::AppInfo& app, const std::set<Uuid>& current,
                                       const std::map<Pid, std::set<Uuid>>& pidWorkspaces,
                                       const std::set<Pid>& showing) {
  if (app.policy != plat::Policy::Regular || app.terminated) return false;
  if (app.pid == plat::processTable().selfPid()) return false;
  if (!app.bundleID || !allowed(*app.bundleID)) return false;
  if (isSystemApp(app) || isVisible(app, showing) || app.active) return false;
  std::set<Uuid> workspaces;
  if (auto it = pidWorkspaces.find(app.pid); it != pidWorkspaces.end()) workspaces = it->second;
  for (const Workspace& w : WorkspaceManager::shared().workspaces())
    if (std::find(w.bundleIDs.begin(), w.bundleIDs.end(), *app.bundleID) != w.bundleIDs.end())
      workspaces.insert(w.id);
  if (workspaces.empty()) return false;
  return std::none_of(workspaces.begin(), workspaces.end(),
                      [&](const Uuid& id) { return current.contains(id); });
}

// ---- Busy checks ----

void SmartFreeze::logBusy(Pid pid, const std::string& bundleID, const std::string& reason,
                          double now) {
  if (!throttle(lastBusyLog_, pid, now, kBusyLogEvery)) return;
  plat::logf(kLog, dryRun() ? plat::Level::Default : plat::Level::Info,
             "busy %{public}@: %{public}@", bundleID, reason);
}

std::optional<std::string> SmartFreeze::busyReason(const plat::AppInfo& app,
                                                   const std::vector<Pid>& tree,
                                                   const ProcessTable& table, Camera& camera) {
  std::optional<double> pct = cpuPercent(app.pid);
  if (!pct) {
    auto it = samples_.find(app.pid);
    return FreezeCore::measuringText(it == samples_.end() ? 0 : FreezeCore::sampleSpan(it->second));
  }
  if (*pct > FreezeCore::cpuBusyPercent) return FreezeCore::cpuText(*pct);

  const std::set<Pid> inTree(tree.begin(), tree.end());
  if (auto audio = audioActivePIDs())
    for (const auto& [pid, state] : *audio)
      if (inTree.contains(pid)) return FreezeCore::audioText(state, pid);

  if (camera == Camera::notAsked) camera = cameraInUse() ? Camera::yes : Camera::no;
  if (camera == Camera::yes) return std::string("a camera is in use (no per-app attribution)");

  if (app.bundleID && FreezeCore::terminals().contains(*app.bundleID))
    for (Pid pid : tree) {
      if (pid == app.pid) continue;
      auto it = table.info.find(pid);
      std::string name = it == table.info.end() ? "?" : it->second.name;
      if (!FreezeCore::isIdleInTerminal(name)) return FreezeCore::runningText(name, pid);
    }

  return recentAssertion(inTree);
}

// ---- The pass ----

void SmartFreeze::tick() {
  WorkspaceManager& wm = WorkspaceManager::shared();
  if (!started_ || ended_ || !Engine::running() ||
      !SettingsManager::shared().smartFreezeEnabled() || wm.isSwitching())
    return;
  const Workspace* active = nullptr;
  for (const Workspace& w : wm.workspaces())
    if (wm.activeWorkspaceID() && w.id == *wm.activeWorkspaceID()) active = &w;
  if (!active) return;

  const double now = plat::clock().media();
  const std::map<Pid, std::set<Uuid>> pidWorkspaces = workspacesByPID();
  std::set<Pid> showing = WindowVisibility::shared().appsShowingWindows();

  std::set<Uuid> current;
  std::vector<Workspace> currentWorkspaces;
  if (wm.perDisplay()) {
    current = wm.currentWorkspaceIDs();
    for (const Workspace& w : wm.workspaces())
      if (current.contains(w.id)) currentWorkspaces.push_back(w);
  } else {
    current = {active->id};
    currentWorkspaces = {*active};
  }

  // Paused applications that came back into view or may no longer be paused.
  for (const auto& [pid, record] : std::map<Pid, Record>(frozen_)) {
    std::optional<plat::AppInfo> app = plat::apps().byPid(pid);
    if (!app || app->terminated) {
      appTerminated(pid);
      continue;
    }
    constexpr const char* kBack = "visible or no longer eligible";
    if (isVisible(*app, showing)) {
      resume(pid, kBack);
      WindowVisibility::shared().refresh(*app);
      continue;
    }
    const std::string bundle = record.bundleID;
    if (app->active ||
        std::any_of(currentWorkspaces.begin(), currentWorkspaces.end(),
                    [&, p = pid](const Workspace& w) { return hasPresence(p, bundle, w); }) ||
        !allowed(bundle))
      resume(pid, kBack);
  }

  std::vector<plat::AppInfo> candidates;
  for (const plat::AppInfo& app : plat::apps().running())
    if (!frozen_.contains(app.pid) && structurallyEligible(app, current, pidWorkspaces, showing))
      candidates.push_back(app);
  if (candidates.empty()) {
    hiddenSince_.clear();
    samples_.clear();
    return;
  }

  ProcessTable table = ProcessTable::snapshot();
  std::set<Pid> gui = guiPIDs();
  struct Measured {
    plat::AppInfo app;
    double footprintMB = 0;
  };
  std::vector<Measured> measured;
  const plat::Level chatty = dryRun() ? plat::Level::Default : plat::Level::Info;
  const Pid self = plat::processTable().selfPid();
  SettingsManager& settings = SettingsManager::shared();

  for (const plat::AppInfo& app : candidates) {
    const std::string bundle = app.bundleID.value_or("?");
    std::vector<Pid> tree = table.tree(app.pid, gui);
    if (std::find(tree.begin(), tree.end(), self) != tree.end() || isAncestor(app.pid, self, table))
      continue;
    Measure m = measure(tree);
    if (settings.freezeMode(bundle) == SettingsManager::FreezeMode::smart &&
        m.footprintMB < minMemoryMB()) {
      if (throttle(lastSmallLog_, app.pid, now, kSmallLogEvery))
        plat::logf(kLog, chatty, "too small %{public}@ %.0f MB", bundle, m.footprintMB);
      continue;
    }
    measured.push_back({app, m.footprintMB});
    addSample(app.pid, now, m.cpuSeconds);
    if (!hiddenSince_.contains(app.pid)) {
      hiddenSince_[app.pid] = now;
      plat::logf(kLog, chatty, "candidate %{public}@ hidden 0s, %.0f MB", bundle, m.footprintMB);
    }
  }

  // Out-of-sight clocks and samples start afresh for whatever is not a measured candidate now.
  auto isMeasured = [&](Pid pid) {
    return std::any_of(measured.begin(), measured.end(),
                       [pid](const Measured& e) { return e.app.pid == pid; });
  };
  std::erase_if(hiddenSince_, [&](const auto& e) { return !isMeasured(e.first); });
  std::erase_if(samples_, [&](const auto& e) { return !isMeasured(e.first); });

  Camera camera = Camera::notAsked;
  for (const Measured& entry : measured) {
    const plat::AppInfo& app = entry.app;
    auto since = hiddenSince_.find(app.pid);
    if (since == hiddenSince_.end()) continue;
    const double hidden = now - since->second;
    if (!FreezeCore::atLeast(now, since->second, delay())) continue;

    const std::string bundle = app.bundleID.value_or("?");
    const SettingsManager::FreezeMode mode = settings.freezeMode(bundle);
    std::vector<Pid> tree = table.tree(app.pid, gui);
    if (mode == SettingsManager::FreezeMode::smart) {
      if (auto reason = busyReason(app, tree, table, camera)) {
        logBusy(app.pid, bundle, *reason, now);
        continue;
      }
      // Again on fresh data: the first look may be up to a pass old.
      table = ProcessTable::snapshot();
      gui = guiPIDs();
      tree = table.tree(app.pid, gui);
      addSample(app.pid, plat::clock().media(), measure(tree).cpuSeconds);
      Camera fresh = Camera::notAsked;
      if (auto reason = busyReason(app, tree, table, fresh)) {
        logBusy(app.pid, bundle, *reason, now);
        continue;
      }
    } else {
      table = ProcessTable::snapshot();
      gui = guiPIDs();
    }

    tree = table.tree(app.pid, gui);
    const std::set<Pid> taps = activeEventTapPIDs();
    if (std::any_of(tree.begin(), tree.end(), [&](Pid p) { return taps.contains(p); })) {
      logBusy(app.pid, bundle, "holds an active event tap", now);
      continue;
    }

    showing = WindowVisibility::shared().appsShowingWindows();
    std::optional<plat::AppInfo> fresh = plat::apps().byPid(app.pid);
    if (!fresh || fresh->terminated || isVisible(*fresh, showing) || fresh->active) continue;

    const double cpu = cpuPercent(app.pid).value_or(0);
    if (dryRun()) {
      if (throttle(lastWouldLog_, app.pid, now, kWouldLogEvery))
        plat::logf(kLog, plat::Level::Default,
                   "WOULD FREEZE %{public}@ pid %{public}d (hidden %.0fs, cpu %.1f%%, %.0f MB, "
                   "mode %{public}@)",
                   bundle, app.pid, hidden, cpu, entry.footprintMB, rawValue(mode));
      continue;
    }
    freeze(*fresh, tree, table, hidden, cpu, entry.footprintMB);
  }
}

}  // namespace vemble
