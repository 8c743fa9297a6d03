// Applications hidden by the user per workspace: whether the pies show an application as hidden,
// the app pie's hide and show, a pinned application called up, and the notices that end a hide.

#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/RunLoop.h"
#include "store/Engine.h"
#include "visibility/WindowVisibility.h"
#include "windows/WindowHelpers.h"
#include "workspaces/PauseCalls.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

namespace {

bool pinnedApp(const plat::AppInfo& app) {
  return app.bundleID && WindowVisibility::isPinned(*app.bundleID);
}

}  // namespace

// A recorded hide for the workspace decides first. In the active workspace the live hidden flag
// counts next, unless the hide was our own. For other workspaces that flag says nothing, so the
// remembered user hides answer.
bool WindowVisibility::isHidden(const plat::AppInfo& app, const Uuid& workspace) {
  if (app.bundleID && isHiddenHere(*app.bundleID, workspace)) return true;
  if (WorkspaceManager::shared().activeWorkspaceID() == std::optional<Uuid>(workspace)) {
    auto live = plat::apps().byPid(app.pid);
    return (live ? live->hidden : app.hidden) && !isOurs(app.pid);
  }
  return userHides_.hidIn(workspace, app.pid);
}

// Unparks without writing the records; both callers persist afterwards.
void WindowVisibility::putBackPinnedWindows(const plat::AppInfo& app) {
  if (PauseCalls::isFrozen(app.pid)) return;
  for (const WindowEntry& w : trackableWindowList(app.pid))
    if (parks_.contains(w.id)) unpark(w.id, w.element);
}

// Has three outcomes: an application hidden just in this workspace is shown here, a visible one is
// hidden, and a hidden one is brought back. The state is read afresh, as the pie's copy may be
// old.
void WindowVisibility::toggleHiddenAsUser(const plat::AppInfo& given) {
  plat::AppInfo app = plat::apps().byPid(given.pid).value_or(given);
  const bool pinned = pinnedApp(app);
  const std::optional<Uuid> active = WorkspaceManager::shared().activeWorkspaceID();
  if (!app.hidden && !pinned && !isTrackedPerApp(app) && app.bundleID && active &&
      isHiddenHere(*app.bundleID, *active)) {
    showHere(app, true);
    return;
  }
  if (!app.hidden) {
    hideAsUser(app);
    return;
  }
  // Resuming comes first, because putBackPinnedWindows skips an application that is still frozen.
  PauseCalls::resume(app.pid, "shown from the app pie");
  if (isOurs(app.pid)) noteUnhide(app);
  plat::apps().unhide(app.pid);
  if (pinned) putBackPinnedWindows(app);
  showHere(app, true);
  persist();
}

void WindowVisibility::hideAsUser(const plat::AppInfo& app) {
  const bool pinned = pinnedApp(app);
  // Everything is captured by value, as hideLikeCmdH may run the action again after this function
  // has returned.
  std::function<void()> action = [this, app, pinned] {
    if (pinned)
      hideApp(app);
    else
      plat::apps().hide(app.pid);
  };
  auto front = plat::apps().frontmost();
  if (front && front->pid == app.pid)
    hideLikeCmdH(app, action);
  else
    action();
}

// Hides at once and looks again after 0.2 seconds. If the application is still visible, focus is
// moved away and the hide is repeated one time.
void WindowVisibility::hideLikeCmdH(const plat::AppInfo& app, std::function<void()> hide) {
  hide();
  later(
      0.2,
      [this, app, hide] {
        auto live = plat::apps().byPid(app.pid);
        if (!live || live->terminated || live->hidden) return;
        focusAway(*live);
        hide();
      },
      "hideLikeCmdH");
}

void WindowVisibility::showPinned(const plat::AppInfo& app) {
  auto live = plat::apps().byPid(app.pid);
  if (!live || live->terminated) return;
  PauseCalls::resume(app.pid, "pinned app called up");
  if (isOurs(app.pid)) noteUnhide(*live);
  plat::apps().unhide(app.pid);
  putBackPinnedWindows(*live);
  persist();
  activateWithoutRaising(app.pid);
  plat::apps().activate(app.pid, true);
}

bool WindowVisibility::forgetHiddenHere(const Uuid& workspace) {
  // False means the workspace had no hides, and then nothing is saved.
  if (!hiddenHere_.dropWorkspace(workspace)) return false;
  saveHiddenHere();
  return true;
}

void WindowVisibility::userUnhid(Pid pid) {
  // An unhide of an application we hid ourselves says nothing about the user's hides, so those
  // stay.
  if (isOurs(pid)) return;
  userHides_.unhid(pid);
}

void WindowVisibility::hideForWorkspace(const plat::AppInfo& app) {
  if (!Engine::running()) return;
  focusAway(app);
  // These applications are hidden as a whole process; for others refresh lays out their windows
  // one by one.
  if (pinnedApp(app) || isTrackedPerApp(app))
    hideApp(app);
  else
    refresh(app);
}

}  // namespace vemble
