// The switch: a workspace becomes the active one and is laid out, with the steps every switch
// shares (the update-check mark, the milestone, the stamps) and the previous or next workspace.

#include <algorithm>
#include <string>

#include "base/Value.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "store/Engine.h"
#include "store/LogFile.h"
#include "workspaces/Displays.h"
#include "workspaces/LayoutCalls.h"
#include "workspaces/ManagerShared.h"
#include "workspaces/RegistryCalls.h"
#include "workspaces/ShortcutsList.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

using namespace manager;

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
  RegistryCalls::refreshSolo();
  scheduleSave();
  LayoutCalls::applyLayout(id, previous, focus, false);
  isSwitching_ = false;
  RegistryCalls::suppressActivationJumps();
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
        0.5, [leaving = *previous] { LayoutCalls::rememberSafariProfile(leaving); },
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

}  // namespace vemble
