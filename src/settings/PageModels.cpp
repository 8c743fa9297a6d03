#include "settings/PageModels.h"

#include <cmath>
#include <cstdio>
#include <set>

#include "platform/Apps.h"
#include "platform/Platform.h"
#include "store/SettingsManager.h"
#include "tracking/WindowTracker.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

std::vector<WorkspaceRowModel> WorkspaceRowModel::all() {
  WindowTracker& tracker = WindowTracker::shared();
  WorkspaceManager& wm = WorkspaceManager::shared();
  const std::set<WindowID> live = tracker.allLiveWindowIDs();
  const std::vector<std::string> pinned = SettingsManager::shared().pinnedBundleIDs();
  std::set<Pid> pinnedPids;
  for (const plat::AppInfo& app : plat::apps().running())
    if (app.bundleID && std::find(pinned.begin(), pinned.end(), *app.bundleID) != pinned.end())
      pinnedPids.insert(app.pid);
  std::vector<WorkspaceRowModel> rows;
  const auto& list = wm.workspaces();
  for (size_t i = 0; i < list.size(); ++i) {
    const Workspace& w = list[i];
    WorkspaceRowModel row;
    row.id = w.id;
    row.name = w.name;
    row.number = static_cast<int>(i) + 1;
    row.colorIndex = w.colorIndex;
    for (WindowID wid : w.windowIDs) {
      if (!live.count(wid)) continue;
      auto owner = tracker.pid(wid);
      if (owner && pinnedPids.count(*owner)) continue;
      ++row.windows;
    }
    row.isMain = wm.mainWorkspaceID() == w.id;
    row.isCurrent = wm.activeWorkspaceID() == w.id;
    rows.push_back(std::move(row));
  }
  return rows;
}

namespace PageModels {

Fingers macFingers(bool three, bool four, bool drag) {
  if (three) return four ? Fingers{3, 4} : Fingers{3, 3};
  return four || drag ? Fingers{4, 4} : Fingers{3, 3};
}

double reachStop(double reach) {
  const auto& stops = SettingsManager::pieReachStops();
  for (size_t i = 0; i < stops.size(); ++i)
    if (stops[i] == reach) return static_cast<double>(i);
  for (size_t i = 0; i < stops.size(); ++i)
    if (stops[i] == 400) return static_cast<double>(i);
  return 5;
}

std::string percentText(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.0f%%", value * 100);
  return text;
}

plat::FormNode percentSlider(const std::string& id, const std::string& label, double value,
                             double lower, double upper) {
  plat::FormNode n;
  n.kind = plat::FormNode::Kind::slider;
  n.id = id;
  n.text = label;
  n.detail = percentText(value);
  n.value = value;
  n.lower = lower;
  n.upper = upper;
  return n;
}

plat::FormNode appIcon(const std::string& name, double size) {
  plat::FormNode n;
  n.kind = plat::FormNode::Kind::icon;
  n.text = name;
  n.value = size;
  return n;
}

}  // namespace PageModels

}  // namespace vemble
