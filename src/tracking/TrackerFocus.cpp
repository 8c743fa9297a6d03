// The focus history (windows and applications, most recent first), the primed Command-Tab target
// and the single-workspace flag the hotkey manager reads.

#include <algorithm>

#include "platform/Platform.h"
#include "store/SettingsManager.h"
#include "tracking/TrackerCalls.h"
#include "tracking/TrackerLayoutCalls.h"
#include "tracking/WindowTracker.h"
#include "workspaces/PauseCalls.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

namespace {
// Erasing first keeps the value unique: [3, 7, 9] with 9 becomes [9, 3, 7]. The value is taken by
// copy, so an element of the list itself can be passed without the erase changing it. Each call
// drops at most one entry from the tail.
template <class T>
void moveToFront(std::vector<T>& list, T value, size_t limit) {
  std::erase(list, value);
  list.insert(list.begin(), value);
  if (list.size() > limit) list.pop_back();
}
template <class T>
bool contains(const std::vector<T>& list, const T& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}
}  // namespace

void WindowTracker::recordFocus() {
  auto front = frontmost();
  auto& self = plat::apps().self();
  // Our own process is recorded as an application without a window, and only while its policy is
  // Regular.
  if (front && front->pid == self.pid()) {
    if (self.policy() == plat::Policy::Regular) noteFocused(std::nullopt, front->pid);
    return;
  }
  if (!front || !front->bundleID) return;
  if (front->policy != plat::Policy::Regular && !isPinned(front->bundleID) &&
      !isSystemPrompt(*front))
    return;
  // This test comes before the Accessibility call below, so a frozen process is not asked for its
  // focused window here.
  if (WorkspaceManager::ignoredBundleIDs().count(*front->bundleID) ||
      PauseCalls::isFrozen(front->pid))
    return;
  std::optional<WindowID> wid;
  auto& ax = plat::accessibility();
  auto focused = ax.copy(ax.application(front->pid), plat::ax::kFocusedWindow);
  // When the focused window can't be read or isn't trackable, wid stays empty and noteFocused
  // moves only the application to the front.
  if (focused.ok()) {
    if (auto* e = std::get_if<plat::AXElement>(&focused.value);
        e && !e->isNull() && isTrackableWindow(*e))
      wid = axWindowNumber(*e);
  }
  noteFocused(wid, front->pid);
}

void WindowTracker::noteFocused(std::optional<WindowID> wid, Pid pid) {
  refreshSolo();
  // With window 40 of pid 7 primed at t = 10, a focus on window 41 of pid 7 at 10.4 is dropped
  // from both lists; at 11.2 it ends the priming and is recorded. An unknown window counts as a
  // different one.
  if (primed_ && primed_->pid == pid && (!wid || *wid != primed_->wid)) {
    // Activating the primed application may focus another of its windows first; that is not the
    // user's choice while the priming is fresh.
    if (now() - primed_->at < 1.0) return;
    primed_.reset();
  }
  moveToFront(appMRU_, pid, kAppMRULimit);
  if (!wid) return;
  moveToFront(windowMRU_, *wid, kWindowMRULimit);
}

// Puts the ids back as one block, in their own order, where the most recent of them stood. History
// [1, 5, 2, 6] with ids [6, 5] gives index 1 and ends as [1, 6, 5, 2]; if none was in the history,
// the block goes to the front.
void WindowTracker::noteStackAsLeft(const std::vector<WindowID>& ids) {
  if (ids.empty()) return;
  // A workspace's whole stack against the whole history: looked up sorted, not scanned.
  std::vector<WindowID> sorted = ids;
  std::sort(sorted.begin(), sorted.end());
  auto left = [&](WindowID w) { return std::binary_search(sorted.begin(), sorted.end(), w); };
  size_t at = 0;
  for (size_t i = 0; i < windowMRU_.size(); ++i) {
    if (left(windowMRU_[i])) {
      at = i;
      break;
    }
  }
  std::erase_if(windowMRU_, left);
  at = std::min(at, windowMRU_.size());
  windowMRU_.insert(windowMRU_.begin() + static_cast<ptrdiff_t>(at), ids.begin(), ids.end());
  if (windowMRU_.size() > kWindowMRULimit) windowMRU_.resize(kWindowMRULimit);
}

