// Saving the session: "sessionV1" written after changes and title changes, the quit records that
// bring an application's windows back when it reopens, and the boot and login session a save is
// stamped with.

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/Json.h"
#include "base/Value.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/Processes.h"
#include "platform/WindowServer.h"
#include "windows/WindowHelpers.h"
#include "workspaces/ManagerShared.h"
#include "workspaces/PracticeBuilds.h"
#include "workspaces/RegistryCalls.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

using namespace manager;

namespace {

constexpr std::string_view kSessionKey = "sessionV1";
constexpr std::string_view kQuitRecordsKey = "appQuitWindowsV1";
constexpr double kTitleSaveDelay = 3.0;
// Counts windows over all records together, not per application.
constexpr size_t kQuitRecordWindowLimit = 200;
// The Browser build's record, which older builds left behind.
constexpr std::string_view kStalePracticeRecord = "com.vemble.app.practice";

Date wallNow() {
  return Date::fromWall(plat::clock().wall());
}

template <class T>
void storeJson(std::string_view key, const T& value) {
  // A record is about as long as the last one of its kind: one allocation, no growing.
  static size_t lastSize = 0;
  // A previous record of 8000 bytes asks for 9000, an eighth more. lastSize exists once per type
  // T, so sessions and quit records do not disturb each other's estimate. If encoding fails,
  // nothing is written and the stored value stays.
  if (auto data = json::encodeData(value, lastSize + lastSize / 8)) {
    lastSize = data->size();
    plat::defaults().set(key, std::move(*data));
  }
}

// Stored bytes that did not read are kept aside before the next save replaces them.
void keepUnreadable(std::string_view key, std::string_view what) {
  std::string kept = plat::defaults().keepUnreadable(key);
  if (!kept.empty())
    plat::logf(kLog, plat::Level::Error, "unreadable %{public}@ kept in %{public}@", what, kept);
}

}  // namespace

// A process number can be given out again after its process ends; together with the start time it
// identifies one process. Empty when the process table has no entry for the number.
std::optional<ProcessStamp> manager::processStamp(Pid pid) {
  std::optional<plat::ProcInfo> info = plat::processTable().info(pid);
  if (!info) return std::nullopt;
  return ProcessStamp{pid, info->start.sec, info->start.usec};
}

// Writes the model as it is now. Both scheduled saves are cancelled first, since this one covers
// them, and their handles are cleared: windowTitleChanged schedules nothing while either is set.
// Nothing is written before the restore has run, while saving is frozen, or without an active
// workspace and Main.
void WorkspaceManager::saveSession() {
  for (auto* work : {&saveWork_, &titleSaveWork_})
    if (*work) (*work)->cancel(), work->reset();
  if (!sessionLoaded_ || sessionFrozen_ || !activeWorkspaceID_ || !mainWorkspaceID_) return;

  std::vector<WindowID> ids;
  for (const Workspace& w : workspaces_)
    ids.insert(ids.end(), w.windowIDs.begin(), w.windowIDs.end());
  std::vector<SavedWindow> windows;
  // Windows of the practice applications get no entry here, although their numbers stay in the
  // workspaces. The process is filled in further down.
  for (auto& [id, print] : RegistryCalls::windowPrints(ids))
    if (!practiceBundleIDs().contains(print.bundleID))
      windows.push_back({id, std::move(print), std::nullopt});
  // Each window's process, so that a relaunch can tell the window from a new one given its number.
  std::vector<WindowID> unknown;
  // Windows the registry has no process for are collected, so that one query describes them all.
  for (const SavedWindow& w : windows)
    if (!RegistryCalls::pid(w.id)) unknown.push_back(w.id);
  std::unordered_map<WindowID, FrameAndOwner> described;
  if (!unknown.empty()) described = windowBoundsAndOwners(unknown);
  // One lookup per process, however many windows it has; a failed lookup is remembered too.
  std::map<Pid, std::optional<ProcessStamp>> stamps;
  for (SavedWindow& w : windows) {
    // The registry's answer wins and the description is the fallback, where a process number of 0
    // or less counts as none. A window without a process is still saved, with its process left
    // empty.
    std::optional<Pid> pid = RegistryCalls::pid(w.id);
    if (auto it = described.find(w.id); !pid && it != described.end() && it->second.pid > 0)
      pid = it->second.pid;
    if (!pid) continue;
    auto [stamp, fresh] = stamps.try_emplace(*pid);
    if (fresh) stamp->second = processStamp(*pid);
    w.process = stamp->second;
  }

  Session s;
  s.workspaces = workspaces_;
  s.activeID = *activeWorkspaceID_;
  s.mainID = *mainWorkspaceID_;
  s.lastActivated = lastActivated_;
  s.colorCounter = colorCounter_;
  s.bootTime = bootTime();
  s.savedAt = wallNow();
  s.windows = std::move(windows);
  // The windows and their deadline are written together or not at all, because restoreSession
  // resumes the wait only when it finds both.
  if (pendingUntil_ && !pendingWindows_.empty()) {
    s.pending = pendingWindows_;
    s.pendingUntil = pendingUntil_;
  }
  s.focusOrder = RegistryCalls::windowMRU();
  s.loginSession = loginSession();
  if (perDisplay_ && !displayCurrent_.empty()) s.displayCurrent = displayCurrent_;
  storeJson(kSessionKey, s);
}

