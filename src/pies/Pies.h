#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/Ids.h"
#include "pie/core/PieModel.h"
#include "platform/Accessibility.h"
#include "platform/Apps.h"
#include "windows/WindowHelpers.h"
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
// The application pie: the workspace's running applications by recency, the applications its
// rules send here that are not running (faded), and the pinned items (prompts, pinned
// applications, the settings window) in the gap and after them.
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

// ---- The app pie ----

// The workspace's running, unpinned applications in pie order.
std::vector<plat::AppInfo> apps(const Workspace& in);
// The workspace's windows by owning process in the tracker's registry, in the workspace's order.
std::map<Pid, std::vector<WindowID>> windowsByPID(const Workspace& workspace);
// Recency ranks (0 = most recent) from the window and the application focus histories; an
// application with windows here is ranked by those windows only.
std::map<Pid, int> appRanks(const Workspace& in);
// A pick of the application hides it here (the front application, with "clickFrontAppHides").
bool hidesOnClick(const plat::AppInfo& app);
// Brings the application's most recent window here to the front, then its other windows here.
void activateMostRecentWindow(const plat::AppInfo& app);
// Runs the action once the application is active, checking every 0.02 s, `tries` more times.
void raiseWhenActive(const plat::AppInfo& app, int tries, std::function<void()> action);
// The on-screen window numbers, front to back.
std::vector<WindowID> frontToBack();

// The keys on an application item: quit, hide, pin, keep, close its most recent window here.
void appKey(PieKey key, const plat::AppInfo& app);
// Closes the application's windows in the active workspace.
void closeWindows(const plat::AppInfo& app);
// Ties the application to the workspace with an app rule, or frees it when the rule names it.
void keepHere(const std::string& bundleID, const Workspace& in);
// The application also lives in another workspace (a window there, or that workspace's rules).
bool openElsewhere(const plat::AppInfo& app, const Workspace& besides);

// System prompt items, then the pinned applications' items, then the settings item.
std::vector<PieItem> pinnedItems();
// The running instance of each pinned application the pie shows, in pinned-list order; pins the
// menu-bar applications that show a window first, unless the user unpinned them.
std::vector<plat::AppInfo> pinnedRunning();
// The processes owning an on-screen window of the normal level (at least minSize × minSize, and
// not fully transparent, when minSize is above 0).
std::set<Pid> onScreenWindowPIDs(double minSize);
// The icon of a system prompt item.
PieImage promptIcon(const plat::AppInfo& app);
// The faded item of a rule application that is not running; none when it is not installed.
std::optional<PieItem> fadedItem(const std::string& bundleID, const OwnerMark& owner);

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
