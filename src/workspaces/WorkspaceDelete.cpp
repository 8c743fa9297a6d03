// Deleting a workspace: its windows and applications join Main, its app rules and hidden-here set
// go, and the desktop falls back to the most recently active workspace left. Also the deletion
// that first closes the workspace's windows.

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/Apps.h"
#include "platform/Log.h"
#include "platform/Notifications.h"
#include "platform/Platform.h"
#include "platform/RunLoop.h"
#include "store/SettingsManager.h"
#include "windows/WindowHelpers.h"
#include "workspaces/Displays.h"
#include "workspaces/LayoutCalls.h"
#include "workspaces/ManagerShared.h"
#include "workspaces/RegistryCalls.h"
#include "workspaces/WorkspaceManager.h"
#include "workspaces/core/PerDisplayCore.h"

namespace vemble {

using namespace manager;

namespace {
// The closes wait for the switch that brings the workspace on screen; the deletion waits for the
// windows to go.
constexpr double kCloseAfter = 0.3;
constexpr double kDeleteAfter = 0.5;
}  // namespace

// The id comes by value, so it stays valid when the list it may have been read from is replaced
// below. Main is refused because it receives the deleted workspace's members and is the last
// fallback for the desktop.
void WorkspaceManager::deleteWorkspace(Uuid id) {
  if (!mainWorkspaceID_ || id == *mainWorkspaceID_) return;
  const Uuid mainID = *mainWorkspaceID_;
  const Workspace* doomed = find(id);
  if (!doomed || !find(mainID)) return;
  // A copy, because each setWorkspaces below replaces the list that doomed points into.
  const Workspace gone = *doomed;

  // Main is looked up anew on each pass for the same reason. A window Main already lists is
  // skipped, so it is not listed there twice.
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
  // The workspace goes only after its members have joined Main, so no window or application is
  // without an owner in between.
  std::vector<Workspace> list = workspaces_;
  std::erase_if(list, [&](const Workspace& w) { return w.id == id; });
  setWorkspaces(std::move(list));
  lastActivated_.erase(id);

  SettingsManager::shared().dropAppRules(id);
  plat::notes().post(std::string(appRulesChanged));
  LayoutCalls::pruneHiddenHere();

  // The most recently activated workspace left; Main when none has been activated.
  Uuid back = mainID;
  // With stamps Main 10, A 25 and B 18 the desktop falls back to A. The comparison is strict, so
  // of two equal stamps the one earlier in the list wins.
  std::optional<double> newest;
  for (const Workspace& w : workspaces_)
    if (auto it = lastActivated_.find(w.id); it != lastActivated_.end())
      if (!newest || it->second > *newest) newest = it->second, back = w.id;

  // The active id and the display map may still name the deleted workspace here; both branches
  // below depend on reading that before it is replaced.
  const bool wasActive = activeWorkspaceID_ == id;
  const bool onADisplay = std::any_of(displayCurrent_.begin(), displayCurrent_.end(),
                                      [&](const auto& e) { return e.second == id; });
  // In per-display mode the fallback is installed here directly and not through switchToWorkspace,
  // which would change a single display, while the deleted workspace may be current on several.
  if (perDisplay_ && (wasActive || onADisplay)) {
    auto mapped = PerDisplayCore::afterDelete(displayCurrent_, id, back);
    if (mapped != displayCurrent_) {
      displayCurrent_ = std::move(mapped);
      scheduleSave();
    }
    // The fallback counts as activated now, so the next deletion sees it as the most recent one.
    lastActivated_[back] = mediaNow();
    if (wasActive) {
      activeWorkspaceID_ = back;
      RegistryCalls::refreshSolo();
      scheduleSave();
      lastSwitchDisplay_ = Displays::underPointer();
      // The workspace left no longer exists, so there is none to name as the origin of this
      // switch.
      lastSwitchFrom_.reset();
      ++switchSerial_;
    }
    reapplyLayout(true);
    postChanged();
    return;
  }
  if (wasActive) {
    // Cleared first, so the switch does not find the deleted workspace as the one being left.
    activeWorkspaceID_.reset();
    RegistryCalls::refreshSolo();
    scheduleSave();
    switchToWorkspace(back, true, std::nullopt);
    return;
  }
  // The deleted workspace was not on screen: the layout runs again for the members Main gained,
  // without asking for focus.
  reapplyLayout(false);
  postChanged();
}

std::vector<WindowID> WorkspaceManager::closableWindows(const Workspace& in) const {
  std::vector<WindowID> out;
  for (WindowID wid : in.windowIDs) {
    if (!RegistryCalls::element(wid)) continue;
    std::optional<Pid> pid = RegistryCalls::pid(wid);
    if (!pid) continue;
    std::optional<plat::AppInfo> app = plat::apps().byPid(*pid);
    if (!app || app->terminated) continue;
    // An application without a bundle identifier cannot be looked up as pinned, so its windows
    // remain closable.
    if (app->bundleID && isPinned(*app->bundleID)) continue;
    out.push_back(wid);
  }
  return out;
}

// Works in three stages: the switch now, the closes 0.3 s later, the deletion 0.5 s after those.
// Each delayed stage checks that the manager is still alive and works from its own copy of the id.
void WorkspaceManager::closeWindowsAndDelete(const Uuid& id) {
  if (!mainWorkspaceID_ || id == *mainWorkspaceID_ || !find(id)) return;
  // Taken before the switch, so the focus changes caused by the switch and the closes are not part
  // of the history put back later.
  FocusSnapshot snapshot = RegistryCalls::focusSnapshot();

  if (LayoutCalls::forgetHiddenHereIn(id)) {
    // The applications the user hid here come back before their windows are closed.
    if (activeWorkspaceID_ == id) reapplyLayout(false);
  }
  const bool onScreen = perDisplay_ ? currentWorkspaceIDs().contains(id) : activeWorkspaceID_ == id;
  if (!onScreen) switchToWorkspace(id, true, std::nullopt);

  plat::mainLoop().postAfter(
      kCloseAfter,
      [this, alive = std::weak_ptr<bool>(alive_), id, snapshot] {
        if (auto live = alive.lock(); !live || !*live) return;
        // Looked up again, since the workspace may have been deleted during the delay. The windows
        // are also listed only now, so one that joined in the meantime is included.
        const Workspace* workspace = find(id);
        if (!workspace) return;
        RegistryCalls::forgetIntent();
        const std::string name = workspace->name;
        const std::vector<WindowID> windows = closableWindows(*workspace);
        // Counts the closes that axClose reported as successful, which can be fewer than the
        // windows tried.
        int64_t closed = 0;
        for (WindowID wid : windows)
          if (std::optional<plat::AXElement> element = RegistryCalls::element(wid))
            if (axClose(*element)) ++closed;
        plat::logf(kLog, plat::Level::Default,
                   "closing %{public}d of %{public}d windows, then deleting %{private}@", closed,
                   static_cast<int64_t>(windows.size()), name);
        plat::mainLoop().postAfter(
            kDeleteAfter,
            [this, alive, id, snapshot] {
              if (auto live = alive.lock(); !live || !*live) return;
              // The history goes back before the deletion, because the deletion may lay out the
              // fallback workspace with focus.
              RegistryCalls::restoreFocusHistory(snapshot);
              deleteWorkspace(id);
            },
            "closeWindowsAndDelete.delete");
      },
      "closeWindowsAndDelete.close");
}

}  // namespace vemble
