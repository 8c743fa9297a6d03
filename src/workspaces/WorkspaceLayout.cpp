// Window queries and the re-layout: a window's frame (one window-server query per main-queue turn),
// whether it belongs on screen now, and the active workspace laid out again.

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "platform/Platform.h"
#include "store/Engine.h"
#include "windows/WindowHelpers.h"
#include "workspaces/Displays.h"
#include "workspaces/LayoutCalls.h"
#include "workspaces/RegistryCalls.h"
#include "workspaces/WorkspaceManager.h"
#include "workspaces/core/PerDisplayCore.h"

namespace vemble {

// Asks three sources in turn: the frame saved before parking, this turn's cache, then the window
// server for the single window.
std::optional<Rect> WorkspaceManager::windowFrame(WindowID wid) {
  if (std::optional<Rect> saved = LayoutCalls::savedFrame(wid)) return saved;
  if (!frameCache_) {
    std::vector<WindowID> ids;
    for (const Workspace& w : workspaces_)
      ids.insert(ids.end(), w.windowIDs.begin(), w.windowIDs.end());
    std::map<WindowID, Rect> frames;
    for (const auto& [id, entry] : windowBoundsAndOwners(ids)) frames[id] = entry.frame;
    frameCache_ = std::move(frames);
    // Posted to the main queue, the reset runs after the current turn. All calls within the turn
    // share one query, and the next turn reads fresh frames.
    plat::mainLoop().post(
        [this, alive = std::weak_ptr<bool>(alive_)] {
          if (auto live = alive.lock(); live && *live) frameCache_.reset();
        },
        "clearFrameCache");
  }
  if (auto it = frameCache_->find(wid); it != frameCache_->end()) return it->second;
  // A window of no workspace is not in the batch, nor is one that was added after the cache was
  // filled. It is asked for alone and the answer is not cached.
  return windowBounds(wid);
}

bool WorkspaceManager::isShown(WindowID wid) {
  auto ownerID = owner(wid);
  if (!ownerID) return true;
  if (!perDisplay_) return ownerID == activeWorkspaceID_;
  Displays::Loaded displays = Displays::load();
  std::optional<std::string> display;
  if (auto frame = windowFrame(wid)) display = PerDisplayCore::display(*frame, displays.all);
  // The most specific entry wins: the window's own display, else the main display, else the active
  // workspace. A window without a frame has no display and so is judged by the main one.
  std::optional<Uuid> there = activeWorkspaceID_;
  if (display && displayCurrent_.contains(*display))
    there = displayCurrent_.at(*display);
  else if (displays.main && displayCurrent_.contains(*displays.main))
    there = displayCurrent_.at(*displays.main);
  return ownerID == there;
}

void WorkspaceManager::reapplyLayout(bool focus) {
  // Comes first because the sync can change which workspace is active, and that one is laid out
  // below. It runs even when the engine has not started.
  if (perDisplay_) syncDisplays();
  if (!Engine::running() || !activeWorkspaceID_) return;
  // Observers that read isSwitching during the layout see true, so the flag must enclose the whole
  // call.
  isSwitching_ = true;
  LayoutCalls::applyLayout(*activeWorkspaceID_, activeWorkspaceID_, focus, false);
  isSwitching_ = false;
  RegistryCalls::suppressActivationJumps();
}

}  // namespace vemble
