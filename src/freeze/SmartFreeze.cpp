// The records of paused applications, pausing and resuming with the identity check, the recovery
// at launch and the entry points the rest of the program calls.

#include "freeze/SmartFreeze.h"
#include "freeze/FreezeLog.h"

#include <algorithm>
#include <utility>

#include "base/Assert.h"
#include "base/Json.h"
#include "base/Value.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "platform/Notifications.h"
#include "platform/Platform.h"
#include "platform/Processes.h"
#include "platform/WindowServer.h"
#include "store/Engine.h"
#include "tracking/WindowTracker.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

namespace {

using freeze::kLog;

// Gives null for an unknown id, and the two callers read that differently: resumeApps() then does
// nothing, while resumeIfPresent() leaves the application paused.
const Workspace* findWorkspace(const Uuid& id) {
  for (const Workspace& w : WorkspaceManager::shared().workspaces())
    if (w.id == id) return &w;
  return nullptr;
}

}  // namespace

void json::Coder<SmartFreeze::Proc>::write(Writer& out, const SmartFreeze::Proc& p) {
  // The start time travels as two whole numbers, so the comparison after a relaunch is exact and
  // loses nothing to rounding.
  ObjectWriter(out).set("pid", p.pid).set("sec", p.sec).set("usec", p.usec).done();
}

SmartFreeze::Proc json::Coder<SmartFreeze::Proc>::decode(const Json& j) {
  ObjectReader r(j);
  return {r.required<Pid>("pid"), r.required<uint64_t>("sec"), r.required<uint64_t>("usec")};
}

void json::Coder<SmartFreeze::Record>::write(Writer& out, const SmartFreeze::Record& rec) {
  ObjectWriter(out)
      .set("pid", rec.pid)
      .set("bundleID", rec.bundleID)
      .set("procs", rec.procs)
      .done();
}

SmartFreeze::Record json::Coder<SmartFreeze::Record>::decode(const Json& j) {
  ObjectReader r(j);
  return {r.required<Pid>("pid"), r.required<std::string>("bundleID"),
          r.required<std::vector<SmartFreeze::Proc>>("procs")};
}

SmartFreeze::SmartFreeze() = default;

SmartFreeze::~SmartFreeze() {
  // The observer set up in start() holds this flag weakly and tests it before it touches the
  // instance, so a late note does not call into a destroyed object.
  alive_.end();
}

SmartFreeze& SmartFreeze::shared() {
  return plat::services().get<SmartFreeze>();
}

// ---- Records ----

bool SmartFreeze::persist() {
  // Rewrites the whole list from frozen_ each time, so callers change the map first and call this
  // afterwards.
  plat::Defaults& defaults = plat::defaults();
  if (frozen_.empty()) {
    defaults.remove(stateKey);
    defaults.synchronize();
    return true;
  }
  std::vector<Record> records;
  for (const auto& [pid, record] : frozen_) records.push_back(record);
  std::optional<Bytes> data = json::encodeData(records);
  // Leaves the previously stored value in place, since nothing has been set yet; freeze() takes
  // its entry back out and stores again.
  if (!data) return false;
  defaults.set(stateKey, std::move(*data));
  // The record is only as good as its place on disk: a pause may follow it at once.
  return defaults.synchronize();
}

bool SmartFreeze::signal(const Proc& proc, bool stop, int* errnoOut) {
  // The recorded start time goes along with the pid, and any result but Sent counts as failure,
  // including a pid that now belongs to another process.
  return plat::processTable().signalIfSame(proc.pid, {proc.sec, proc.usec},
                                           stop ? plat::Sig::Stop : plat::Sig::Cont,
                                           errnoOut) == plat::SendResult::Sent;
}

void SmartFreeze::post() const {
  plat::notes().post(std::string(stateChanged));
}

bool SmartFreeze::hasPresence(Pid pid, const std::string& bundleID,
                              const Workspace& workspace) const {
  // Being listed by bundle id is enough, even without a window there, and it spares the window
  // lookups below.
  if (std::find(workspace.bundleIDs.begin(), workspace.bundleIDs.end(), bundleID) !=
      workspace.bundleIDs.end())
    return true;
  const WindowTracker& tracker = WindowTracker::shared();
  for (WindowID wid : workspace.windowIDs) {
    std::optional<Pid> owner = tracker.pid(wid);
    // The tracker may not know this window's owner, so the window server is asked for that one
    // window.
    if (!owner) {
      WindowID one[] = {wid};
      if (auto described = plat::windowServer().describe(one))
        for (const plat::WinDesc& d : *described)
          if (d.number == wid && d.owner) owner = *d.owner;
    }
    // An owner that is still unknown is an empty optional, which never equals a pid, so such a
    // window proves nothing.
    if (owner == pid) return true;
  }
  return false;
}

