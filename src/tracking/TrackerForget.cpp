// Windows leave the registry in one place, forgetWindow, whatever noticed that they are gone. The
// close checks find windows the window server no longer lists; the ghost check finds windows it
// still lists that are not real any more.

#include <algorithm>

#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/Sync.h"
#include "tracking/TrackerLayoutCalls.h"
#include "tracking/TrackerLog.h"
#include "tracking/WindowTracker.h"
#include "workspaces/PauseCalls.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

namespace {
using tracker::kLog;
}  // namespace

// Everything that needs the registry (owner, workspace, print, place in the focus history) is read
// first, and the removal comes last. Moving a removal up would lose the print or the mark for a
// window closed here.
void WindowTracker::forgetWindow(WindowID wid, const std::optional<std::string>& bundleID,
                                 std::string_view why) {
  auto& wm = WorkspaceManager::shared();
  std::optional<Pid> owner = pid(wid);
  if (!owner) {
    if (auto it = windowOwners_.find(wid); it != windowOwners_.end()) owner = it->second;
  }
  std::optional<std::string> bundle = bundleID;
  if (!bundle && owner) {
    if (auto app = runningApp(*owner)) bundle = app->bundleID;
  }
  std::optional<Uuid> workspace = wm.workspaceID(wid);
  // The window server still lists a ghost, so the window may turn up again; its workspace is kept
  // by number. Above 100 entries, those whose number is no longer listed are dropped before the
  // new one is added.
  if (why == "ghost" && workspace) {
    if (ghostHomes_.size() > 100) {
      auto live = allLiveWindowIDs();
      std::erase_if(ghostHomes_, [&](const auto& e) { return !live.count(e.first); });
    }
    ghostHomes_[wid] = *workspace;
  }

  bool dialog = dialogWindows_.count(wid) > 0;
  bool kept = false;
  // A print is kept only for a window that is no dialog and has both a workspace and a known
  // owner.
  if (!dialog && workspace && owner) {
    std::optional<WindowPrint> print;
    auto prints = windowPrints({wid});
    if (!prints.empty()) {
      print = prints.front().second;
    } else if (bundle) {
      // With no print from windowPrints, one is built from the bundle ID, the last known title and
      // the saved frame. A missing title becomes empty and a missing frame stays default, so the
      // window is still kept.
      Rect frame;
      if (auto saved = TrackerLayoutCalls::savedFrame(wid)) frame = *saved;
      print = WindowPrint{*bundle, title(wid).value_or(""), frame};
    }
    if (print) {
      double t = now();
      std::erase_if(recentlyGone_, [&](const GoneWindow& g) { return g.t < t - goneKeep; });
      recentlyGone_.push_back({t, *owner, *workspace, *print, wid});
      plat::logf(kLog, plat::Level::Info,
                 "forgot window %{public}u of %{public}@ (%{public}s): kept for its app's quit",
                 wid, print->bundleID, std::string(why));
      kept = true;
    }
  }
  if (!kept) {
    plat::logf(kLog, plat::Level::Info,
               "forgot window %{public}u (%{public}s): not kept (dialog %{public}d, tracked "
               "%{public}d, owner %{public}d)",
               wid, std::string(why), dialog ? 1 : 0, workspace ? 1 : 0,
               owner ? static_cast<int64_t>(*owner) : int64_t{-1});
  }

  // A window the user had just focused closing here: the activation that follows is not a request.
  if (auto registered = pid(wid); registered && workspace == wm.activeWorkspaceID()) {
    // The two latest windows of the owner are enough, since the application may already have
    // focused another one in place of the closing window. If 8, 3 and 5 are its windows in history
    // order, closing 8 or 3 sets the mark and closing 5 does not. windowClosedHere reads the mark.
    std::vector<WindowID> ofOwner;
    for (WindowID w : windowMRU_) {
      if (pid(w) == registered) ofOwner.push_back(w);
      if (ofOwner.size() == 2) break;
    }
    if ((!ofOwner.empty() && ofOwner[0] == wid) || (ofOwner.size() >= 2 && ofOwner[1] == wid))
      focusedClosedHere_[*registered] = now();
  }

  wm.removeWindow(wid);
  windowElements_.erase(wid);
  forgetWindowPid(wid);
  windowOwners_.erase(wid);
  windowTitles_.erase(wid);
  dialogWindows_.erase(wid);
  observedWindows_.erase(wid);
  std::erase(windowMRU_, wid);
  TrackerLayoutCalls::forgetParked(wid);
}

void WindowTracker::dropClosedWindows(std::optional<Pid> ofPid) {
  // Nothing is dropped during the first five seconds after a wake.
  if (!started_ || now() - lastWake_ <= 5) return;
  auto live = allLiveWindowIDs();
  // The numbers are collected first because forgetWindow changes the workspaces this loop walks.
  std::vector<WindowID> gone;
  for (const auto& w : WorkspaceManager::shared().workspaces())
    for (WindowID wid : w.windowIDs)
      if (!live.count(wid)) gone.push_back(wid);
  std::vector<Pid> owners;
  for (WindowID wid : gone) {
    // The owner is read before forgetWindow erases it. When one application is asked for, a window
    // with an unknown owner is skipped too.
    auto owner = pid(wid);
    if (ofPid && owner != ofPid) continue;
    plat::logf(kLog, plat::Level::Info, "dropping closed window %{public}u", wid);
    forgetWindow(wid, std::nullopt, "closed");
    if (owner && std::find(owners.begin(), owners.end(), *owner) == owners.end())
      owners.push_back(*owner);
  }
  // Each application is refreshed once, after all its closed windows have gone.
  for (Pid p : owners)
    if (auto app = runningApp(p)) TrackerLayoutCalls::refresh(*app);
}