// The delay runs from the first change and later ones do not restart it: titles changing at 0, 1
// and 2 seconds lead to one save at 3. A model save that is already scheduled will include the
// title, so none is added.
void WorkspaceManager::windowTitleChanged() {
  if (!sessionLoaded_ || titleSaveWork_ || saveWork_) return;
  titleSaveWork_ = plat::mainLoop().postAfter(
      kTitleSaveDelay,
      [this, alive = std::weak_ptr<bool>(alive_)] {
        // The manager may be gone when the delay ends, so alive_ is checked before this is
        // touched.
        if (auto live = alive.lock(); live && *live) saveSession();
      },
      "titleSave");
}

// Keeps one record per application: a new quit replaces the earlier record, and a quit without
// windows removes it, so that a reopening does not bring back an outdated set.
void WorkspaceManager::awaitReopen(const std::vector<QuitWindow>& windows, const std::string& app) {
  if (!sessionLoaded_ || practiceBundleIDs().contains(app)) return;
  if (windows.empty()) {
    if (quitRecords_.erase(app) > 0) saveQuitRecords();
    return;
  }
  QuitRecord record{wallNow(), {}};
  for (const QuitWindow& w : windows) record.windows.push_back({w.workspace, w.print, w.id});
  quitRecords_[app] = std::move(record);
  saveQuitRecords();
  plat::logf(kLog, plat::Level::Default,
             "%{public}@ quit: %{public}d windows go back when it reopens", app,
             static_cast<int64_t>(windows.size()));
}

// Trims the records to the window limit, oldest quit first, then stores them. With records of 90,
// 80 and 70 windows from old to new, the total of 240 exceeds 200; dropping the 90 leaves 150 and
// the loop stops. Whole records go, so a single one of 250 windows is dropped as well.
void WorkspaceManager::saveQuitRecords() {
  size_t total = 0;
  std::vector<std::pair<std::string, Date>> byAge;
  for (const auto& [bundle, record] : quitRecords_) {
    total += record.windows.size();
    byAge.emplace_back(bundle, record.quitAt);
  }
  std::stable_sort(byAge.begin(), byAge.end(),
                   [](const auto& a, const auto& b) { return a.second < b.second; });
  // byAge holds copies of the keys, so erasing from quitRecords_ does not disturb this loop.
  for (const auto& [bundle, quitAt] : byAge) {
    if (total <= kQuitRecordWindowLimit) break;
    total -= quitRecords_[bundle].windows.size();
    quitRecords_.erase(bundle);
  }
  storeJson(kQuitRecordsKey, quitRecords_);
}

void WorkspaceManager::dropEmptyQuitRecords() {
  std::erase_if(quitRecords_, [](const auto& e) { return e.second.windows.empty(); });
  saveQuitRecords();
}

// Returns the records without touching quitRecords_; the caller has to store them there. A missing
// or unreadable record gives an empty set.
QuitRecords WorkspaceManager::loadQuitRecords() {
  auto stored = plat::defaults().get(kQuitRecordsKey);
  const Bytes* data = stored ? asBytes(*stored) : nullptr;
  if (!data) return {};
  auto records = json::decode<QuitRecords>(*data);
  if (!records) {
    keepUnreadable(kQuitRecordsKey, "quit records");
    return {};
  }
  // Written with storeJson directly, because saveQuitRecords would write the member and not the
  // records just read.
  if (records->erase(std::string(kStalePracticeRecord)) > 0) storeJson(kQuitRecordsKey, *records);
  return *records;
}

// Tries a full decode first, then salvageSession, which yields workspaces without their windows,
// and otherwise answers with nothing. The unreadable bytes are set aside before either fallback,
// since restoreSession schedules a save that replaces them.
std::optional<Session> WorkspaceManager::storedSession() {
  std::optional<Value> stored = plat::defaults().get(kSessionKey);
  if (!stored) return std::nullopt;
  // This text remains the logged reason when the stored value is not bytes; otherwise the decoder
  // is given the string for its own reason.
  std::string why = "not data";
  const Bytes* data = asBytes(*stored);
  if (data)
    if (auto session = json::decode<Session>(*data, &why)) return session;
  // The next save replaces it: its bytes are kept first.
  keepUnreadable(kSessionKey, "stored session");
  if (data)
    if (std::optional<Session> some = salvageSession(*data)) {
      plat::logf(kLog, plat::Level::Error,
                 "stored session unreadable (%{public}@): %{public}d workspaces restored without "
                 "their windows",
                 why, static_cast<int64_t>(some->workspaces.size()));
      return some;
    }
  plat::logf(kLog, plat::Level::Error, "stored session unreadable (%{public}@): not restored", why);
  return std::nullopt;
}

int64_t WorkspaceManager::bootTime() {
  return plat::system().bootTime();
}

// Empty when there is no session dictionary or it lacks the key. A save stamped with an empty
// value is later judged by boot time alone.
std::optional<std::string> WorkspaceManager::loginSession() {
  auto dict = plat::windowServer().sessionDictionary();
  if (!dict) return std::nullopt;
  const Value* v = dict->find("CGSSessionUniqueSessionUUID");
  return v ? asString(*v) : std::nullopt;
}

}  // namespace vemble
