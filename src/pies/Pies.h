#pragma once

#include <map>
#include <optional>
#include <string>

#include "base/Ids.h"
#include "pie/core/PieModel.h"
#include "platform/Accessibility.h"
#include "platform/Apps.h"
#include "workspaces/Workspace.h"

namespace vemble {

// The pies' contents and shared queries. For now each pie lists its items with their main actions
// only (a workspace switches or takes the movable window, an application comes to the front, a
// window is raised); the full contents come with their own subsystem.
//
// Main thread only.
namespace Pies {

struct Movable {
  WindowID wid = 0;
  plat::AppInfo app;
  plat::AXElement element;
};

// The workspace pie: one item per workspace in list order (switch; with Shift, move the movable
// window there), reordered by dragging; the "+" item in the gap makes a new workspace.
PieContent workspacePie();
// The application pie: the running regular applications, most recently used first; quit and hide
// by key; reordered in the slot book.
PieContent appPie();
// The window pie (both directions): the windows of the current workspace, most recently focused
// first; picking one raises it and brings its application to the front.
PieContent windowPie();

// Running applications by process, filled while building; the pie menu drops it around builds.
inline std::optional<std::map<Pid, plat::AppInfo>> appsCache;

// Raises the next (or previous) window of the front application in the current workspace.
void cycleWindows(bool backward);
// Launches the workspace's rule applications that are not running; false when there was nothing
// to open (for now always).
bool openApps(const Workspace& workspace);

// The window a move would take: the front application's focused window when it belongs to the
// workspace shown (not with a display given), else the most recently focused window of that
// workspace (on that display, when given) whose application is managed and not pinned.
// `cached`: the front application's window from the focus history instead of asking it.
std::optional<Movable> movableWindow(bool cached, const std::optional<std::string>& display);

// The window the application has focused; none while Dodar Idovav holds it stopped.
std::optional<WindowID> focusedWindowID(const plat::AppInfo& app);

}  // namespace Pies

}  // namespace vemble
