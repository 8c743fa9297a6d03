// The manager's creation, the list of workspaces with the observer every change of it runs, and
// the lookups by name, display, application and window.

#include "workspaces/WorkspaceManager.h"
#include "workspaces/RegistryCalls.h"

#include <algorithm>
#include <span>
#include <utility>

#include "base/Text.h"
#include "base/Value.h"
#include "platform/Apps.h"
#include "platform/Defaults.h"
#include "platform/Notifications.h"
#include "platform/Platform.h"
#include "store/SettingsManager.h"
#include "workspaces/Displays.h"
#include "workspaces/ManagerShared.h"
#include "workspaces/WorkspaceCalls.h"

namespace vemble {

using namespace manager;

namespace {

constexpr std::string_view kMainName = "Main";
constexpr double kSaveDelay = 0.5;
// Less time left than this counts as due: the run loop's timers cannot wait that little (they
// round it to nothing), so a pending save would come due again at the same instant forever.
constexpr double kSaveSlack = 0.001;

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

}  // namespace

void manager::reachMilestone(const std::string& step) {
  if (readWith(asBool, plat::defaults().get("firstRunTrackV1")) == true)
    WorkspaceCalls::firstRunMilestone(step);
}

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
  alive_.end();
  for (auto* work : {&saveWork_, &titleSaveWork_, &pendingEndWork_, &thawWork_})
    if (*work) (*work)->cancel();
}

WorkspaceManager& WorkspaceManager::shared() {
  return plat::services().get<WorkspaceManager>();
}

const std::set<std::string>& WorkspaceManager::ignoredBundleIDs() {
  return plat::services().get<IgnoredBundleIDs>().ids;
}

// ---- The list and its observer ----

void WorkspaceManager::setWorkspaces(std::vector<Workspace> list) {
  size_t before = workspaces_.size();
  workspaces_ = std::move(list);
  indexWindows();
  listChanged(before);
}

void WorkspaceManager::indexWindows() {
  windowIn_.clear();
  for (const Workspace& w : workspaces_)
    for (WindowID wid : w.windowIDs) windowIn_.add(wid, w.id);
}

void WorkspaceManager::listChanged(size_t previousCount) {
  if (workspaces_.size() != previousCount) {
    WorkspaceCalls::hotkeyWorkspaceCount(static_cast<int>(workspaces_.size()));
  }
  RegistryCalls::refreshSolo();
  scheduleSave();
}

void WorkspaceManager::scheduleSave() {
  if (!sessionLoaded_) return;
  saveDue_ = mediaNow() + kSaveDelay;
  // A pending save moves itself to the new time when it comes due: thousands of changes in a row
  // cost a clock reading each, not a timer each.
  if (!saveWork_) armSave();
}

void WorkspaceManager::armSave() {
  saveWork_ = plat::mainLoop().postAfter(
      std::max(0.0, saveDue_ - mediaNow()),
      [this, alive = std::weak_ptr<bool>(alive_)] {
        auto live = alive.lock();
        if (!live || !*live) return;
        if (saveDue_ - mediaNow() > kSaveSlack) {
          saveWork_.reset();
          armSave();  // changed since: 0.5 s after the last change
          return;
        }
        saveSession();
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
  return SettingsManager::shared().isPinned(bundleID);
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
  std::span<const Uuid> in = windowIn_.of(ofWindow);
  if (in.empty()) return std::nullopt;
  // The index names only workspaces in the list: a window in one list needs no scan.
  if (in.size() == 1) return in.front();
  // The first in the list's order, as a scan of the lists would find.
  for (const Workspace& w : workspaces_)
    if (std::find(in.begin(), in.end(), w.id) != in.end()) return w.id;
  return std::nullopt;
}

}  // namespace vemble