// The primed window has not been focused yet, so it goes second, behind the current one: priming 5
// in [3, 8, 5] gives [3, 5, 8]. The time stored here starts the one second that noteFocused
// grants.
void WindowTracker::notePrimed(WindowID wid, Pid pid) {
  primed_ = Primed{pid, wid, now()};
  std::erase(windowMRU_, wid);
  windowMRU_.insert(windowMRU_.begin() + (windowMRU_.empty() ? 0 : 1), wid);
}

void WindowTracker::restoreFocusHistory(const FocusSnapshot& snapshot) {
  std::vector<WindowID> windows;
  for (WindowID w : snapshot.windows)
    if (windowPIDs_.count(w) && !contains(windows, w)) windows.push_back(w);
  // Only the part taken from the snapshot is searched for duplicates. Snapshot [4, 9] and current
  // history [7, 4] give [4, 9, 7], provided all three are still registered.
  size_t kept = windows.size();
  for (WindowID w : windowMRU_)
    if (windowPIDs_.count(w) && !std::count(windows.begin(), windows.begin() + kept, w))
      windows.push_back(w);
  windowMRU_ = std::move(windows);
  std::vector<Pid> apps = snapshot.apps;
  for (Pid p : appMRU_)
    if (!contains(snapshot.apps, p)) apps.push_back(p);
  appMRU_ = std::move(apps);
  // A priming from before the restore would otherwise make noteFocused drop the next focus.
  primed_.reset();
}

void WindowTracker::adoptFocusOrder(const std::vector<WindowID>& order) {
  std::vector<WindowID> windows = order;
  for (WindowID w : windowMRU_)
    if (!contains(order, w)) windows.push_back(w);
  windowMRU_ = std::move(windows);
}

void WindowTracker::refreshSolo() {
  if (SettingsManager::shared().cmdTabAppPie()) {
    TrackerCalls::hotkeySoloWorkspace(false);
    return;
  }
  // Requests made before the main loop gets to the job share that one job.
  if (soloPending_) return;
  soloPending_ = true;
  plat::mainLoop().post(
      [this, alive = weak()] {
        if (!alive.lock()) return;
        soloPending_ = false;
        bool solo = isSoloWorkspace();
        TrackerCalls::hotkeySoloWorkspace(solo);
      },
      "WindowTracker.refreshSolo");
}

bool WindowTracker::isSoloWorkspace() {
  WorkspaceManager& wm = WorkspaceManager::shared();
  const auto& activeID = wm.activeWorkspaceID();
  if (!activeID) return false;
  const Workspace* active = nullptr;
  for (const auto& w : wm.workspaces())
    if (w.id == *activeID) active = &w;
  if (!active) return false;
  auto front = frontmost();
  if (!front) return false;

  std::set<Pid> members;
  for (WindowID wid : active->windowIDs)
    if (auto owner = pid(wid)) members.insert(*owner);
  for (const auto& bundle : active->bundleIDs)
    for (const auto& app : plat::apps().byBundleID(bundle)) members.insert(app.pid);
  std::vector<App> candidates;
  for (Pid p : members) {
    auto app = runningApp(p);
    if (!app || isPinned(app->bundleID)) continue;
    candidates.push_back(*app);
  }
  if (candidates.empty()) return false;
  if (!TrackerLayoutCalls::shownPinnedApps(front->pid).empty()) return false;
  if (isPinned(front->bundleID)) return false;
  for (const auto& c : candidates) {
    if (c.hidden) continue;
    if (c.bundleID && TrackerLayoutCalls::isHiddenHere(*c.bundleID, *activeID)) continue;
    if (c.pid != front->pid) return false;
  }
  return true;
}

}  // namespace vemble
