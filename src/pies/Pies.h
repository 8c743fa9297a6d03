#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Ids.h"
#include "pie/core/PieModel.h"
#include "platform/Accessibility.h"
#include "platform/Apps.h"
#include "tracking/WindowHelpers.h"
#include "workspaces/Workspace.h"

namespace vemble {

// The pies' contents and the questions they share about the live desktop. The builders hand the
// pie menu a fresh content each time a pie opens or reloads; the items' closures do the work.
//
// Main thread only.
namespace Pies {

// The system-log category of the pies' contents.
inline constexpr std::string_view kLog = "Pies";

struct Movable {
  WindowID wid = 0;
  plat::AppInfo app;
  plat::AXElement element;
};

struct StackIcon {
  PieImage icon;
  bool frozen = false;
  bool hidden = false;
};

// The workspace pie: one item per workspace in list order, the "+" item in the gap.
PieContent workspacePie();
// The application pie: the running regular applications, most recently used first.
PieContent appPie();
// The window pie (both directions): the front application's windows in the active workspace,
// most recently focused first.
PieContent windowPie();

// The managed applications by process, filled by the first managedApps() after it was cleared;
// the pie menu clears it around every content build, so one build computes it once.
inline std::optional<std::map<Pid, plat::AppInfo>> appsCache;

// The running regular applications with a bundle identifier that is not ignored, known by a
// tracked window or by a workspace's application rules.
const std::map<Pid, plat::AppInfo>& managedApps();

// The window the application has focused; none while it is held paused (without asking it).
std::optional<WindowID> focusedWindowID(const plat::AppInfo& app);

// The window a move would take: the front application's focused window when it belongs to the
// workspace shown (not with a display given), else the most recently focused window of that
// workspace (on that display, when given) whose application is managed and not pinned.
// `cached`: the front application's window from the focus history instead of asking it.
std::optional<Movable> movableWindow(bool cached, const std::optional<std::string>& display);

// The windows of an application in a workspace, in the workspace's order; every trackable window
// of a pinned application.
std::vector<WindowEntry> windows(const plat::AppInfo& app, const Workspace& in);

// The application icons that stand for a workspace, most recently focused first, at most 4.
std::vector<StackIcon> stackIcons(const Workspace& workspace);

// Launches the workspace's rule applications that are not running, without activating them;
// true when at least one launch was started.
bool openApps(const Workspace& workspace);

// Raises the next (or previous) window of the front application in the active workspace.
void cycleWindows(bool backward);

// Minimises one window: its minimise button, else the minimised attribute.
void minimize(const plat::AXElement& window);

// The drawn colour of a workspace palette index (Main's grey when negative).
PieColor paletteColor(int64_t index);
// An application's icon as the pie draws it; the same object for the same application while it
// runs, so unchanged contents compare equal across reloads. None without an icon.
PieImage appIcon(const plat::AppInfo& app);

}  // namespace Pies

}  // namespace vemble
