// Which applications and windows each workspace holds: assigning, renumbering and removing them,
// the user's move of a window, pins, app rules and the workspace a new window is claimed for.

#include <algorithm>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/Value.h"
#include "platform/Apps.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "platform/Notifications.h"
#include "platform/Platform.h"
#include "store/LogFile.h"
#include "store/SettingsManager.h"
#include "windows/WindowHelpers.h"
#include "workspaces/Displays.h"
#include "workspaces/LayoutCalls.h"
#include "workspaces/ManagerShared.h"
#include "workspaces/PauseCalls.h"
#include "workspaces/RegistryCalls.h"
#include "workspaces/WorkspaceCalls.h"
#include "workspaces/WorkspaceManager.h"
#include "workspaces/core/PerDisplayCore.h"

namespace vemble {

using namespace manager;

namespace {
// The whole rule map is stored under this key, as bundle identifier to workspace id in text form.
constexpr std::string_view kRulesKey = "appWorkspaceRulesV1";
// settleWindow empties the set once it grows past this size: the 513th entry clears it, that entry
// included.
constexpr size_t kUserPlacedLimit = 512;
}  // namespace

void WorkspaceManager::assignApp(const std::string& bundleID, const Uuid& to) {
  assignApp(bundleID, std::optional<Uuid>(to));
}

// The application is taken out of every workspace before it is added to one, so it ends up listed
// once at most. With no target, or an id that find does not know, it stays listed nowhere.
void WorkspaceManager::assignApp(const std::string& bundleID, const std::optional<Uuid>& to) {
  for (Workspace& w : workspaces_) std::erase(w.bundleIDs, bundleID);
  if (Workspace* target = to ? find(*to) : nullptr) target->bundleIDs.push_back(bundleID);
  rewritten();
}

void WorkspaceManager::assignWindow(WindowID wid, const Uuid& to) {
  assignWindow(wid, std::optional<Uuid>(to));
}

// Removes the window from the workspace lists and from the index windowIn_, which must agree. It
// does not call rewritten(), so each caller does that after its own changes.
void WorkspaceManager::unlistWindow(WindowID wid) {
  std::span<const Uuid> in = windowIn_.of(wid);
  if (in.empty()) return;
  // Only the lists that hold the window need a look.
  for (Workspace& w : workspaces_)
    if (std::find(in.begin(), in.end(), w.id) != in.end()) std::erase(w.windowIDs, wid);
  // Erased last, because the loop above still reads the span obtained from this index.
  windowIn_.erase(wid);
}

// Moves the window to one workspace, or to none when the target is empty or unknown. List and
// index are changed together, first by unlistWindow and then by the block below.
void WorkspaceManager::assignWindow(WindowID wid, const std::optional<Uuid>& to) {
  // The old owner has to be compared before unlistWindow takes it away. Assigning a window to the
  // workspace it already has writes no log line.
  if (owner(wid) != to)
    FileLog::write([&] {
      std::string bundle = "?";
      if (auto pid = windowOwnerPID(wid))
        if (auto app = plat::apps().byPid(*pid); app && app->bundleID) bundle = *app->bundleID;
      return "window " + std::to_string(wid) + " (" + bundle + ") -> \"" + nameOf(to) + "\"";
    });
  unlistWindow(wid);
  if (Workspace* target = to ? find(*to) : nullptr) {
    target->windowIDs.push_back(wid);
    windowIn_.assign(wid, target->id);
  }
  rewritten();
}

// Gives a window a new id in each list that holds the old one, keeping its position. With 7
// becoming 9, the list 7, 8 turns into 9, 8, while 7, 9 turns into 9 because the new id is already
// there.
void WorkspaceManager::remapWindowID(WindowID old, WindowID to) {
  if (old == to) return;
  const std::span<const Uuid> held = windowIn_.of(old);
  if (held.empty()) return;
  // A copy, since the loop adds to and removes from the index that the span looks into.
  const std::vector<Uuid> in(held.begin(), held.end());
  bool changed = false;
  for (Workspace& w : workspaces_) {
    if (!contains(in, w.id)) continue;
    std::vector<WindowID>& ids = w.windowIDs;
    auto at = std::find(ids.begin(), ids.end(), old);
    if (at == ids.end()) continue;
    bool hadNew = contains(ids, to);
    if (hadNew)
      ids.erase(at);
    else
      *at = to;
    // Either may still be listed twice in a list written by someone else.
    auto note = [&](WindowID wid, bool listed) {
      if (listed)
        windowIn_.add(wid, w.id);
      else
        windowIn_.remove(wid, w.id);
    };
    // The index follows what the list holds after the change. If 7 was listed twice and becomes 9,
    // the list is 9, 7, and both ids stay indexed for this workspace.
    note(old, contains(ids, old));
    note(to, true);
    changed = true;
  }
  if (changed) rewritten();
}

void WorkspaceManager::removeApp(const std::string& bundleID) {
  for (Workspace& w : workspaces_) std::erase(w.bundleIDs, bundleID);
  rewritten();
}

void WorkspaceManager::removeWindow(WindowID wid) {
  unlistWindow(wid);
  rewritten();
  lateCandidates_.erase(wid);
}

// Carries out the user's move: settle, assign, then either switch to the target or lay out again.
// An unknown target returns before anything is announced or changed.
void WorkspaceManager::moveWindow(WindowID wid, const Uuid& to, bool follow, bool announce) {
  auto at = std::find_if(workspaces_.begin(), workspaces_.end(),
                         [&](const Workspace& w) { return w.id == to; });
  if (at == workspaces_.end()) return;
  const int index = static_cast<int>(at - workspaces_.begin());

  std::optional<Rect> before;
  // Asked for before the assignment and the layout, and kept for moveDone at the end, which gets
  // the same zero-based index.
  if (announce) before = WorkspaceCalls::moveStarting(wid, index);
  plat::logf(kLog, plat::Level::Default,
             "moving window %{public}u to %{private}@ (follow: %{public}@)",
             static_cast<uint64_t>(wid), nameOf(to), follow ? "yes" : "no");
  settleWindow(wid);
  assignWindow(wid, to);
  if (auto pid = RegistryCalls::pid(wid))
    if (auto app = plat::apps().byPid(*pid); app && app->bundleID)
      LayoutCalls::endHiddenHere(*app->bundleID, to);

  // Stays false when no switch was needed, and then the layout and the change notice are done
  // here.
  bool switched = false;
  // With per-display switching the target is compared with what the window's own display shows,
  // not with the active workspace. If the frame is unknown, the display stays empty and is passed
  // on that way.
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
  if (announce) WorkspaceCalls::moveDone(index, before, follow);
}

void WorkspaceManager::setPinned(const std::string& bundleID, bool pinned) {
  SettingsManager& settings = SettingsManager::shared();
  std::vector<std::string> list = settings.pinnedBundleIDs();
  // Asking for the state the application already has ends here, which also keeps the stored list
  // free of a second entry.
  if (contains(list, bundleID) == pinned) return;
  settings.notePinChange(bundleID, pinned);

  std::vector<plat::AppInfo> instances;
  for (plat::AppInfo& app : plat::apps().running())
    if (app.bundleID == bundleID) instances.push_back(std::move(app));
  for (const plat::AppInfo& app : instances) PauseCalls::resume(app.pid, "pinned toggled");
  LayoutCalls::forgetHiddenHere(bundleID);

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
    // An unpinned application needs a home again. Its windows go where claimWorkspace says, with
    // the active workspace as the fallback; with no active workspace nothing is assigned.
    if (const std::optional<Uuid> active = activeWorkspaceID_) {
      for (const plat::AppInfo& app : instances) {
        // A process still frozen after the resume above is passed over, its windows and its
        // application entry alike.
        if (PauseCalls::isFrozen(app.pid)) continue;
        for (const WindowEntry& w : trackableWindowList(app.pid)) {
          settleWindow(w.id);
          assignWindow(w.id, claimWorkspace(w.id, *active));
        }
        // Only an application that some workspace already lists is moved to the active one; others
        // are not added.
        if (isAppTracked(bundleID)) assignApp(bundleID, *active);
      }
    }
  }
  reapplyLayout(false);
  plat::notes().post(std::string(pinnedChanged));
}

