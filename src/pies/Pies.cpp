// The questions the pies share about the live desktop: managed applications, the focused and the
// movable window, an application's windows in a workspace, a workspace's icons, opening its apps.
#include "pies/Pies.h"

#include <algorithm>
#include <set>
#include <vector>

#include "freeze/SmartFreeze.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "store/SettingsManager.h"
#include "tracking/WindowTracker.h"
#include "visibility/WindowVisibility.h"
#include "workspaces/Displays.h"
#include "workspaces/WorkspaceManager.h"
#include "workspaces/core/PerDisplayCore.h"

namespace vemble::Pies {

namespace {

// The bundle ID test must come before the lookup that dereferences it.
bool manageable(const plat::AppInfo& app) {
  return app.policy == plat::Policy::Regular && !app.terminated && app.bundleID &&
         !WorkspaceManager::ignoredBundleIDs().contains(*app.bundleID);
}

bool pinned(const std::optional<std::string>& bundleID) {
  if (!bundleID) return false;
  auto list = SettingsManager::shared().pinnedBundleIDs();
  return std::find(list.begin(), list.end(), *bundleID) != list.end();
}

// Icons by process and bundle, kept while the process runs so that a reload hands the pie the
// same objects.
struct IconCache {
  std::map<std::pair<Pid, std::string>, PieImage> byApp;
};
IconCache& iconCache() {
  return plat::services().get<IconCache>();
}

}  // namespace

// Collects from two sources: processes that own a tracked window, and running applications whose
// bundle ID a workspace lists, even without a window. The result is kept in appsCache and returned
// by reference, so callers must not hold it past a reset of that cache.
const std::map<Pid, plat::AppInfo>& managedApps() {
  if (appsCache) return *appsCache;
  std::map<Pid, plat::AppInfo> found;
  plat::Apps& apps = plat::apps();
  std::set<Pid> pids;
  // Many windows can share a process; the set makes sure each one is looked up once.
  for (const auto& [wid, pid] : WindowTracker::shared().windowPIDs()) pids.insert(pid);
  for (Pid pid : pids)
    if (auto app = apps.byPid(pid); app && manageable(*app)) found[pid] = *app;
  std::set<std::string> ruled;
  for (const Workspace& w : WorkspaceManager::shared().workspaces())
    ruled.insert(w.bundleIDs.begin(), w.bundleIDs.end());
  for (const std::string& id : ruled)
    for (const plat::AppInfo& app : apps.byBundleID(id))
      if (manageable(app)) found[app.pid] = app;
  appsCache = std::move(found);
  return *appsCache;
}

// Asks the application itself through accessibility, except when it is frozen. A failed call, a
// value that is not an element and a window number of 0 all end as no window.
std::optional<WindowID> focusedWindowID(const plat::AppInfo& app) {
  if (SmartFreeze::shared().isFrozen(app.pid)) return std::nullopt;
  plat::Accessibility& ax = plat::accessibility();
  auto focused = ax.copy(ax.application(app.pid), plat::ax::kFocusedWindow);
  if (!focused.ok()) return std::nullopt;
  auto* element = std::get_if<plat::AXElement>(&focused.value);
  if (!element) return std::nullopt;
  auto number = ax.windowNumber(*element);
  if (!number.ok() || number.value == 0) return std::nullopt;
  return number.value;
}

// Without a display, the frontmost application's window is tried first, and then windows by
// recency. With a display, the first step is skipped and only windows on that display count. With
// cached set, the tracker's order stands in for asking the frontmost application.
std::optional<Movable> movableWindow(bool cached, const std::optional<std::string>& display) {
  WorkspaceManager& wm = WorkspaceManager::shared();
  WindowTracker& tracker = WindowTracker::shared();
  std::optional<Uuid> current = display ? wm.currentWorkspace(display) : wm.activeWorkspaceID();
  std::vector<WindowID> list;
  for (const Workspace& w : wm.workspaces())
    if (current && w.id == *current) {
      list = w.windowIDs;
      break;
    }
  const std::map<Pid, plat::AppInfo>& apps = managedApps();

  if (!display) {
    if (auto front = plat::apps().frontmost()) {
      std::optional<WindowID> candidate;
      if (!cached) {
        candidate = focusedWindowID(*front);
      } else {
        // Recently focused windows come before the workspace's own list, which still finds a
        // window that has never had focus.
        const std::vector<WindowID>* sources[] = {&tracker.windowMRU(), &list};
        for (const std::vector<WindowID>* from : sources) {
          for (WindowID wid : *from)
            if (tracker.pid(wid) == front->pid) {
              candidate = wid;
              break;
            }
          if (candidate) break;
        }
      }
      // Only this one candidate is tested. If it is pinned, unmanaged, in another workspace or has
      // no element, the search goes on below over all windows and may return one from a different
      // application.
      if (candidate && front->bundleID && apps.contains(front->pid) && !pinned(front->bundleID) &&
          wm.owner(*candidate) == current) {
        if (auto element = tracker.element(*candidate))
          return Movable{*candidate, *front, *element};
      }
    }
  }

  // A window can appear in both lists. The loop returns at the first match, so a repeat costs only
  // another check.
  std::vector<WindowID> order = tracker.windowMRU();
  order.insert(order.end(), list.begin(), list.end());
  std::optional<Displays::Loaded> loaded;
  for (WindowID wid : order) {
    auto pid = tracker.pid(wid);
    if (!pid) continue;
    auto app = apps.find(*pid);
    if (app == apps.end() || !app->second.bundleID || pinned(app->second.bundleID) ||
        wm.owner(wid) != current)
      continue;
    if (display) {
      // Displays are loaded at most once per call, and only when a window has passed the cheaper
      // tests.
      if (!loaded) loaded = Displays::load();
      std::optional<std::string> on;
      if (auto frame = wm.windowFrame(wid)) on = PerDisplayCore::display(*frame, loaded->all);
      // A window with no known frame, or one that matches no display, counts as being on the main
      // display.
      if (!on) on = loaded->main;
      if (!on || *on != *display) continue;
    }
    if (auto element = tracker.element(wid)) return Movable{wid, app->second, *element};
  }
  return std::nullopt;
}

// For a pinned application the workspace is ignored and its windows are listed by process, or not
// at all while it is frozen. For others the result follows the workspace's order and leaves out
// windows without a tracked element.
std::vector<WindowEntry> windows(const plat::AppInfo& app, const Workspace& in) {
  if (pinned(app.bundleID)) {
    if (SmartFreeze::shared().isFrozen(app.pid)) return {};
    return trackableWindowList(app.pid);
  }
  WindowTracker& tracker = WindowTracker::shared();
  std::vector<WindowEntry> out;
  for (WindowID wid : in.windowIDs)
    if (tracker.pid(wid) == app.pid)
      if (auto element = tracker.element(wid)) out.push_back({wid, *element});
  return out;
}

// Gives at most four icons, one per process: first the owners of windows in the workspace, then
// applications assigned to it by bundle ID.
std::vector<StackIcon> stackIcons(const Workspace& workspace) {
  const std::map<Pid, plat::AppInfo>& apps = managedApps();
  WindowTracker& tracker = WindowTracker::shared();
  const std::vector<WindowID>& mru = tracker.windowMRU();
  // A window that was never focused gets the length of the list, which sorts it after all focused
  // ones. With recency {7, 3} and workspace windows {5, 3, 9} the ranks are 2, 1, 2, and the order
  // becomes 3, 9, 5.
  auto recency = [&](WindowID wid) {
    return static_cast<size_t>(std::find(mru.begin(), mru.end(), wid) - mru.begin());
  };
  // Focused windows by recency; of two never focused, the later assignment first.
  std::vector<std::pair<size_t, size_t>> ranked;  // (recency, position)
  for (size_t i = 0; i < workspace.windowIDs.size(); ++i)
    ranked.push_back({recency(workspace.windowIDs[i]), i});
  std::sort(ranked.begin(), ranked.end(), [&](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return a.second > b.second;
  });

  std::vector<StackIcon> out;
  std::set<Pid> seen;
  auto add = [&](const plat::AppInfo& app) {
    PieImage icon = appIcon(app);
    if (!icon) return;
    out.push_back({std::move(icon), SmartFreeze::shared().isFrozen(app.pid),
                   WindowVisibility::shared().isHidden(app, workspace.id)});
  };
  for (const auto& [rank, position] : ranked) {
    auto pid = tracker.pid(workspace.windowIDs[position]);
    // Only a process's best-ranked window counts. The process is marked before the pinned test, so
    // a pinned application with a window here is not brought back by the second loop.
    if (!pid || !seen.insert(*pid).second) continue;
    auto app = apps.find(*pid);
    if (app == apps.end() || pinned(app->second.bundleID)) continue;
    add(app->second);
  }
  for (const auto& [pid, app] : apps) {
    if (!app.bundleID || seen.contains(pid)) continue;
    if (std::find(workspace.bundleIDs.begin(), workspace.bundleIDs.end(), *app.bundleID) ==
        workspace.bundleIDs.end())
      continue;
    seen.insert(pid);
    add(app);
  }
  // Cutting at the end favours window owners, since they were added first.
  if (out.size() > 4) out.resize(4);
  return out;
}

// Returns whether at least one launch was requested, not whether it succeeded, because open()
// reports its outcome through the completion. Applications that already run or cannot be located
// are skipped.
bool openApps(const Workspace& workspace) {
  plat::Apps& apps = plat::apps();
  std::vector<std::string> launched;
  for (const std::string& id : SettingsManager::shared().apps(workspace.id)) {
    if (!apps.byBundleID(id).empty()) continue;
    auto path = apps.locate(id);
    if (!path) continue;
    plat::OpenConfig config;
    config.activates = false;
    config.addsToRecents = false;
    // The completion may come on any thread; it only logs.
    apps.open(*path, config, [id](std::optional<Pid>, std::optional<std::string> error) {
      if (error)
        plat::logf(kLog, plat::Level::Error, "open apps: %{public}@ failed: %{public}@", id,
                   *error);
    });
    launched.push_back(id);
  }
  std::string names;
  for (const std::string& id : launched) names += (names.empty() ? "" : ", ") + id;
  plat::logf(kLog, plat::Level::Info, "open apps of %{private}@: launched %{public}@",
             workspace.name, launched.empty() ? std::string("none") : names);
  return !launched.empty();
}

// Presses the window's own minimize button first. The attribute is set directly only if there is
// no such button or the press does not succeed, and the outcome of that last attempt is not
// reported.
void minimize(const plat::AXElement& window) {
  plat::Accessibility& ax = plat::accessibility();
  auto button = ax.copy(window, plat::ax::kMinimizeButton);
  if (button.ok())
    if (auto* element = std::get_if<plat::AXElement>(&button.value))
      if (ax.perform(*element, plat::ax::kPress) == plat::AXError::Success) return;
  ax.set(window, plat::ax::kMinimized, plat::AXValue(true));
}

PieColor paletteColor(int64_t index) {
  // The light appearance's system colours; the drawing adapts them to the look.
  switch (WorkspacePalette::color(index)) {
    case SystemColor::blue:
      return {0xFF007AFF};
    case SystemColor::orange:
      return {0xFFFF9500};
    case SystemColor::green:
      return {0xFF34C759};
    case SystemColor::purple:
      return {0xFFAF52DE};
    case SystemColor::pink:
      return {0xFFFF2D55};
    case SystemColor::teal:
      return {0xFF30B0C7};
    case SystemColor::yellow:
      return {0xFFFFCC00};
    case SystemColor::indigo:
      return {0xFF5856D6};
    case SystemColor::gray:
      return {0xFF8E8E93};
  }
  // Reached only for a value that matches none of the cases, and gives a default colour.
  return {};
}

PieImage appIcon(const plat::AppInfo& app) {
  IconCache& cache = iconCache();
  // The bundle ID is part of the key so that a process number reused by another application does
  // not return the old icon.
  std::pair<Pid, std::string> key{app.pid, app.bundleID.value_or("")};
  if (auto it = cache.byApp.find(key); it != cache.byApp.end()) return it->second;
  // Entries of ended processes are dropped only on a miss, so a hit stays a plain lookup. erase()
  // returns the next iterator, which is why the loop header does not advance.
  for (auto it = cache.byApp.begin(); it != cache.byApp.end();)
    it = plat::apps().byPid(it->first.first) ? std::next(it) : cache.byApp.erase(it);
  auto image = plat::apps().icon(app.pid);
  // A missing icon is not cached, so the next call asks for it again.
  if (!image || image->isNull()) return nullptr;
  PieImage icon = std::make_shared<const plat::Image>(*image);
  cache.byApp[key] = icon;
  return icon;
}

}  // namespace vemble::Pies
