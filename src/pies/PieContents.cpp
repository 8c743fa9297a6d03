// The least contents of the workspace, application and window pies: their items and main actions.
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

void raise(WindowID wid) {
  WindowTracker& tracker = WindowTracker::shared();
  auto element = tracker.element(wid);
  auto pid = tracker.pid(wid);
  if (!element || !pid) return;
  plat::apps().activate(*pid, true);
  plat::accessibility().perform(*element, plat::ax::kRaise);
}

// The windows of the current workspace that the tracker knows, most recently focused first.
std::vector<WindowID> currentWindows() {
  WorkspaceManager& wm = WorkspaceManager::shared();
  WindowTracker& tracker = WindowTracker::shared();
  auto current = wm.activeWorkspaceID();
  std::vector<WindowID> out;
  auto take = [&](WindowID wid) {
    if (std::find(out.begin(), out.end(), wid) == out.end() && tracker.pid(wid) &&
        wm.owner(wid) == current)
      out.push_back(wid);
  };
  for (WindowID wid : tracker.windowMRU()) take(wid);
  for (const Workspace& w : wm.workspaces())
    if (w.id == current)
      for (WindowID wid : w.windowIDs) take(wid);
  return out;
}

}  // namespace

PieContent workspacePie() {
  WorkspaceManager& wm = WorkspaceManager::shared();
  PieContent content;
  content.context = "workspace";
  content.style = PieStyle::workspaces;
  const auto& list = wm.workspaces();
  for (size_t i = 0; i < list.size(); ++i) {
    const Workspace& w = list[i];
    PieItem item;
    item.key = w.id.string();
    item.label = PieText::name(w.name);
    item.shiftLabel = PieText::of("Move window to ", w.name);
    item.number = static_cast<int>(i) + 1;
    item.isCurrent = wm.activeWorkspaceID() == w.id;
    item.reorderable = true;
    item.acceptsMove = true;
    Uuid id = w.id;
    item.onSelect = [id](PieAction action) {
      WorkspaceManager& m = WorkspaceManager::shared();
      if (action != PieAction::plain) {
        if (auto movable = movableWindow(false, std::nullopt)) {
          m.moveWindow(movable->wid, id, action == PieAction::move, true);
          return;
        }
      }
      m.switchToWorkspace(id, true, std::nullopt);
    };
    if (wm.mainWorkspaceID() != w.id) {
      item.closeCount = static_cast<int>(wm.closableWindows(w).size());
      item.onDelete = [id](bool closeWindows) {
        WorkspaceManager& m = WorkspaceManager::shared();
        if (closeWindows)
          m.closeWindowsAndDelete(id);
        else
          m.deleteWorkspace(id);
      };
    }
    content.items.push_back(std::move(item));
  }
  PieItem add;
  add.key = "+";
  add.label = "New workspace";
  add.onSelect = [](PieAction) {
    WorkspaceManager& m = WorkspaceManager::shared();
    Workspace made = m.createWorkspace(m.nextNewWorkspaceName());
    m.switchToWorkspace(made.id, true, std::nullopt);
  };
  content.gap.push_back(std::move(add));
  content.onReorder = [](int from, int to) { WorkspaceManager::shared().moveWorkspace(from, to); };
  return content;
}

PieContent appPie() {
  WorkspaceManager& wm = WorkspaceManager::shared();
  WindowTracker& tracker = WindowTracker::shared();
  appsCache.emplace();
  for (const plat::AppInfo& app : plat::apps().running()) appsCache->emplace(app.pid, app);
  std::vector<plat::AppInfo> apps;
  for (Pid pid : tracker.appMRU())
    if (auto it = appsCache->find(pid); it != appsCache->end()) apps.push_back(it->second);
  for (const auto& entry : *appsCache)
    if (std::none_of(apps.begin(), apps.end(),
                     [&](const plat::AppInfo& a) { return a.pid == entry.first; }))
      apps.push_back(entry.second);

  PieContent content;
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

PieContent windowPie() {
  WindowTracker& tracker = WindowTracker::shared();
  PieContent content;
  auto front = plat::apps().frontmost();
  content.context =
      "window|" + currentID() + "|" + (front && front->bundleID ? *front->bundleID : "");
  content.reordersInBook = true;
  for (WindowID wid : currentWindows()) {
    PieItem item;
    item.key = "w" + std::to_string(wid);
    item.label = PieText(tracker.title(wid).value_or(""));
    item.reorderable = true;
    item.onSelect = [wid](PieAction) { raise(wid); };
    content.recentKeys.push_back(item.key);
    content.items.push_back(std::move(item));
  }
  return content;
}

void cycleWindows(bool backward) {
  auto front = plat::apps().frontmost();
  if (!front) return;
  WindowTracker& tracker = WindowTracker::shared();
  std::vector<WindowID> mine;
  for (WindowID wid : currentWindows())
    if (tracker.pid(wid) == front->pid) mine.push_back(wid);
  if (mine.size() < 2) return;
  raise(backward ? mine.back() : mine[1]);
}

bool openApps(const Workspace&) {
  return false;
}

}  // namespace vemble::Pies