void WindowTracker::scheduleCloseCheck(Pid p) {
  // The second check catches a window that the window server still listed at the first.
  for (double delay : {0.3, 1.5})
    later(
        delay, [this, p] { dropClosedWindows(p); }, "WindowTracker.closeCheck");
}

size_t WindowTracker::workspaceWindowCount() const {
  size_t n = 0;
  for (const auto& w : WorkspaceManager::shared().workspaces()) n += w.windowIDs.size();
  return n;
}

// If the background check runs, done is called on the main loop with either result, unless the
// tracker is gone by then. If a check is already running or no window qualifies, done is called at
// once, and only when closed windows were dropped. Before the tracker has started it is not
// called.
void WindowTracker::pruneGhosts(std::function<void(bool changed)> done) {
  if (!started_) return;
  size_t before = workspaceWindowCount();
  dropClosedWindows(std::nullopt);
  bool changed = workspaceWindowCount() < before;
  auto finish = [&] {
    if (changed && done) done(true);
  };
  if (ghostCheckRunning_) return finish();

  // The workspace windows by owner; stopped applications are left alone.
  std::map<Pid, std::vector<WindowID>> groups;
  for (const auto& w : WorkspaceManager::shared().workspaces()) {
    for (WindowID wid : w.windowIDs) {
      std::optional<Pid> owner = pid(wid);
      if (!owner) owner = windowOwnerPID(wid);
      if (!owner || PauseCalls::isFrozen(*owner)) continue;
      auto& list = groups[*owner];
      if (std::find(list.begin(), list.end(), wid) == list.end()) list.push_back(wid);
    }
  }
  if (groups.empty()) return finish();
  // Cleared only in the job posted back to the main loop, so a second call in between does no more
  // than drop closed windows.
  ghostCheckRunning_ = true;

  // The Accessibility lists are read in parallel off the main thread; each application that does
  // not answer costs its own job up to the messaging time-out.
  struct Check {
    // The groups are filled before the first job starts and only read afterwards, so they need no
    // lock. The jobs write listed concurrently, so it does.
    std::map<Pid, std::vector<WindowID>> groups;
    plat::Mutex lock{"WindowTracker.ghostCheck"};
    std::map<Pid, std::set<WindowID>> listed VEMBLE_GUARDED_BY(lock);
    plat::Group group;
  };
  auto check = std::make_shared<Check>();
  check->groups = groups;
  plat::Queue& queue = plat::dispatch().global(plat::Qos::UserInitiated);
  for (const auto& [owner, windows] : check->groups) {
    queue.async(check->group, [check, pid = owner] {
      std::set<WindowID> ids;
      for (const auto& e : axWindowList(pid))
        if (auto wid = axWindowNumber(e)) ids.insert(*wid);
      // The numbers are gathered in a local set, so the lock is held for the move and not during
      // the slow Accessibility calls.
      plat::LockGuard g(check->lock);
      check->listed[pid] = std::move(ids);
    });
  }
  check->group.notify(queue, [this, check, alive = weak(), changed, done = std::move(done)] {
    // If the list can't be read, this map stays empty and no window is judged by its layer.
    std::map<WindowID, int64_t> levels;
    if (auto all = plat::windowServer().list(plat::kListAll, 0)) {
      for (const auto& d : *all)
        if (d.number) levels[*d.number] = d.layer.value_or(0);
    }
    int64_t floating = plat::windowServer().levelForKey(plat::LevelKey::Floating);
    std::optional<SpaceID> active = activeSpace();
    std::map<Pid, std::vector<WindowID>> ghosts;
    std::map<Pid, std::set<WindowID>> listed;
    {
      plat::LockGuard g(check->lock);
      listed = check->listed;
    }
    for (const auto& [owner, windows] : check->groups) {
      auto set = listed.find(owner);
      // An application that lists no windows through Accessibility is left alone.
      if (set == listed.end() || set->second.empty()) continue;
      for (WindowID wid : windows) {
        bool candidate = false;
        // Absence from the application's list counts only for a window on no Space or on the
        // active one. A window on another Space may be missing from that list and still be real.
        if (!set->second.count(wid)) {
          auto spaces = windowSpaces(wid);
          candidate = spaces.empty() ||
                      (active && std::find(spaces.begin(), spaces.end(), *active) != spaces.end());
        }
        auto level = levels.find(wid);
        // Layer 0 and the floating level pass; any other layer makes the window a ghost even if
        // Accessibility lists it.
        bool oddLayer = level != levels.end() && level->second != 0 && level->second != floating;
        if (candidate || oddLayer) ghosts[owner].push_back(wid);
      }
    }
    plat::mainLoop().post(
        [this, alive, ghosts = std::move(ghosts), changed, done]() mutable {
          if (!alive.lock()) return;
          ghostCheckRunning_ = false;
          auto& wm = WorkspaceManager::shared();
          for (const auto& [owner, wids] : ghosts) {
            // The application may have been frozen while the check ran.
            if (PauseCalls::isFrozen(owner)) continue;
            for (WindowID wid : wids) {
              // The number may belong to another process now, or the window left meanwhile.
              auto registered = pid(wid);
              if (registered && *registered != owner) continue;
              if (!wm.workspaceID(wid)) continue;
              plat::logf(kLog, plat::Level::Info,
                         "dropping ghost window %{public}u (pid %{public}d)", wid, owner);
              forgetWindow(wid, std::nullopt, "ghost");
              changed = true;
            }
          }
          if (done) done(changed);
        },
        "WindowTracker.pruneGhosts apply");
  });
}

}  // namespace vemble
