// The least contents of the application pie: its items and main actions.
#include <algorithm>

#include "pies/Pies.h"
#include "platform/Platform.h"
#include "tracking/WindowHelpers.h"
#include "tracking/WindowTracker.h"
#include "visibility/WindowVisibility.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble::Pies {

namespace {

std::string currentID() {
  auto id = WorkspaceManager::shared().activeWorkspaceID();
  return id ? id->string() : "";
}

}  // namespace

// Orders running applications by recent use, then turns those that qualify into items. Filtering
// comes after ordering, so the items keep the recency order.
PieContent appPie() {
  WorkspaceManager& wm = WorkspaceManager::shared();
  WindowTracker& tracker = WindowTracker::shared();
  std::map<Pid, plat::AppInfo> running;
  for (const plat::AppInfo& app : plat::apps().running()) running.emplace(app.pid, app);
  std::vector<plat::AppInfo> apps;
  for (Pid pid : tracker.appMRU())
    if (auto it = running.find(pid); it != running.end()) apps.push_back(it->second);
  // Running applications missing from the recency list follow at the end, in ascending process
  // order because the map is sorted by it.
  for (const auto& entry : running)
    if (std::none_of(apps.begin(), apps.end(),
                     [&](const plat::AppInfo& a) { return a.pid == entry.first; }))
      apps.push_back(entry.second);

  PieContent content;
  // The context differs per workspace; with none active it is just "app|".
  content.context = "app|" + currentID();
  content.reordersInBook = true;
  for (const plat::AppInfo& app : apps) {
    if (app.policy != plat::Policy::Regular || app.terminated || !app.bundleID ||
        WorkspaceManager::ignoredBundleIDs().contains(*app.bundleID))
      continue;
    PieItem item;
    item.key = *app.bundleID;
    item.label = PieText::name(app.name.value_or(*app.bundleID));
    item.dimmed = app.hidden;
    item.reorderable = true;
    item.badgeKeys = {PieKey::hide};
    // The callbacks capture only the process ID. Hiding looks the application up again when the
    // key is pressed, so it acts on its state at that moment and does nothing if it is gone.
    Pid pid = app.pid;
    item.onSelect = [pid](PieAction) { plat::apps().activate(pid, true); };
    item.onKey = [pid](PieKey key) {
      if (key == PieKey::quit) plat::apps().terminate(pid);
      if (key == PieKey::hide)
        if (auto now = plat::apps().byPid(pid)) WindowVisibility::shared().toggleHiddenAsUser(*now);
    };
    content.recentKeys.push_back(item.key);
    content.items.push_back(std::move(item));
  }
  // The previous application is the first item that is not frontmost: with items A, B, C and A in
  // front it is B. With no frontmost application, or one without a bundle ID, the key is left
  // unset.
  if (auto front = plat::apps().frontmost(); front && front->bundleID) {
    for (const PieItem& item : content.items)
      if (item.key != *front->bundleID) {
        content.previousKey = item.key;
        break;
      }
  }
  (void)wm;
  return content;
}

}  // namespace vemble::Pies