// ---- Pausing ----

void SmartFreeze::freeze(const plat::AppInfo& app, const std::vector<Pid>& tree,
                         const ProcessTable& table, double hidden, double cpu, double footprintMB) {
  // Once endPasses() has run nothing new may be paused, even by a pass that had already begun.
  if (!Engine::running() || ended_) return;
  // The application's own start time is read afresh here, while its descendants get theirs from
  // the table the pass took. If the process is already gone there is nothing to pause.
  std::optional<plat::ProcInfo> self = plat::processTable().info(app.pid);
  if (!self) return;
  if (dryRun()) return;

  Record record{
      app.pid, app.bundleID.value_or("?"), {{app.pid, self->start.sec, self->start.usec}}};
  for (Pid pid : tree) {
    // The application already stands at procs[0], and a second entry would signal it twice.
    if (pid == app.pid) continue;
    auto it = table.info.find(pid);
    // Without a start time the identity check could not be made later, so this descendant is left
    // out of the record and keeps running.
    if (it == table.info.end()) continue;
    record.procs.push_back({pid, it->second.startSec, it->second.startUsec});
  }

  // Entered before persist(), which writes only what frozen_ holds.
  frozen_[app.pid] = record;
  if (!persist()) {
    frozen_.erase(app.pid);
    persist();  // the stored record mirrors what is paused again
    plat::logf(kLog, plat::Level::Error, "freeze %{public}@: could not record state, not pausing",
               record.bundleID);
    return;
  }

  // Written ahead: the stored record names the process before it is stopped.
  VEMBLE_ASSERT(frozen_.contains(app.pid) && !record.procs.empty() &&
                record.procs[0].pid == app.pid);
  int err = 0;
  // Only a failure on the application itself calls the pause off. No descendant has been stopped
  // by then, so dropping the record undoes everything.
  if (!signal(record.procs[0], true, &err)) {
    frozen_.erase(app.pid);
    persist();
    plat::logf(kLog, plat::Level::Error, "freeze %{public}@: SIGSTOP failed (errno %{public}d)",
               record.bundleID, err);
    return;
  }
  // Starts at 1 for the application just stopped. A descendant whose stop fails is not counted but
  // stays in the record; the later SIGCONT leaves a running process running.
  int64_t count = 1;
  for (size_t i = 1; i < record.procs.size(); ++i)
    if (signal(record.procs[i], true)) ++count;

  // Forgets the hidden time and the samples, so that measurements from before the pause are not
  // compared with those taken after it.
  hiddenSince_.erase(app.pid);
  samples_.erase(app.pid);
  plat::logf(kLog, plat::Level::Info,
             "frozen %{public}@ pid %{public}d (%{public}d processes, hidden %.0fs, cpu %.1f%%, "
             "%.0f MB)",
             record.bundleID, app.pid, count, hidden, cpu, footprintMB);
  post();
}

// ---- Resuming ----

void SmartFreeze::resume(Pid pid, const std::string& reason) {
  auto it = frozen_.find(pid);
  if (it == frozen_.end()) return;
  // Taken out of the map whole, because the bundle id is still needed for the log after the entry
  // is erased.
  Record record = std::move(it->second);
  // The deepest descendants first: the application never runs while its children are held.
  for (auto p = record.procs.rbegin(); p != record.procs.rend(); ++p) signal(*p, false);
  // The entry goes only after the signals. If the program ends in between, the stored record still
  // names these processes and the next launch merely continues them once more.
  frozen_.erase(it);
  persist();
  hiddenSince_.erase(pid);
  samples_.erase(pid);
  plat::logf(kLog, plat::Level::Info, "resumed %{public}@ pid %{public}d (%{public}@)",
             record.bundleID, pid, reason);
  post();
}

void SmartFreeze::endPasses() {
  // The flag is what freeze() tests, so it holds even for a pass under way; giving up the timer
  // token alone would not stop that one.
  ended_ = true;
  timer_.reset();
}

void SmartFreeze::resumeAll(const std::string& reason) {
  // The pids are copied first because resume() erases from frozen_, which would invalidate the
  // iterator of a loop over the map itself.
  std::vector<Pid> pids;
  for (const auto& [pid, record] : frozen_) pids.push_back(pid);
  for (Pid pid : pids)
    if (frozen_.contains(pid)) resume(pid, reason);
}

