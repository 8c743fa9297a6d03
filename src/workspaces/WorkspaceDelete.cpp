// Deleting a workspace: its windows and applications join Main, its app rules and hidden-here set
// go, and the desktop falls back to the most recently active workspace left.

#include <algorithm>
#include <optional>
#include <utility>

#include "app/SettingsManager.h"
#include "platform/Notifications.h"
#include "platform/Platform.h"
#include "tracking/WindowTracker.h"
#include "visibility/WindowVisibility.h"
#include "workspaces/Displays.h"
#include "workspaces/ManagerShared.h"
#include "workspaces/WorkspaceManager.h"
#include "workspaces/core/PerDisplayCore.h"

namespace vemble {

using namespace manager;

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

}  // namespace vemble
