// Per-display switching: the workspace each display shows, the mode turned on and off, the switch
// of one display, focus and windows moving between displays, and the display map of a restore.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/Apps.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/Screens.h"
#include "store/Engine.h"
#include "store/LogFile.h"
#include "store/SettingsManager.h"
#include "workspaces/Displays.h"
#include "workspaces/LayoutCalls.h"
#include "workspaces/ManagerShared.h"
#include "workspaces/RegistryCalls.h"
#include "workspaces/WorkspaceManager.h"
#include "workspaces/core/PerDisplayCore.h"

namespace vemble {

using namespace manager;

namespace {

// The first 8 characters of a display identifier, as the log lines show it.
std::string shortDisplay(const std::string& display) {
  return display.substr(0, 8);
}

}  // namespace

// With per-display switching off this is the active workspace alone, or nothing. With it on, the
// set is worked out from the connected displays, so two displays showing the same workspace give
// one entry.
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

// Replaces the whole map, and schedules a save only when something differs.
void WorkspaceManager::setDisplayCurrent(std::map<std::string, Uuid> map) {
  if (map == displayCurrent_) return;
  displayCurrent_ = std::move(map);
  scheduleSave();
}

// Turns the mode on or off to match the setting, and does nothing when they already agree.
void WorkspaceManager::perDisplaySwitchingChanged() {
  const bool on = SettingsManager::shared().perDisplaySwitching();
  if (on == perDisplay_) return;
  if (on) {
    // Set before syncDisplays, which returns at once while the flag is false.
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
    // One workspace has to remain when the displays stop switching separately: that of the focused
    // display, else of the main one, else the active one. This is read before the map is emptied
    // below.
    keep = shownOn(focusedDisplay());
    if (!keep) keep = shownOn(Displays::load().main);
    if (!keep) keep = activeWorkspaceID_;
    perDisplay_ = false;
    setDisplayCurrent({});
    // A workspace no longer in the list is not taken over, and the active one then stays as it
    // was.
    if (keep && find(*keep)) {
      activeWorkspaceID_ = keep;
      RegistryCalls::refreshSolo();
      scheduleSave();
    }
    // Takes the windows of the other displays' workspaces off the screen.
    reapplyLayout(false);
  }
  plat::logf(kLog, plat::Level::Default, "each display switches on its own: %{public}@",
             on ? "on" : "off");
  postChanged();
}

// Brings the map in line with the connected displays, then makes sure the active workspace is one
// that is shown. If it is not, the main display's workspace becomes active.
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
    RegistryCalls::refreshSolo();
    scheduleSave();
  }
}

// Switches one display and leaves the map entries of the others alone. Without a given display it
// takes the one under the pointer, then the main one, and gives up if there is neither.
void WorkspaceManager::switchDisplay(const Uuid& id, bool focus,
                                     const std::optional<std::string>& display) {
  if (!find(id)) return;
  // The map is filled first, so that the previous workspace read below exists for a newly
  // connected display too.
  syncDisplays();
  std::optional<std::string> d = display;
  if (!d) d = Displays::underPointer();
  if (!d) d = Displays::load().main;
  if (!d) return;
  // Another display may show the same workspace; only this display's counts.
  const std::optional<Uuid> previous = currentWorkspace(d);
  if (previous == id) return;
  // Checked before the map, the active workspace or the stamps are touched, so a switch refused
  // here leaves them as syncDisplays left them.
  if (!Engine::running()) return;
  noteSwitchUse();

  stampActivation(previous, id);
  isSwitching_ = true;
  const double start = mediaNow();
  // The change is made on a copy because setDisplayCurrent compares against the member; edited in
  // place, the two would look equal.
  std::map<std::string, Uuid> map = displayCurrent_;
  map[*d] = id;
  setDisplayCurrent(std::move(map));
  // Set only around the layout call, together with isSwitching_. claimWorkspace reads it to keep
  // windows on this display out of the new workspace.
  switchingDisplay_ = d;
  activeWorkspaceID_ = id;
  RegistryCalls::refreshSolo();
  scheduleSave();
  // Untracked windows join the workspace the display showed before.
  LayoutCalls::applyLayout(id, previous ? previous : id, focus, false);
  switchingDisplay_.reset();
  isSwitching_ = false;
  lastSwitchDisplay_ = d;
  lastSwitchFrom_ = previous;
  ++switchSerial_;
  RegistryCalls::suppressActivationJumps();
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

// Makes the workspace of the newly focused display the active one, without a layout. It stops when
// that workspace is already active, so repeated focus changes on one display post nothing.
void WorkspaceManager::focusMoved(const std::optional<std::string>& toDisplay) {
  if (!perDisplay_) return;
  std::optional<Uuid> t = currentWorkspace(toDisplay);
  if (!t || t == activeWorkspaceID_) return;
  // The displays keep what they show: nothing moves and nothing is stamped.
  activeWorkspaceID_ = t;
  RegistryCalls::refreshSolo();
  scheduleSave();
  postChanged();
}

// A window carried to another display joins the workspace shown there. If it already belongs to
// that workspace, for example when both displays show the same one, nothing changes.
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
  // The active workspace follows only when the window's process is the frontmost one. A background
  // window changes its membership and leaves the active workspace alone.
  if (auto pid = RegistryCalls::pid(wid))
    if (auto front = plat::apps().frontmost(); front && front->pid == *pid) focusMoved(to);
  postChanged();
}

// Finds the display that has the focus, or nothing when it cannot be told; callers choose their
// own substitute.
std::optional<std::string> WorkspaceManager::focusedDisplay() {
  if (plat::apps().self().isActive())
    if (auto index = plat::screens().mainScreen()) {
      std::vector<plat::ScreenInfo> screens = plat::screens().screens();
      // The index and the screen list come from separate calls, so the index is checked first. If
      // it does not fit, the search goes on with the frontmost application.
      if (*index < screens.size()) return Displays::id(screens[*index]);
    }
  auto front = plat::apps().frontmost();
  if (!front) return std::nullopt;
  for (WindowID wid : RegistryCalls::windowMRU()) {
    // The list is walked in its own order, and the first window of the frontmost process decides
    // the answer.
    if (RegistryCalls::pid(wid) != front->pid) continue;
    // Only the most recent window of the front application is asked.
    auto frame = windowFrame(wid);
    if (!frame) return std::nullopt;
    return PerDisplayCore::display(*frame, Displays::load().all);
  }
  return std::nullopt;
}

// Takes over a saved display map after a restore. The ids are collected from the current list, so
// the restored workspaces must already be in place. syncDisplays then fills in the displays the
// saved map does not cover.
void WorkspaceManager::adoptDisplays(const std::optional<std::map<std::string, Uuid>>& saved) {
  if (!perDisplay_) return;
  std::set<Uuid> ids;
  for (const Workspace& w : workspaces_) ids.insert(w.id);
  setDisplayCurrent(PerDisplayCore::restored(saved, ids));
  syncDisplays();
}

}  // namespace vemble