void SmartFreeze::resumeApps(const Uuid& workspaceID, const std::string& reason) {
  if (frozen_.empty()) return;
  const Workspace* workspace = findWorkspace(workspaceID);
  if (!workspace) return;
  // Both the workspace and the map are copied: resume() erases entries and posts a note, and the
  // loop must not depend on what either does to the originals.
  const Workspace copy = *workspace;
  for (const auto& [pid, record] : std::map<Pid, Record>(frozen_))
    if (hasPresence(pid, record.bundleID, copy)) resume(pid, reason);
}

bool SmartFreeze::resumeIfPresent(const plat::AppInfo& app, const Uuid& workspaceID,
                                  const std::string& reason) {
  auto it = frozen_.find(app.pid);
  if (it == frozen_.end()) return false;
  const Workspace* workspace = findWorkspace(workspaceID);
  if (!workspace) return true;
  // The bundle id is read through the iterator before resume() erases that entry; afterwards the
  // iterator must not be used.
  if (hasPresence(app.pid, it->second.bundleID, *workspace)) {
    resume(app.pid, reason);
    return false;
  }
  return true;
}

void SmartFreeze::appTerminated(Pid pid) {
  // Cleared before the lookup in frozen_, so applications that were not paused are forgotten too.
  // Otherwise a later process with the same pid would inherit these times and samples.
  hiddenSince_.erase(pid);
  samples_.erase(pid);
  lastBusyLog_.erase(pid);
  lastSmallLog_.erase(pid);
  lastWouldLog_.erase(pid);
  auto it = frozen_.find(pid);
  if (it == frozen_.end()) return;
  Record record = std::move(it->second);
  frozen_.erase(it);

  // Asked before the signals, because a process may exit as soon as it is continued. The same pid
  // with another start time counts as gone.
  std::optional<plat::ProcInfo> info = plat::processTable().info(record.procs[0].pid);
  bool stillThere =
      info && info->start == plat::StartTime{record.procs[0].sec, record.procs[0].usec};
  // Stopped children of a vanished application run again.
  for (auto p = record.procs.rbegin(); p != record.procs.rend(); ++p) signal(*p, false);
  persist();
  plat::logf(kLog, stillThere ? plat::Level::Error : plat::Level::Info,
             "dropped %{public}@ pid %{public}d: app terminated while paused%{public}@",
             record.bundleID, pid, stillThere ? " (it was still there: resumed)" : "");
  post();
}

// ---- Recovery at launch ----

void SmartFreeze::recoverFromPreviousRun() {
  plat::Defaults& defaults = plat::defaults();
  std::optional<Value> stored = defaults.get(stateKey);
  const Bytes* data = stored ? asBytes(*stored) : nullptr;
  // Ends here when nothing is stored or the value is not bytes.
  if (!data) return;
  const Bytes bytes = *data;
  // Removed before decoding: a record that cannot be read must not stop every later launch.
  defaults.remove(stateKey);
  std::optional<std::vector<Record>> records = json::decode<std::vector<Record>>(bytes);
  if (!records) {
    plat::logf(kLog, plat::Level::Error, "recovery: unreadable %{public}@ record dropped",
               stateKey);
    return;
  }
  // Pids from before a restart of the machine may now belong to others. Their start times differ,
  // so they are not signalled and a record of three processes logs "0 of 3". Nothing enters
  // frozen_, as these applications are simply running again.
  for (const Record& record : *records) {
    int64_t count = 0;
    for (auto p = record.procs.rbegin(); p != record.procs.rend(); ++p)
      if (signal(*p, false)) ++count;
    plat::logf(kLog, plat::Level::Default,
               "recovered %{public}@ pid %{public}d: %{public}d of %{public}d processes resumed",
               record.bundleID, record.pid, count, static_cast<int64_t>(record.procs.size()));
  }
  defaults.synchronize();
}

// ---- Start ----

void SmartFreeze::start() {
  if (started_) return;
  started_ = true;
  std::weak_ptr<bool> alive = alive_;
  settingsObserver_ =
      plat::notes().observe(std::string(settingsChangedName), [this, alive](const plat::Note&) {
        if (auto a = alive.lock(); a && *a) settingsChanged();
      });
  // The observer hears only of later changes, so the settings as they stand now are applied once
  // by hand.
  settingsChanged();
}

}  // namespace vemble
