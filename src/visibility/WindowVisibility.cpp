#include "visibility/WindowVisibility.h"

#include <algorithm>
#include <vector>

#include "base/Value.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "platform/Notifications.h"
#include "platform/Platform.h"
#include "platform/RunLoop.h"
#include "store/Engine.h"
#include "store/SettingsManager.h"
#include "tracking/WindowHelpers.h"
#include "tracking/WindowTracker.h"
#include "visibility/VisibilityLog.h"
#include "visibility/core/ParkGeometry.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

using visibility::kLog;

namespace {

constexpr std::string_view kHiddenHereKey = "hiddenHereV1";

}  // namespace

WindowVisibility::WindowVisibility()
    : hiddenHere(loadHiddenHere()),
      restackQueue(plat::dispatch().serial("com.vemble.restack", plat::Qos::UserInteractive)) {}

WindowVisibility::~WindowVisibility() {
  alive_.end();
}

WindowVisibility& WindowVisibility::shared() {
  return plat::services().get<WindowVisibility>();
}

void WindowVisibility::later(double seconds, std::function<void()> fn, std::string_view what) {
  plat::mainLoop().postAfter(
      seconds,
      [alive = weak(), fn = std::move(fn)] {
        if (auto a = alive.lock(); a && *a) fn();
      },
      what);
}

bool WindowVisibility::isPinned(std::string_view bundleID) {
  return SettingsManager::shared().isPinned(bundleID);
}

// ---- Records and clean-ups ----

void WindowVisibility::persist() {
  std::map<Pid, std::string> hidden = hiddenApps;
  for (const auto& [pid, bundleID] : unhiding) hidden.emplace(pid, bundleID);  // hiddenApps wins
  plat::Defaults& defaults = plat::defaults();
  if (parked.empty() && hidden.empty()) {
    defaults.remove(recoveryKey);
    return;
  }
  std::vector<RecoveryRecord::HiddenApp> hiddenList;
  for (const auto& [pid, bundleID] : hidden) hiddenList.push_back({pid, bundleID});
  // A switch writes the record twice with thousands of windows parked: only what changed since
  // the last write is encoded again.
  std::optional<Bytes> data = recordEncoder_.encode(parked, hiddenList);
  if (!data) return;  // only a frame that is not finite fails; the previous record stays
  defaults.set(recoveryKey, std::move(*data));
}

bool WindowVisibility::isParked(WindowID wid) const {
  return parked.contains(wid);
}

bool WindowVisibility::isOurs(Pid pid) const {
  return hiddenApps.contains(pid) || unhiding.contains(pid);
}

void WindowVisibility::mainIsHere(Pid pid) {
  parkedMain.erase(pid);
}

void WindowVisibility::forgetApp(Pid pid) {
  axQueues.erase(pid);
  hiddenApps.erase(pid);
  unhiding.erase(pid);
  std::erase_if(parked, [pid](const auto& e) { return e.second.pid == pid; });
  parkedMain.erase(pid);  // a process that is gone has no main window to remember
  persist();
}

void WindowVisibility::dropRecordsOfDeadApps() {
  std::set<Pid> live;
  for (const plat::AppInfo& app : plat::apps().running())
    if (!app.terminated) live.insert(app.pid);
  std::erase_if(parked, [&](const auto& e) { return !live.contains(e.second.pid); });
  std::erase_if(hiddenApps, [&](const auto& e) { return !live.contains(e.first); });
}

void WindowVisibility::forgetParked(WindowID wid) {
  if (parked.erase(wid) > 0) persist();
  reparkTimes.erase(wid);
}

void WindowVisibility::remapParked(WindowID old, WindowID to) {
  auto it = parked.find(old);
  if (it == parked.end()) return;
  ParkedWindow record = it->second;
  parked.erase(it);
  record.windowID = to;
  parked[to] = record;
  persist();
}

void WindowVisibility::requestReparkAll() {
  reparkAll = true;
}

