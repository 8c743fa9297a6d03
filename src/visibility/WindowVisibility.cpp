#include "visibility/WindowVisibility.h"

#include <vector>

#include "base/Value.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "platform/Notifications.h"
#include "platform/Platform.h"
#include "tracking/WindowTracker.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

namespace {

constexpr std::string_view kLog = "Visibility";
constexpr std::string_view kHiddenHereKey = "hiddenHereV1";

std::string nameOf(const plat::AppInfo& app) {
  return app.bundleID.value_or(app.name.value_or("?"));
}

}  // namespace

WindowVisibility::WindowVisibility() : hiddenHere(loadHiddenHere()) {}

WindowVisibility& WindowVisibility::shared() {
  return plat::services().get<WindowVisibility>();
}

// ---- Layout ----

void WindowVisibility::applyLayout(const Uuid& target,
                                   const std::optional<Uuid>& claimUntrackedInto, bool focus,
                                   bool launching) {
  if (layoutWatch) layoutWatch({target, claimUntrackedInto, focus, launching});
}
void WindowVisibility::refresh(const plat::AppInfo&) {}
void WindowVisibility::recoverFromPreviousRun() {}
void WindowVisibility::restoreAll() {}

void WindowVisibility::requestReparkAll() {
  reparkAll_ = true;
}

void WindowVisibility::hideForWorkspace(const plat::AppInfo&) {}

bool WindowVisibility::openNewWindowHere(const plat::AppInfo&, std::function<void()>) {
  return false;
}

void WindowVisibility::primeSwitcher(const Uuid&, const plat::AppInfo&,
                                     std::function<bool(WindowID, const plat::AXElement&)>) {}

std::vector<plat::AppInfo> WindowVisibility::shownPinnedApps(Pid) {
  return {};
}

void WindowVisibility::showPrompt(const plat::AppInfo&, const std::optional<plat::AXElement>&) {}
void WindowVisibility::rememberSafariProfile(const Uuid&) {}

// ---- Parked windows ----

void WindowVisibility::windowMoved(WindowID, const plat::AXElement&) {}

std::optional<Rect> WindowVisibility::placeNewWindow(const plat::AXElement&, const plat::AppInfo&) {
  return std::nullopt;
}

bool WindowVisibility::isParked(WindowID wid) const {
  return parked.contains(wid);
}

bool WindowVisibility::isInParkZone(const Rect&) const {
  return false;
}

void WindowVisibility::forgetParked(WindowID wid) {
  parked.erase(wid);
}

void WindowVisibility::remapParked(WindowID old, WindowID to) {
  auto it = parked.find(old);
  if (it == parked.end()) return;
  ParkedWindow record = it->second;
  parked.erase(it);
  record.windowID = to;
  parked[to] = record;
}

void WindowVisibility::forgetApp(Pid pid) {
  std::erase_if(parked, [pid](const auto& e) { return e.second.pid == pid; });
  parkedMain.erase(pid);
}

void WindowVisibility::mainIsHere(Pid pid) {
  parkedMain.erase(pid);
}

// ---- Applications the program hid ----

bool WindowVisibility::isOurs(Pid) const {
  return false;
}

void WindowVisibility::userUnhid(Pid) {}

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

void WindowVisibility::keepHiddenHere(const plat::AppInfo& app) {
  plat::logf(kLog, plat::Level::Default,
             "hidden here: %{public}@ was handed the front, moving focus here", nameOf(app));
}

void WindowVisibility::keepFocusHere(const plat::AppInfo& app) {
  plat::logf(kLog, plat::Level::Default,
             "%{public}@ was handed the front (an app hid or quit), focus stays here", nameOf(app));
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