// Returns false, with nothing stored, for an unknown workspace or a pinned application. Removing a
// rule skips both checks, so setPinned can call this after it has stored the pin.
bool WorkspaceManager::setAppWorkspace(const std::string& bundleID, const std::optional<Uuid>& id) {
  if (id) {
    if (!find(*id)) return false;
    if (isPinned(bundleID)) {
      plat::logf(kLog, plat::Level::Default, "app rule refused: %{public}@ is pinned", bundleID);
      return false;
    }
  }
  // The rules are read, changed in one entry and written back as a whole, so the other
  // applications keep theirs.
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

// Picks the workspace for a window by the display it is on: first what that display shows, then
// what the main display shows, then the active workspace. The fallback is returned at once when
// per-display switching is off or the frame is unknown.
Uuid WorkspaceManager::claimWorkspace(WindowID wid, const Uuid& fallback) {
  if (!perDisplay_) return fallback;
  auto frame = windowFrame(wid);
  if (!frame) return fallback;
  Displays::Loaded displays = Displays::load();
  auto display = PerDisplayCore::display(*frame, displays.all);
  // During switchDisplay the map already names the workspace being switched to. A window on that
  // display therefore gets the caller's fallback instead of joining the new workspace.
  if (!display || display == switchingDisplay_) return fallback;
  if (auto it = displayCurrent_.find(*display); it != displayCurrent_.end()) return it->second;
  if (displays.main)
    if (auto it = displayCurrent_.find(*displays.main); it != displayCurrent_.end())
      return it->second;
  return activeWorkspaceID_.value_or(fallback);
}

// Records that the window's place is decided: it is no longer a late candidate and counts as
// placed by the user. Callers run it just before assignWindow.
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
  return windowIn_.contains(wid);  // the index names only workspaces in the list
}

}  // namespace vemble