// ---- Park geometry against the current displays ----

bool WindowVisibility::isMeaningfullyVisible(const Rect& frame) const {
  return ParkGeometry::isMeaningfullyVisible(frame, displayBounds());
}

bool WindowVisibility::isInParkZone(const Rect& frame) const {
  return ParkGeometry::isInParkZone(frame, displayBounds());
}

// ---- Hidden here ----

bool WindowVisibility::isHiddenHere(std::string_view bundleID, const Uuid& in) const {
  auto it = hiddenHere.find(in);
  return it != hiddenHere.end() && it->second.contains(std::string(bundleID));
}

bool WindowVisibility::showHere(const plat::AppInfo& app, bool refresh) {
  const auto& active = WorkspaceManager::shared().activeWorkspaceID();
  if (!active || !app.bundleID) return false;
  auto it = hiddenHere.find(*active);
  if (it == hiddenHere.end() || it->second.erase(*app.bundleID) == 0) return false;
  if (it->second.empty()) hiddenHere.erase(it);
  saveHiddenHere();
  plat::logf(kLog, plat::Level::Default, "shown here again: %{public}@", *app.bundleID);
  if (refresh) this->refresh(app);
  plat::notes().post(std::string(hiddenHereChanged));
  WindowTracker::shared().refreshSolo();
  return true;
}

void WindowVisibility::endHiddenHere(std::string_view bundleID, const Uuid& in) {
  auto it = hiddenHere.find(in);
  if (it == hiddenHere.end() || it->second.erase(std::string(bundleID)) == 0) return;
  if (it->second.empty()) hiddenHere.erase(it);
  saveHiddenHere();
}

void WindowVisibility::forgetHiddenHere(std::string_view bundleID) {
  bool removed = false;
  for (auto it = hiddenHere.begin(); it != hiddenHere.end();) {
    removed |= it->second.erase(std::string(bundleID)) > 0;
    it = it->second.empty() ? hiddenHere.erase(it) : std::next(it);
  }
  if (removed) saveHiddenHere();
}

void WindowVisibility::pruneHiddenHere() {
  std::set<Uuid> ids;
  for (const Workspace& w : WorkspaceManager::shared().workspaces()) ids.insert(w.id);
  size_t before = hiddenHere.size();
  std::erase_if(hiddenHere, [&](const auto& e) { return !ids.contains(e.first); });
  if (hiddenHere.size() != before) saveHiddenHere();
}

void WindowVisibility::saveHiddenHere() {
  const auto& workspaces = WorkspaceManager::shared().workspaces();
  if (!workspaces.empty()) {
    std::set<Uuid> ids;
    for (const Workspace& w : workspaces) ids.insert(w.id);
    std::erase_if(hiddenHere, [&](const auto& e) { return !ids.contains(e.first); });
  }
  if (hiddenHere.empty()) {
    plat::defaults().remove(kHiddenHereKey);
    return;
  }
  Dict dict;
  for (const auto& [workspace, bundles] : hiddenHere) {
    Array list(bundles.begin(), bundles.end());  // a std::set is already in order
    dict.set(workspace.string(), std::move(list));
  }
  plat::defaults().set(kHiddenHereKey, std::move(dict));
}

std::map<Uuid, std::set<std::string>> WindowVisibility::loadHiddenHere() {
  std::map<Uuid, std::set<std::string>> out;
  auto stored = plat::defaults().get(kHiddenHereKey);
  const Dict* dict = stored ? asDict(*stored) : nullptr;
  if (!dict) return out;
  for (const auto& e : *dict) {
    auto bundles = asStringArray(e.value);
    if (!bundles) return {};  // one wrong value reads as nothing stored
    auto id = Uuid::parse(e.key);
    if (!id || bundles->empty()) continue;
    out[*id].insert(bundles->begin(), bundles->end());
  }
  return out;
}

}  // namespace vemble
