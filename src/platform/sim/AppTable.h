#pragma once

// The running applications: their records, the launch order, the frontmost application and the
// activation order, key windows, hides, and the requests a stopped process holds until it
// continues.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Value.h"
#include "platform/Apps.h"
#include "platform/sim/AXTree.h"
#include "platform/sim/DesktopContext.h"
#include "platform/sim/DesktopEvents.h"
#include "platform/sim/WindowStack.h"

namespace vemble::plat::sim {

class Bundles;

// How an application answers the program's hide and unhide requests. The user's own hides and
// unhides (the verbs) always work.
enum class HideAnswer {
  Hides,         // hides and unhides when asked
  Refuses,       // ignores hide requests
  NeverUnhides,  // hides, then ignores unhide requests
  UnhidesLate,   // hides; unhides `unhideDelay` after being asked
};

// An application's misbehaviour. Defaults describe a well-behaved application.
struct AppProfile {
  double axLatency = 0;  // every Accessibility call into it takes this long
  bool hung = false;     // answers no Accessibility call: each costs the whole time-out
  // The first N observers created for it are not ready: their adds fail with CannotComplete.
  int observerNotReadyAttempts = 0;
  bool axBlind = false;                  // lists no windows through Accessibility at all
  bool windowsOnlyAsChildren = false;    // "AXWindows" is empty; "AXChildren" holds the windows
  bool windowNumbersUnreadable = false;  // the window-number call fails for all its windows
  // New windows read "AXUnknown" as subrole for this long after they open, then their own.
  double trackableAfter = 0;
  bool refusesMoves = false;  // position sets answer Success and leave the window where it is
  bool noClamp = false;       // moves land exactly, even wholly off every display
  Size resizeOnMove{0, 0};    // each position set also grows the window by this much
  // A window moved so that it shows no more than 3 × 3 pt on any display is moved back to its
  // last such-visible frame this long afterwards (a "pulled back" parked window).
  std::optional<double> pullsBackAfter;
  HideAnswer hide = HideAnswer::Hides;
  double unhideDelay = 1.0;     // UnhidesLate: from the request to the unhide
  double onScreenDelay = 0.05;  // after any unhide, its windows count as on screen this much later
  // A posted ⌘W (key 13, flags exactly 0x100000, down then up) closes its key window.
  bool closesOnCmdW = true;
  bool ignoresTerminate = false;  // a polite terminate request does nothing
  // Its menu bar ("AXMenuBar"): the menus, each an item holding its menu items; none without.
  std::vector<AXItemSpec> menuBar;
};

struct AppSpec {
  std::optional<std::string> bundleID = std::string("com.example.app");
  std::optional<std::string> name = std::string("Example");
  std::optional<std::string> bundlePath;      // default "/Applications/<name>.app"
  std::optional<std::string> executablePath;  // default "<bundlePath>/Contents/MacOS/<name>"
  Policy policy = Policy::Regular;
  std::optional<double> launchDateWall;  // default: the wall clock at launch
  double didLaunchAfter = 0;             // will-launch, then did-launch this much later
  double finishedLaunchingAfter = 0;     // did-launch, then finished launching this much later
  bool activates = false;                // becomes frontmost at did-launch
  Dict infoPlist;
  std::string iconTag;  // default "icon:<bundle id or name>"
  bool platformSigned = false;
  AppProfile profile;
  std::vector<WindowSpec> windows;  // opened once it finished launching…
  double windowsAfter = 0;          // …plus this delay
};

// An application of the model, as tests read it.
struct SimApp {
  Pid pid = 0;
  std::optional<std::string> bundleID, name, bundlePath, executablePath;
  Policy policy = Policy::Regular;
  double launchDateWall = 0;
  bool launched = false;  // did-launch was announced
  bool finishedLaunching = false;
  bool hidden = false;
  bool quitting = false;  // its windows closed; the process ends at the main loop's next turn
  double onScreenAt = 0;  // its windows count as on screen from this media time (unhide lag)
  WindowID main = 0, key = 0;
  AppProfile profile;
  std::string iconTag;

