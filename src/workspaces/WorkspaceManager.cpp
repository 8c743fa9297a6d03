#include "workspaces/WorkspaceManager.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "app/Engine.h"
#include "app/LogFile.h"
#include "app/SettingsManager.h"
#include "base/Json.h"
#include "base/Text.h"
#include "base/Value.h"
#include "freeze/SmartFreeze.h"
#include "input/HotkeyManager.h"
#include "onboarding/FirstRun.h"
#include "onboarding/Onboarding.h"
#include "pies/SwitchHUD.h"
#include "platform/Apps.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "platform/Notifications.h"
#include "platform/Platform.h"
#include "platform/Processes.h"
#include "platform/Screens.h"
#include "platform/WindowServer.h"
#include "tracking/WindowHelpers.h"
#include "tracking/WindowTracker.h"
#include "visibility/WindowVisibility.h"
#include "visibility/core/ParkGeometry.h"
#include "workspaces/Displays.h"
#include "workspaces/PracticeBuilds.h"
#include "workspaces/ShortcutsList.h"
#include "workspaces/core/PerDisplayCore.h"

namespace vemble {

namespace {

constexpr std::string_view kLog = "Workspaces";

// A first-run milestone, when milestones are on and no tour is running.
void reachMilestone(const std::string& step) {
  if (readWith(asBool, plat::defaults().get("firstRunTrackV1")) == true &&
      !Onboarding::shared().step())
    FirstRun::reach(step, false);
}
constexpr std::string_view kSessionKey = "sessionV1";
constexpr std::string_view kQuitRecordsKey = "appQuitWindowsV1";
constexpr std::string_view kRulesKey = "appWorkspaceRulesV1";
constexpr std::string_view kMainName = "Main";
constexpr std::string_view kNewWorkspace = "New Workspace";

constexpr double kSaveDelay = 0.5;
constexpr double kTitleSaveDelay = 3.0;
constexpr size_t kQuitRecordWindowLimit = 200;
constexpr size_t kUserPlacedLimit = 512;
// The Browser build's record, which older builds left behind.
constexpr std::string_view kStalePracticeRecord = "com.vemble.app.practice";

// The ignored set, built once per program.
struct IgnoredBundleIDs {
  std::set<std::string> ids;
  IgnoredBundleIDs() {
    ids = {"com.apple.dock",
           "com.apple.systemuiserver",
           "com.apple.WindowManager",
           "com.apple.controlcenter",
           "com.apple.notificationcenterui",
           plat::apps().self().bundleID()};
    if (auto listed = readWith(asStringArray, plat::defaults().get("ignoredBundleIDs")))
      ids.insert(listed->begin(), listed->end());
  }
};

double mediaNow() {
  return plat::clock().media();
}

Date wallNow() {
  return Date::fromWall(plat::clock().wall());
}

template <class T>
void storeJson(std::string_view key, const T& value) {
  if (auto text = json::encode(value)) plat::defaults().set(key, Bytes(text->begin(), text->end()));
}

bool contains(const std::vector<WindowID>& list, WindowID wid) {
  return std::find(list.begin(), list.end(), wid) != list.end();
}

bool contains(const std::vector<std::string>& list, std::string_view b) {
  return std::find(list.begin(), list.end(), b) != list.end();
}

// The first 8 characters of a display identifier, as the log lines show it.
std::string shortDisplay(const std::string& display) {
  return display.substr(0, 8);
}

std::string focusText(bool focus) {
  return focus ? "true" : "false";
}

int64_t wholeMilliseconds(double seconds) {
  return static_cast<int64_t>(seconds * 1000);
}

}  // namespace

// ---- Creation ----

WorkspaceManager::WorkspaceManager() {
  perDisplay_ = SettingsManager::shared().perDisplaySwitching();
  quitRecords_ = loadQuitRecords();
  plat::defaults().remove("workspacesV8");
  plat::defaults().remove("activeWorkspaceIDV8");
  Workspace main{Uuid::random(), std::string(kMainName), {}, {}, -1, std::nullopt, std::nullopt};
  // The first list matches the hotkey manager's initial count, so no observer runs.
  workspaces_ = {main};
  activeWorkspaceID_ = mainWorkspaceID_ = main.id;
  watchLogout();
}

WorkspaceManager::~WorkspaceManager() {
  *alive_ = false;
  for (auto* work : {&saveWork_, &titleSaveWork_, &pendingEndWork_, &thawWork_})
    if (*work) (*work)->cancel();
}

WorkspaceManager& WorkspaceManager::shared() {
  return plat::services().get<WorkspaceManager>();
}

const std::set<std::string>& WorkspaceManager::ignoredBundleIDs() {
  return plat::services().get<IgnoredBundleIDs>().ids;
}

void WorkspaceManager::watchLogout() {}

// ---- The list and its observer ----

void WorkspaceManager::setWorkspaces(std::vector<Workspace> list) {
  size_t before = workspaces_.size();
  workspaces_ = std::move(list);
  listChanged(before);
}

void WorkspaceManager::listChanged(size_t previousCount) {
  if (workspaces_.size() != previousCount) {
    HotkeyManager& hk = HotkeyManager::shared();
    int count = static_cast<int>(workspaces_.size());
    plat::LockGuard guard(hk.lock);
    hk.workspaceCount = count;
  }
  WindowTracker::shared().refreshSolo();
  scheduleSave();
}

void WorkspaceManager::scheduleSave() {
  if (!sessionLoaded_) return;
  if (saveWork_) saveWork_->cancel();
  saveWork_ = plat::mainLoop().postAfter(
      kSaveDelay,
      [this, alive = std::weak_ptr<bool>(alive_)] {
        if (auto live = alive.lock(); live && *live) saveSession();
      },
      "saveSession");
}

Workspace* WorkspaceManager::find(const Uuid& id) {
  for (Workspace& w : workspaces_)
    if (w.id == id) return &w;
  return nullptr;
}

const Workspace* WorkspaceManager::find(const Uuid& id) const {
  for (const Workspace& w : workspaces_)
    if (w.id == id) return &w;
  return nullptr;
}

std::string WorkspaceManager::nameOf(const std::optional<Uuid>& id) const {
  const Workspace* w = id ? find(*id) : nullptr;
  return w ? w->name : "?";
}

bool WorkspaceManager::isPinned(const std::string& bundleID) const {
  return contains(SettingsManager::shared().pinnedBundleIDs(), bundleID);
}

void WorkspaceManager::postChanged() const {
  plat::notes().post(std::string(activeWorkspaceChanged));
}

// ---- Lookups ----

std::optional<Workspace> WorkspaceManager::workspace(std::string_view named) const {
  std::string wanted = text::lowercased(named);
  for (const Workspace& w : workspaces_)
    if (text::lowercased(w.name) == wanted) return w;
  return std::nullopt;
}

std::optional<Uuid> WorkspaceManager::currentWorkspace(
    const std::optional<std::string>& onDisplay) const {
  if (!perDisplay_) return activeWorkspaceID_;
  if (onDisplay)
    if (auto it = displayCurrent_.find(*onDisplay); it != displayCurrent_.end()) return it->second;
  if (auto main = Displays::load().main)
    if (auto it = displayCurrent_.find(*main); it != displayCurrent_.end()) return it->second;
  return activeWorkspaceID_;
}

std::optional<Uuid> WorkspaceManager::owner(std::string_view ofApp) const {
  for (const Workspace& w : workspaces_)
    if (contains(w.bundleIDs, ofApp)) return w.id;
  return std::nullopt;
}

std::optional<Uuid> WorkspaceManager::owner(WindowID ofWindow) const {
  for (const Workspace& w : workspaces_)
    if (contains(w.windowIDs, ofWindow)) return w.id;
  return std::nullopt;
}

// ---- The switch ----

void WorkspaceManager::switchToWorkspace(const Uuid& id, bool focus,
                                         const std::optional<std::string>& display) {
  if (perDisplay_) {
    switchDisplay(id, focus, display);
    return;
  }
  if (activeWorkspaceID_ == id || !find(id) || !Engine::running()) return;
  noteSwitchUse();

  const std::optional<Uuid> previous = activeWorkspaceID_;
  stampActivation(previous, id);
  isSwitching_ = true;
  const double start = mediaNow();
  activeWorkspaceID_ = id;
  WindowTracker::shared().refreshSolo();
  scheduleSave();
  WindowVisibility::shared().applyLayout(id, previous, focus, false);
  isSwitching_ = false;
  WindowTracker::shared().suppressActivationJumps();
  postChanged();

  // An observer may have changed the model: the lines and the shortcut follow what is active now.
  const std::string name = nameOf(activeWorkspaceID_);
  plat::logf(kLog, plat::Level::Default, "switched to workspace %{private}@", name);
  FileLog::write([&] {
    return "switch to \"" + name + "\" (" + std::to_string(wholeMilliseconds(mediaNow() - start)) +
           " ms on main, focus " + focusText(focus) + ")";
  });
  if (const Workspace* now = activeWorkspaceID_ ? find(*activeWorkspaceID_) : nullptr)
    runShortcut(*now);
  if (previous)
    plat::mainLoop().postAfter(
        0.5, [leaving = *previous] { WindowVisibility::shared().rememberSafariProfile(leaving); },
        "rememberSafariProfile");
}

void WorkspaceManager::noteSwitchUse() const {
  plat::Defaults& defaults = plat::defaults();
  if (readWith(asBool, defaults.get("usedSinceUpdateCheck")) != true)
    defaults.set("usedSinceUpdateCheck", true);
  reachMilestone("switch");
}

void WorkspaceManager::stampActivation(const std::optional<Uuid>& previous, const Uuid& target) {
  // Two readings of the clock: the target's stamp is never earlier than the one of the workspace
  // left.
  if (previous) lastActivated_[*previous] = mediaNow();
  lastActivated_[target] = mediaNow();
}

void WorkspaceManager::runShortcut(const Workspace& workspace) const {
  if (!workspace.shortcutName || workspace.shortcutName->empty()) return;
  ShortcutsList::run(*workspace.shortcutName, workspace.name);
}

// ---- Creating, naming, deleting ----

Workspace WorkspaceManager::createWorkspace(const std::string& name) {
  Workspace w{Uuid::random(), name, {}, {}, nextColorIndex(), std::nullopt, std::nullopt};
  ++colorCounter_;
  std::vector<Workspace> list = workspaces_;
  list.push_back(w);
  setWorkspaces(std::move(list));
  postChanged();
  reachMilestone("workspace");
  return w;
}

std::string WorkspaceManager::nextNewWorkspaceName() const {
  std::string name(kNewWorkspace);
  for (int n = 1; isDuplicateName(name, std::nullopt); ++n)
    name = std::string(kNewWorkspace) + " (" + std::to_string(n) + ")";
  return name;
}

bool WorkspaceManager::isDuplicateName(std::string_view name,
                                       const std::optional<Uuid>& excludingID) const {
  std::string wanted = text::lowercased(name);
  for (const Workspace& w : workspaces_)
    if (text::lowercased(w.name) == wanted && (!excludingID || w.id != *excludingID)) return true;
  return false;
}

std::string WorkspaceManager::uniqueName(const std::string& base) const {
  std::string name = base;
  for (int n = 2; isDuplicateName(name, std::nullopt); ++n) name = base + " " + std::to_string(n);
  return name;
}

int64_t WorkspaceManager::nextColorIndex() const {
  std::set<int64_t> used;
  for (const Workspace& w : workspaces_) used.insert(w.colorIndex);
  for (int i = 0; i < WorkspacePalette::kCount; ++i)
    if (!used.contains(i)) return i;
  return colorCounter_ % WorkspacePalette::kCount;
}

void WorkspaceManager::deleteWorkspace(const Uuid& id) {
  if (!mainWorkspaceID_ || id == *mainWorkspaceID_) return;
  const Uuid mainID = *mainWorkspaceID_;
  const Workspace* doomed = find(id);
  if (!doomed || !find(mainID)) return;
  const Workspace gone = *doomed;

  for (WindowID wid : gone.windowIDs) {
    if (contains(find(mainID)->windowIDs, wid)) continue;
    std::vector<Workspace> list = workspaces_;
    for (Workspace& w : list)
      if (w.id == mainID) w.windowIDs.push_back(wid);
    setWorkspaces(std::move(list));
  }
  for (const std::string& b : gone.bundleIDs) {
    if (contains(find(mainID)->bundleIDs, b)) continue;
    std::vector<Workspace> list = workspaces_;
    for (Workspace& w : list)
      if (w.id == mainID) w.bundleIDs.push_back(b);
    setWorkspaces(std::move(list));
  }
  std::vector<Workspace> list = workspaces_;
  std::erase_if(list, [&](const Workspace& w) { return w.id == id; });
  setWorkspaces(std::move(list));
  lastActivated_.erase(id);

  SettingsManager::shared().dropAppRules(id);
  plat::notes().post(std::string(appRulesChanged));
  WindowVisibility::shared().pruneHiddenHere();

  // The most recently activated workspace left; Main when none has been activated.
  Uuid back = mainID;
  std::optional<double> newest;
  for (const Workspace& w : workspaces_)
    if (auto it = lastActivated_.find(w.id); it != lastActivated_.end())
      if (!newest || it->second > *newest) newest = it->second, back = w.id;

  const bool wasActive = activeWorkspaceID_ == id;
  const bool onADisplay = std::any_of(displayCurrent_.begin(), displayCurrent_.end(),
                                      [&](const auto& e) { return e.second == id; });
  if (perDisplay_ && (wasActive || onADisplay)) {
    auto mapped = PerDisplayCore::afterDelete(displayCurrent_, id, back);
    if (mapped != displayCurrent_) {
      displayCurrent_ = std::move(mapped);
      scheduleSave();
    }
    lastActivated_[back] = mediaNow();
    if (wasActive) {
      activeWorkspaceID_ = back;
      WindowTracker::shared().refreshSolo();
      scheduleSave();
      lastSwitchDisplay_ = Displays::underPointer();
      lastSwitchFrom_.reset();
      ++switchSerial_;
    }
    reapplyLayout(true);
    postChanged();
    return;
  }
  if (wasActive) {
    activeWorkspaceID_.reset();
    WindowTracker::shared().refreshSolo();
    scheduleSave();
    switchToWorkspace(back, true, std::nullopt);
    return;
  }
  reapplyLayout(false);
  postChanged();
}

// ---- Edits ----

void WorkspaceManager::moveWorkspace(int from, int to) {
  int count = static_cast<int>(workspaces_.size());
  if (from == to || from < 0 || to < 0 || from >= count || to >= count) return;
  if (workspaces_[from].id == mainWorkspaceID_ || workspaces_[to].id == mainWorkspaceID_) return;
  std::vector<Workspace> list = workspaces_;
  Workspace moved = list[from];
  list.erase(list.begin() + from);
  list.insert(list.begin() + to, std::move(moved));
  setWorkspaces(std::move(list));
  postChanged();
}

void WorkspaceManager::renameWorkspace(const Uuid& id, const std::string& to) {
  if (id == mainWorkspaceID_ || !find(id)) return;
  std::vector<Workspace> list = workspaces_;
  for (Workspace& w : list)
    if (w.id == id) {
      w.name = to;
      break;
    }
  setWorkspaces(std::move(list));
  postChanged();
}

void WorkspaceManager::setColor(const Uuid& id, int64_t to) {
  if (id == mainWorkspaceID_ || static_cast<uint64_t>(to) >= WorkspacePalette::colors().size())
    return;
  const Workspace* w = find(id);
  if (!w || w->colorIndex == to) return;
  std::vector<Workspace> list = workspaces_;
  for (Workspace& e : list)
    if (e.id == id) {
      e.colorIndex = to;
      break;
    }
  setWorkspaces(std::move(list));
  postChanged();
}

void WorkspaceManager::setShortcut(const Uuid& id, const std::optional<std::string>& to) {
  if (!find(id)) return;
  std::vector<Workspace> list = workspaces_;
  for (Workspace& w : list)
    if (w.id == id) {
      w.shortcutName = to && !to->empty() ? to : std::nullopt;
      break;
    }
  setWorkspaces(std::move(list));
}

void WorkspaceManager::setSafariProfile(const Uuid& id, const std::optional<std::string>& to) {
  const Workspace* w = find(id);
  if (!w || w->safariProfile == to) return;
  std::vector<Workspace> list = workspaces_;
  for (Workspace& e : list)
    if (e.id == id) {
      e.safariProfile = to;
      break;
    }
  setWorkspaces(std::move(list));
}

// ---- Assigning apps and windows ----

void WorkspaceManager::assignApp(const std::string& bundleID, const Uuid& to) {
  assignApp(bundleID, std::optional<Uuid>(to));
}

void WorkspaceManager::assignApp(const std::string& bundleID, const std::optional<Uuid>& to) {
  for (size_t i = 0; i < workspaces_.size(); ++i) {
    std::vector<Workspace> list = workspaces_;
    std::erase(list[i].bundleIDs, bundleID);
    setWorkspaces(std::move(list));
  }
  if (!to || !find(*to)) return;
  std::vector<Workspace> list = workspaces_;
  for (Workspace& w : list)
    if (w.id == *to) {
      w.bundleIDs.push_back(bundleID);
      break;
    }
  setWorkspaces(std::move(list));
}

void WorkspaceManager::assignWindow(WindowID wid, const Uuid& to) {
  assignWindow(wid, std::optional<Uuid>(to));
}

void WorkspaceManager::assignWindow(WindowID wid, const std::optional<Uuid>& to) {
  if (owner(wid) != to)
    FileLog::write([&] {
      std::string bundle = "?";
      if (auto pid = windowOwnerPID(wid))
        if (auto app = plat::apps().byPid(*pid); app && app->bundleID) bundle = *app->bundleID;
      return "window " + std::to_string(wid) + " (" + bundle + ") -> \"" + nameOf(to) + "\"";
    });
  for (size_t i = 0; i < workspaces_.size(); ++i) {
    std::vector<Workspace> list = workspaces_;
    std::erase(list[i].windowIDs, wid);
    setWorkspaces(std::move(list));
  }
  if (!to || !find(*to)) return;
  std::vector<Workspace> list = workspaces_;
  for (Workspace& w : list)
    if (w.id == *to) {
      w.windowIDs.push_back(wid);
      break;
    }
  setWorkspaces(std::move(list));
}

void WorkspaceManager::remapWindowID(WindowID old, WindowID to) {
  if (old == to) return;
  for (size_t i = 0; i < workspaces_.size(); ++i) {
    std::vector<WindowID>& ids = workspaces_[i].windowIDs;
    auto at = std::find(ids.begin(), ids.end(), old);
    if (at == ids.end()) continue;
    std::vector<Workspace> list = workspaces_;
    std::vector<WindowID>& changed = list[i].windowIDs;
    auto pos = changed.begin() + (at - ids.begin());
    if (contains(changed, to))
      changed.erase(pos);
    else
      *pos = to;
    setWorkspaces(std::move(list));
  }
}

void WorkspaceManager::removeApp(const std::string& bundleID) {
  for (size_t i = 0; i < workspaces_.size(); ++i) {
    std::vector<Workspace> list = workspaces_;
    std::erase(list[i].bundleIDs, bundleID);
    setWorkspaces(std::move(list));
  }
}

void WorkspaceManager::removeWindow(WindowID wid) {
  for (size_t i = 0; i < workspaces_.size(); ++i) {
    std::vector<Workspace> list = workspaces_;
    std::erase(list[i].windowIDs, wid);
    setWorkspaces(std::move(list));
  }
  lateCandidates_.erase(wid);
}

void WorkspaceManager::moveWindow(WindowID wid, const Uuid& to, bool follow, bool announce) {
  auto at = std::find_if(workspaces_.begin(), workspaces_.end(),
                         [&](const Workspace& w) { return w.id == to; });
  if (at == workspaces_.end()) return;
  const int index = static_cast<int>(at - workspaces_.begin());

  std::optional<Rect> before;
  if (announce) before = SwitchHUD::shared().moveStarting(wid, index);
  plat::logf(kLog, plat::Level::Default,
             "moving window %{public}u to %{private}@ (follow: %{public}@)",
             static_cast<uint64_t>(wid), nameOf(to), follow ? "yes" : "no");
  settleWindow(wid);
  assignWindow(wid, to);
  if (auto pid = WindowTracker::shared().pid(wid))
    if (auto app = plat::apps().byPid(*pid); app && app->bundleID)
      WindowVisibility::shared().endHiddenHere(*app->bundleID, to);

  bool switched = false;
  if (perDisplay_) {
    std::optional<std::string> display;
    if (auto frame = windowFrame(wid))
      display = PerDisplayCore::display(*frame, Displays::load().all);
    if (follow && currentWorkspace(display) != to) {
      switchToWorkspace(to, true, display);
      switched = true;
    }
  } else if (follow && activeWorkspaceID_ != to) {
    switchToWorkspace(to, true, std::nullopt);
    switched = true;
  }
  if (!switched) {
    // The window goes where it now belongs: off the screen when its workspace is not shown.
    reapplyLayout(true);
    postChanged();
  }
  if (announce) SwitchHUD::shared().moveDone(index, before, follow);
}

void WorkspaceManager::setPinned(const std::string& bundleID, bool pinned) {
  SettingsManager& settings = SettingsManager::shared();
  std::vector<std::string> list = settings.pinnedBundleIDs();
  if (contains(list, bundleID) == pinned) return;
  settings.notePinChange(bundleID, pinned);

  std::vector<plat::AppInfo> instances;
  for (plat::AppInfo& app : plat::apps().running())
    if (app.bundleID == bundleID) instances.push_back(std::move(app));
  for (const plat::AppInfo& app : instances)
    SmartFreeze::shared().resume(app.pid, "pinned toggled");
  WindowVisibility::shared().forgetHiddenHere(bundleID);

  auto store = [&](const std::vector<std::string>& ids) {
    settings.defaults().set("pinnedBundleIDs", Array(ids.begin(), ids.end()));
  };
  if (pinned) {
    list.push_back(bundleID);
    store(list);
    // A pinned application has no home workspace.
    if (settings.appWorkspace(bundleID)) setAppWorkspace(bundleID, std::nullopt);
  } else {
    std::erase(list, bundleID);
    store(list);
    if (const std::optional<Uuid> active = activeWorkspaceID_) {
      for (const plat::AppInfo& app : instances) {
        if (SmartFreeze::shared().isFrozen(app.pid)) continue;
        for (const WindowEntry& w : trackableWindowList(app.pid)) {
          settleWindow(w.id);
          assignWindow(w.id, claimWorkspace(w.id, *active));
        }
        if (isAppTracked(bundleID)) assignApp(bundleID, *active);
      }
    }
  }
  reapplyLayout(false);
  plat::notes().post(std::string(pinnedChanged));
}

// ---- App rules and window claims ----

bool WorkspaceManager::setAppWorkspace(const std::string& bundleID, const std::optional<Uuid>& id) {
  if (id) {
    if (!find(*id)) return false;
    if (isPinned(bundleID)) {
      plat::logf(kLog, plat::Level::Default, "app rule refused: %{public}@ is pinned", bundleID);
      return false;
    }
  }
  std::map<std::string, std::string> rules = SettingsManager::shared().appWorkspaceRules();
  if (id)
    rules[bundleID] = id->string();
  else
    rules.erase(bundleID);
  Dict stored;
  for (const auto& [bundle, workspace] : rules) stored.set(bundle, workspace);
  plat::defaults().set(kRulesKey, std::move(stored));
  plat::logf(kLog, plat::Level::Default, "app rule: %{public}@ -> %{public}@", bundleID,
             id ? nameOf(id) : std::string("none"));
  plat::notes().post(std::string(appRulesChanged));
  return true;
}

Uuid WorkspaceManager::claimWorkspace(WindowID wid, const Uuid& fallback) {
  if (!perDisplay_) return fallback;
  auto frame = windowFrame(wid);
  if (!frame) return fallback;
  Displays::Loaded displays = Displays::load();
  auto display = PerDisplayCore::display(*frame, displays.all);
  if (!display || display == switchingDisplay_) return fallback;
  if (auto it = displayCurrent_.find(*display); it != displayCurrent_.end()) return it->second;
  if (displays.main)
    if (auto it = displayCurrent_.find(*displays.main); it != displayCurrent_.end())
      return it->second;
  return activeWorkspaceID_.value_or(fallback);
}

void WorkspaceManager::settleWindow(WindowID wid) {
  lateCandidates_.erase(wid);
  userPlaced_.insert(wid);
  // A plain bound: the set only guards recent restores, so starting over loses little.
  if (userPlaced_.size() > kUserPlacedLimit) userPlaced_.clear();
}

bool WorkspaceManager::isAppTracked(std::string_view bundleID) const {
  return owner(bundleID).has_value();
}

bool WorkspaceManager::isWindowTracked(WindowID wid) const {
  return owner(wid).has_value();
}

// ---- Per-display switching ----

std::set<Uuid> WorkspaceManager::currentWorkspaceIDs() const {
  if (!perDisplay_) {
    if (!activeWorkspaceID_) return {};
    return {*activeWorkspaceID_};
  }
  Displays::Loaded displays = Displays::load();
  std::vector<std::string> live;
  for (const auto& d : displays.all) live.push_back(d.id);
  return PerDisplayCore::currentSet(live, displayCurrent_, displays.main, activeWorkspaceID_);
}

void WorkspaceManager::setDisplayCurrent(std::map<std::string, Uuid> map) {
  if (map == displayCurrent_) return;
  displayCurrent_ = std::move(map);
  scheduleSave();
}

void WorkspaceManager::perDisplaySwitchingChanged() {
  const bool on = SettingsManager::shared().perDisplaySwitching();
  if (on == perDisplay_) return;
  if (on) {
    perDisplay_ = true;
    setDisplayCurrent({});
    // Every display already shows the active workspace: nothing to lay out.
    syncDisplays();
  } else {
    std::optional<Uuid> keep;
    auto shownOn = [&](const std::optional<std::string>& display) -> std::optional<Uuid> {
      if (!display) return std::nullopt;
      auto it = displayCurrent_.find(*display);
      return it == displayCurrent_.end() ? std::nullopt : std::optional<Uuid>(it->second);
    };
    keep = shownOn(focusedDisplay());
    if (!keep) keep = shownOn(Displays::load().main);
    if (!keep) keep = activeWorkspaceID_;
    perDisplay_ = false;
    setDisplayCurrent({});
    if (keep && find(*keep)) {
      activeWorkspaceID_ = keep;
      WindowTracker::shared().refreshSolo();
      scheduleSave();
    }
    // Takes the windows of the other displays' workspaces off the screen.
    reapplyLayout(false);
  }
  plat::logf(kLog, plat::Level::Default, "each display switches on its own: %{public}@",
             on ? "on" : "off");
  postChanged();
}

void WorkspaceManager::switchRelative(int by) {
  std::optional<Uuid> current =
      perDisplay_ ? currentWorkspace(Displays::underPointer()) : activeWorkspaceID_;
  if (!current) return;
  auto at = std::find_if(workspaces_.begin(), workspaces_.end(),
                         [&](const Workspace& w) { return w.id == *current; });
  if (at == workspaces_.end()) return;
  const int64_t m = (at - workspaces_.begin()) + static_cast<int64_t>(by);
  if (m < 0 || m >= static_cast<int64_t>(workspaces_.size())) return;  // no wrapping around
  const Uuid target = workspaces_[static_cast<size_t>(m)].id;
  switchStep_ = by;
  switchToWorkspace(target, true, std::nullopt);
  switchStep_ = 0;
}

void WorkspaceManager::syncDisplays() {
  if (!perDisplay_) return;
  Displays::Loaded displays = Displays::load();
  std::vector<std::string> live;
  for (const auto& d : displays.all) live.push_back(d.id);
  setDisplayCurrent(
      PerDisplayCore::filled(displayCurrent_, live, displays.main, activeWorkspaceID_));
  if (!activeWorkspaceID_ || currentWorkspaceIDs().contains(*activeWorkspaceID_)) return;
  // The active workspace is shown on no connected display.
  if (std::optional<Uuid> w = currentWorkspace(displays.main)) {
    activeWorkspaceID_ = w;
    WindowTracker::shared().refreshSolo();
    scheduleSave();
  }
}

void WorkspaceManager::switchDisplay(const Uuid& id, bool focus,
                                     const std::optional<std::string>& display) {
  if (!find(id)) return;
  syncDisplays();
  std::optional<std::string> d = display;
  if (!d) d = Displays::underPointer();
  if (!d) d = Displays::load().main;
  if (!d) return;
  // Another display may show the same workspace; only this display's counts.
  const std::optional<Uuid> previous = currentWorkspace(d);
  if (previous == id) return;
  if (!Engine::running()) return;
  noteSwitchUse();

  stampActivation(previous, id);
  isSwitching_ = true;
  const double start = mediaNow();
  std::map<std::string, Uuid> map = displayCurrent_;
  map[*d] = id;
  setDisplayCurrent(std::move(map));
  switchingDisplay_ = d;
  activeWorkspaceID_ = id;
  WindowTracker::shared().refreshSolo();
  scheduleSave();
  // Untracked windows join the workspace the display showed before.
  WindowVisibility::shared().applyLayout(id, previous ? previous : id, focus, false);
  switchingDisplay_.reset();
  isSwitching_ = false;
  lastSwitchDisplay_ = d;
  lastSwitchFrom_ = previous;
  ++switchSerial_;
  WindowTracker::shared().suppressActivationJumps();
  postChanged();

  const std::string name = nameOf(id);
  plat::logf(kLog, plat::Level::Default, "switched display %{public}@ to workspace %{private}@",
             shortDisplay(*d), name);
  FileLog::write([&] {
    return "switch display " + shortDisplay(*d) + " to \"" + name + "\" (" +
           std::to_string(wholeMilliseconds(mediaNow() - start)) + " ms on main, focus " +
           focusText(focus) + ")";
  });
}

void WorkspaceManager::focusMoved(const std::optional<std::string>& toDisplay) {
  if (!perDisplay_) return;
  std::optional<Uuid> t = currentWorkspace(toDisplay);
  if (!t || t == activeWorkspaceID_) return;
  // The displays keep what they show: nothing moves and nothing is stamped.
  activeWorkspaceID_ = t;
  WindowTracker::shared().refreshSolo();
  scheduleSave();
  postChanged();
}

void WorkspaceManager::windowChangedDisplay(WindowID wid, const std::optional<std::string>& to) {
  if (!perDisplay_) return;
  std::optional<Uuid> t = currentWorkspace(to);
  if (!t || owner(wid) == t) return;
  plat::logf(kLog, plat::Level::Default,
             "window %{public}u moved to display %{public}@: joins its workspace",
             static_cast<uint64_t>(wid), to ? shortDisplay(*to) : std::string("main"));
  settleWindow(wid);
  frameCache_.reset();
  assignWindow(wid, *t);
  if (auto pid = WindowTracker::shared().pid(wid))
    if (auto front = plat::apps().frontmost(); front && front->pid == *pid) focusMoved(to);
  postChanged();
}

std::optional<std::string> WorkspaceManager::focusedDisplay() {
  if (plat::apps().self().isActive())
    if (auto index = plat::screens().mainScreen()) {
      std::vector<plat::ScreenInfo> screens = plat::screens().screens();
      if (*index < screens.size()) return Displays::id(screens[*index]);
    }
  auto front = plat::apps().frontmost();
  if (!front) return std::nullopt;
  WindowTracker& tracker = WindowTracker::shared();
  for (WindowID wid : tracker.windowMRU()) {
    if (tracker.pid(wid) != front->pid) continue;
    // Only the most recent window of the front application is asked.
    auto frame = windowFrame(wid);
    if (!frame) return std::nullopt;
    return PerDisplayCore::display(*frame, Displays::load().all);
  }
  return std::nullopt;
}

void WorkspaceManager::adoptDisplays(const std::optional<std::map<std::string, Uuid>>& saved) {
  if (!perDisplay_) return;
  std::set<Uuid> ids;
  for (const Workspace& w : workspaces_) ids.insert(w.id);
  setDisplayCurrent(PerDisplayCore::restored(saved, ids));
  syncDisplays();
}

// ---- Window queries and re-layout ----

std::optional<Rect> WorkspaceManager::windowFrame(WindowID wid) {
  const auto& parked = WindowVisibility::shared().parked;
  if (auto it = parked.find(wid); it != parked.end()) return it->second.frame;
  if (!frameCache_) {
    std::vector<WindowID> ids;
    for (const Workspace& w : workspaces_)
      ids.insert(ids.end(), w.windowIDs.begin(), w.windowIDs.end());
    std::map<WindowID, Rect> frames;
    for (const auto& [id, entry] : windowBoundsAndOwners(ids)) frames[id] = entry.frame;
    frameCache_ = std::move(frames);
    plat::mainLoop().post(
        [this, alive = std::weak_ptr<bool>(alive_)] {
          if (auto live = alive.lock(); live && *live) frameCache_.reset();
        },
        "clearFrameCache");
  }
  if (auto it = frameCache_->find(wid); it != frameCache_->end()) return it->second;
  return windowBounds(wid);
}

bool WorkspaceManager::isShown(WindowID wid) {
  auto ownerID = owner(wid);
  if (!ownerID) return true;
  if (!perDisplay_) return ownerID == activeWorkspaceID_;
  Displays::Loaded displays = Displays::load();
  std::optional<std::string> display;
  if (auto frame = windowFrame(wid)) display = PerDisplayCore::display(*frame, displays.all);
  std::optional<Uuid> there = activeWorkspaceID_;
  if (display && displayCurrent_.contains(*display))
    there = displayCurrent_.at(*display);
  else if (displays.main && displayCurrent_.contains(*displays.main))
    there = displayCurrent_.at(*displays.main);
  return ownerID == there;
}

void WorkspaceManager::reapplyLayout(bool focus) {
  if (perDisplay_) syncDisplays();
  if (!Engine::running() || !activeWorkspaceID_) return;
  isSwitching_ = true;
  WindowVisibility::shared().applyLayout(*activeWorkspaceID_, activeWorkspaceID_, focus, false);
  isSwitching_ = false;
  WindowTracker::shared().suppressActivationJumps();
}

void WorkspaceManager::putBackFrame(WindowID wid, const Rect& frame) {
  std::vector<Rect> displays = displayBounds();
  if (!(frame.w > 0)) return;
  std::optional<plat::AXElement> element = WindowTracker::shared().element(wid);
  if (!element) return;
  std::optional<Rect> current = axFrame(*element);
  if (!current) return;
  const WindowVisibility& visibility = WindowVisibility::shared();
  // Where the user can see it, the window stays.
  if (!visibility.isInParkZone(*current) && ParkGeometry::isReachable(*current, displays)) return;
  if (visibility.isInParkZone(frame) || !ParkGeometry::isReachable(frame, displays)) return;
  // The size first: a move to the saved origin must not be clamped by the old size.
  plat::Accessibility& ax = plat::accessibility();
  (void)ax.set(*element, plat::ax::kSize, Size{frame.w, frame.h});
  (void)ax.set(*element, plat::ax::kPosition, Point{frame.x, frame.y});
}

// ---- The session ----

void WorkspaceManager::saveSession() {
  for (auto* work : {&saveWork_, &titleSaveWork_})
    if (*work) (*work)->cancel(), work->reset();
  if (!sessionLoaded_ || sessionFrozen_ || !activeWorkspaceID_ || !mainWorkspaceID_) return;

  std::vector<WindowID> ids;
  for (const Workspace& w : workspaces_)
    ids.insert(ids.end(), w.windowIDs.begin(), w.windowIDs.end());
  std::vector<SavedWindow> windows;
  for (auto& [id, print] : WindowTracker::shared().windowPrints(ids))
    if (!practiceBundleIDs().contains(print.bundleID)) windows.push_back({id, std::move(print)});

  Session s;
  s.workspaces = workspaces_;
  s.activeID = *activeWorkspaceID_;
  s.mainID = *mainWorkspaceID_;
  s.lastActivated = lastActivated_;
  s.colorCounter = colorCounter_;
  s.bootTime = bootTime();
  s.savedAt = wallNow();
  s.windows = std::move(windows);
  if (pendingUntil_ && !pendingWindows_.empty()) {
    s.pending = pendingWindows_;
    s.pendingUntil = pendingUntil_;
  }
  s.focusOrder = WindowTracker::shared().windowMRU();
  s.loginSession = loginSession();
  if (perDisplay_ && !displayCurrent_.empty()) s.displayCurrent = displayCurrent_;
  storeJson(kSessionKey, s);
}

void WorkspaceManager::windowTitleChanged() {
  if (!sessionLoaded_ || titleSaveWork_ || saveWork_) return;
  titleSaveWork_ = plat::mainLoop().postAfter(
      kTitleSaveDelay,
      [this, alive = std::weak_ptr<bool>(alive_)] {
        if (auto live = alive.lock(); live && *live) saveSession();
      },
      "titleSave");
}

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

void WorkspaceManager::saveQuitRecords() {
  size_t total = 0;
  std::vector<std::pair<std::string, Date>> byAge;
  for (const auto& [bundle, record] : quitRecords_) {
    total += record.windows.size();
    byAge.emplace_back(bundle, record.quitAt);
  }
  std::stable_sort(byAge.begin(), byAge.end(),
                   [](const auto& a, const auto& b) { return a.second < b.second; });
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

QuitRecords WorkspaceManager::loadQuitRecords() {
  auto stored = plat::defaults().get(kQuitRecordsKey);
  const Bytes* data = stored ? asBytes(*stored) : nullptr;
  if (!data) return {};
  auto records = json::decode<QuitRecords>(*data);
  if (!records) return {};
  if (records->erase(std::string(kStalePracticeRecord)) > 0) storeJson(kQuitRecordsKey, *records);
  return *records;
}

int64_t WorkspaceManager::bootTime() {
  return plat::system().bootTime();
}

std::optional<std::string> WorkspaceManager::loginSession() {
  auto dict = plat::windowServer().sessionDictionary();
  if (!dict) return std::nullopt;
  const Value* v = dict->find("CGSSessionUniqueSessionUUID");
  return v ? asString(*v) : std::nullopt;
}

void WorkspaceManager::restoreSession(const std::set<WindowID>&) {
  // A stored session this build cannot restore yet is kept as it is: with the session not loaded,
  // nothing is ever saved over it.
  if (plat::defaults().get(kSessionKey)) return;
  sessionLoaded_ = true;
  scheduleSave();
}

// ---- Late matching and reopen waits ----

bool WorkspaceManager::awaitsWindows(std::string_view) const {
  return false;
}

std::vector<WindowID> WorkspaceManager::lateWindowAppeared(WindowID, const WindowPrint&, bool) {
  return {};
}

std::vector<WindowID> WorkspaceManager::lateTitleChanged(WindowID, const WindowPrint&) {
  return {};
}

void WorkspaceManager::noteLaunch(const std::string&) {}

void WorkspaceManager::endLaunch(const std::string& of) {
  launchSnapshots_.erase(of);
}

std::vector<WindowID> WorkspaceManager::restoreSettled(const std::string& bundleID,
                                                       const std::vector<PrintedWindow>&) {
  launchSnapshots_.erase(bundleID);
  return {};
}

}  // namespace vemble