  // Internals.
  bool cmdWDown = false;
  std::vector<std::function<void()>> deferred;  // requests held while the process is stopped
};

// The table starts with the system's own processes: the window server (menu bars), the Dock
// (accessory; the Dock window and the desktop pictures), the Finder (regular, frontmost; the
// desktop-icon windows) and the program itself (accessory, "com.vemble.app").
//
// Rules:
// - Activation (a click, the program's activate, a new frontmost after a quit or hide) raises only
//   the application's main window and then its key window; it unhides a hidden application.
//   makeFrontmost with Bring::Nothing (the private setFront calls, a click that raises by itself)
//   reorders nothing.
// - The frontmost application leads the activation order; when it quits or hides, the next
//   regular, visible application in that order becomes frontmost (none: no application is).
// - Focus notices: AXFocusedWindowChanged is sent when an application's key window changes to
//   another window it lists; the element is that window.
// - The applications' own requests (activate, hide, unhide, terminate, ⌘W, pull backs) wait while
//   their process is stopped and are handled when it continues (whenRunning).
// - A process that ends by itself (killed, or ended by a test) is an application that crashed.
//
// Its members are spread over AppTable.cpp (records, launch, quit, requests) and AppFocus.cpp
// (frontmost, activation order, key windows, hides).
class AppTable {
 public:
  enum class Bring { MainAndKey, Nothing };

  AppTable(DesktopContext& ctx, DesktopEvents& events, AXTree& ax, Bundles& bundles,
           WindowStack& windows);
  // Registers the system's own processes; the Finder is frontmost.
  void addSystemProcesses();

  // ---- Reading ----
  const SimApp* find(Pid pid) const;
  const SimApp& need(Pid pid, const char* verb) const;
  AppProfile& profile(Pid pid);
  const std::vector<Pid>& running() const { return launchOrder_; }  // launch order
  // The regular applications, most recently active first: what Cmd+Tab shows.
  std::vector<Pid> activationOrder() const;
  Pid frontmost() const { return frontmost_; }  // 0: none
  Pid finderPid() const { return finderPid_; }
  Pid dockPid() const { return dockPid_; }
  Pid windowServerPid() const { return windowServerPid_; }
  AppInfo info(const SimApp& a) const;
  // info() assigned over `out`, its texts into the strings it holds already.
  void infoInto(const SimApp& a, AppInfo& out) const;
  AppRef ref(const SimApp& a) const { return AppRef{a.pid, info(a)}; }

  // ---- Scripted changes (journaled under "desktop") ----
  // Spawns the process, posts will-launch, then did-launch and finished launching (after the
  // spec's delays), then opens the spec's windows.
  Pid launch(AppSpec spec);
  // The application quits: its windows are destroyed now; at the main loop's next turn, after
  // their destroy notices, its observers are released, did-terminate is posted, the process ends
  // and a frontmost one hands the front to the next. A crash does all of it at once.
  void quit(Pid pid);
  void crash(Pid pid);
  void setPolicy(Pid pid, Policy policy);
  void setFinishedLaunching(Pid pid);
  // A user click on the application (Dock, Cmd+Tab): frontmost, its main and key windows raised.
  void activate(Pid pid);
  void hide(Pid pid);    // the user hides it (⌘H)
  void unhide(Pid pid);  // the user unhides it

  // ---- What applications and the system do ----
  // Runs an application's own reaction now, or when its stopped process continues.
  void whenRunning(Pid pid, std::function<void()> fn);
  void processContinued(Pid pid);
  void processEnded(Pid pid);
  // Ends the application now; `verb` (when given) is journaled.
  void end(Pid pid, const char* verb, bool endProcess);
  void changePolicy(Pid pid, Policy policy);  // and tells its observers
  void makeFrontmost(Pid pid, Bring bring, WindowID key = 0, bool keyAlsoMain = true);
  void applyHide(Pid pid, const char* by);
  void applyUnhide(Pid pid, const char* by);
  void setKey(Pid pid, WindowID key, bool alsoMain);
  void refocus(Pid pid);  // after the key or main window went away
  void windowRenumbered(Pid owner, WindowID from, WindowID to);
  // A key event posted to the process (a ⌘W closes the key window when its profile says so).
  void handleKey(Pid pid, uint16_t key, uint64_t flags, bool down);
  // The program's focus sink made its key window and raised, opened first when it is not out;
  // 0 when the program has no process here.
  WindowID showFocusSink();
  WindowID focusSink() const { return sink_; }  // 0 while put away

 private:
  SimApp* findMutable(Pid pid);
  Pid registerApp(AppSpec spec, Pid pid, bool announce);
  void handFrontAway(Pid leaving);
  // The program stopped being active: its focus sink is put away.
  void putAwaySink();

  DesktopContext& ctx_;
  DesktopEvents& events_;
  AXTree& ax_;
  Bundles& bundles_;
  WindowStack& windows_;
  std::map<Pid, std::unique_ptr<SimApp>> apps_;
  std::vector<Pid> launchOrder_;
  std::vector<Pid> activationOrder_;  // most recent first
  Pid frontmost_ = 0;
  WindowID sink_ = 0;
  Pid dockPid_ = 0, finderPid_ = 0, windowServerPid_ = 0;
};

}  // namespace vemble::plat::sim
