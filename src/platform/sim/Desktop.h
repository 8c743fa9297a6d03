#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Value.h"
#include "platform/Accessibility.h"
#include "platform/Apps.h"
#include "platform/Dispatch.h"
#include "platform/Notifications.h"
#include "platform/Platform.h"
#include "platform/Screens.h"
#include "platform/WindowServer.h"
#include "platform/sim/World.h"

namespace vemble::plat::sim {

// Window levels as the window server numbers them. Higher levels stack in front of lower ones.
namespace level {
inline constexpr int64_t kDesktopPicture = -2147483628, kDesktopIcon = -2147483608, kNormal = 0,
                         kFloating = 3, kModalPanel = 8, kDock = 20, kMainMenu = 24, kStatus = 25,
                         kPopUpMenu = 101, kOverlay = 102;
}

inline constexpr double kMenuBarHeight = 24;
// What an auto-hiding Dock keeps of the visible frame (the strip that reveals it).
inline constexpr double kAutoHideDockStrip = 4;
inline constexpr double kDefaultMessagingTimeout = 6.0;
// Answers of the private front-process calls.
inline constexpr int32_t kFrontProcNotFound = -600, kFrontParamErr = -50;

struct DisplaySpec {
  DisplayID id = 1;
  Rect bounds{0, 0, 1440, 900};  // window-server space; the first display is the primary
  // Missing: the display has no UUID. Default: derived from the id ("5A1D0000-0000-4000-8000-…").
  std::optional<std::string> uuid = std::string();
  bool hasScreenNumber = true;  // false: the screen object lacks "NSScreenNumber"
  double scale = 2;
  bool hasColorSpace = true;
};

enum class DockEdge { Bottom, Left, Right };
struct DockSpec {
  DisplayID display = 0;  // 0: the primary
  DockEdge edge = DockEdge::Bottom;
  double size = 64;
  bool autoHide = false;
};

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
};

struct WindowSpec {
  std::string title = "Untitled";
  Rect frame{100, 100, 800, 600};
  std::string role = "AXWindow";
  std::string subrole = "AXStandardWindow";
  std::optional<std::string> identifier;
  std::optional<std::string> document;  // "AXDocument", a file URL as text
  int64_t level = level::kNormal;
  bool minimized = false;
  double alpha = 1;
  bool closeButton = true, closeEnabled = true;
  bool minimizeButton = true, minimizeEnabled = true;
  bool axListed = true;        // false: Accessibility never lists or reports this window
  bool numberReadable = true;  // false: its window number cannot be read through Accessibility
  // Becomes the application's main and key window (true, or when the application has none).
  bool focus = true;
  // The Spaces holding it. Empty: the active Space of the display that holds most of its frame.
  std::vector<SpaceID> spaces;
  bool allSpaces = false;
  std::optional<WindowID> number;  // a chosen number (must be unused); default: the next one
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

// What the desktop does with every window number when the machine wakes.
struct WakeRenumber {
  bool newElements = false;  // the applications also recreate their Accessibility elements
};

// Where AXRaise puts a window. The default is what the platform does; the alternative is kept
// for the restack tests that must hold under both.
enum class RaiseRule {
  // The top of its level, whichever application is active.
  TopOfLevel,
  // A window of an inactive application lands right below the active one's front window.
  BelowActiveAppsFront,
};

struct AXNode;
struct ObserverImpl;

// A window of the model, as tests read it.
struct SimWindow {
  enum class System { None, DesktopPicture, DesktopIcon, MenuBar, Dock };
  WindowID number = 0;
  Pid owner = 0;
  std::string title, role, subrole;
  std::optional<std::string> identifier, document;
  Rect frame;
  int64_t level = 0;
  bool minimized = false, fullScreen = false;
  double alpha = 1;
  bool hasCloseButton = true, closeEnabled = true, hasMinimizeButton = true, minimizeEnabled = true;
  bool axListed = true, numberReadable = true;
  double trackableAt = 0;  // media time from which the subrole reads as set
  std::vector<SpaceID> spaces;
  bool allSpaces = false;
  System system = System::None;
  DisplayID systemDisplay = 0;

  // Internals.
  std::shared_ptr<AXNode> element, closeButtonElement, minimizeButtonElement;
  std::optional<Rect> beforeFullScreen;
  SpaceID fullScreenSpace = 0;
  std::optional<Rect> lastShown;  // the last frame that showed more than 3 × 3 pt (pull backs)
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
  double onScreenAt = 0;  // its windows count as on screen from this media time (unhide lag)
  WindowID main = 0, key = 0;
  AppProfile profile;
  std::string iconTag;

  // Internals.
  int observerAttempts = 0;
  bool cmdWDown = false;
  std::vector<std::function<void()>> deferred;  // requests held while the process is stopped
};

class SimAccessibility;
class SimWindowServer;
class SimScreens;
class SimFrontProcess;
class SimApps;
class SimWorkspaceEvents;
class SimAppEvents;
class SimDistributed;

// The simulated desktop: displays, screens, Spaces, applications and their windows in one
// z-order, and the Accessibility, window-server, front-process, screens, running-applications,
// workspace-event and own-application-event families over that one model.
//
// Tests drive it with the verbs below (from the main thread or from World::at scripts); the
// program reaches it through the platform families. Everything happens in virtual time with the
// baton held, so the model takes no locks. Every change is journaled: the program's calls under
// "ax", "ws", "apps", "front", scripted changes under "desktop" and "screens".
//
// A new desktop has one display (id 1, 1440 × 900 pt, scale 2) with one Space, a 64 pt Dock at
// its bottom, and four processes: the window server (menu bars), the Dock (accessory; the Dock
// window and the desktop pictures), the Finder (regular, frontmost; the desktop-icon windows) and
// the program itself (accessory, "com.vemble.app"). Each display carries a menu bar, a desktop
// picture and a desktop-icon window.
//
// Rules this desktop picks where the platform leaves a choice:
// - Raise: AXRaise puts the window at the top of its level whichever application is active
//   (RaiseRule::TopOfLevel); when its application is frontmost it also becomes the key and main
//   window. setRaiseRule(BelowActiveAppsFront) switches to the alternative.
// - Activation (a click, the program's activate, a new frontmost after a quit or hide) raises only
//   the application's main window and then its key window. setFront with options 0x400 reorders
//   nothing.
// - Moves: a position set is clamped so that at least 1 × 1 pt stays on the union of displays,
//   to the display whose clamped position is nearest (first on a tie), unless the profile says
//   noClamp. Sets on a full-screen window are answered Success and ignored.
// - On screen: not minimised, application not hidden (and past its unhide lag), on an active
//   Space of a display or on all Spaces, and showing at least some area on a display.
// - Late trackability: the subrole reads "AXUnknown" until the window is trackable.
// - Destroyed elements keep their pid; every other call on them fails with InvalidUIElement. An
//   application element of a process that is not running answers CannotComplete at once.
// - A call whose latency reaches its time-out (equal counts) costs the time-out, applies nothing
//   and fails with CannotComplete. A process that stops or hangs during a call's latency does not
//   answer it either.
// - Focus notices: AXFocusedWindowChanged is sent when an application's key window changes to
//   another window it lists; the element is that window.
// - A display change moves every application window that no longer shows 1 × 1 pt on any display
//   to the primary's visible frame (keeping its size) and reports AXWindowMoved.
// - The applications' own requests (activate, hide, unhide, terminate, ⌘W) wait while their
//   process is stopped and are handled when it continues; so do pull backs.
class Desktop {
 public:
  explicit Desktop(WorldParts& parts);
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // Fills the platform's desktop families.
  void install(Platform& p);

  // ---- Displays, screens and the pointer ----
  // Each change posts the screen-parameters event and journals "screens displays".
  void setDisplays(std::vector<DisplaySpec> displays);
  void addDisplay(DisplaySpec display);
  void removeDisplay(DisplayID id);
  void moveDisplay(DisplayID id, Rect bounds);  // moves and/or resizes
  void setDisplayScale(DisplayID id, double scale);
  void setDock(DockSpec dock);
  // The window server answers no display query: the active list fails and no display has a UUID.
  void setDisplayListFails(bool fails) { displayListFails_ = fails; }
  // A display the window server knows but does not draw to (mirrored or asleep): no active
  // display, no screen, only its UUID (none: it has no UUID).
  void setInactiveDisplay(DisplayID id, std::optional<std::string> uuid) {
    inactiveDisplays_[id] = std::move(uuid);
  }
  void setPointer(Point windowServerPoint);
  std::vector<DisplaySpec> displays() const;
  Rect visibleFrame(DisplayID id) const;  // window-server space

  // ---- Spaces ----
  SpaceID addSpace(DisplayID display);
  // Makes the Space active on its display; posts the active-Space event.
  void switchSpace(SpaceID space);
  SpaceID activeSpace(DisplayID display) const;
  void setWindowSpaces(WindowID window, std::vector<SpaceID> spaces);
  void setWindowOnAllSpaces(WindowID window, bool all);
  void setDisplaySpacesFails(bool fails) { displaySpacesFails_ = fails; }

  // ---- Applications ----
  // Spawns the process, posts will-launch, then did-launch and finished launching (after the
  // spec's delays), then opens the spec's windows.
  Pid launch(AppSpec spec);
  // Registers an installed application (for locate, infoPlist, icons and open) without launching.
  void installApp(AppSpec spec);
  // The application quits (or crashes): its windows are destroyed, did-terminate is posted, the
  // process ends, its observers are released; a frontmost one hands the front to the next.
  void quit(Pid pid);
  void crash(Pid pid);
  // A user click on the application (Dock, Cmd+Tab): frontmost, its main and key windows raised.
  void activate(Pid pid);
  void hide(Pid pid);    // the user hides it (⌘H)
  void unhide(Pid pid);  // the user unhides it
  void setPolicy(Pid pid, Policy policy);
  void setFinishedLaunching(Pid pid);
  AppProfile& profile(Pid pid);
  void setProfile(Pid pid, AppProfile p) { profile(pid) = std::move(p); }
  const SimApp* app(Pid pid) const;
  std::vector<Pid> runningPids() const { return launchOrder_; }
  std::optional<Pid> frontmostPid() const;
  // The regular applications, most recently active first: what Cmd+Tab shows.
  std::vector<Pid> activationOrder() const;
  Pid finderPid() const { return finderPid_; }
  Pid dockPid() const { return dockPid_; }
  Pid selfPid() const;

  // ---- Windows ----
  WindowID openWindow(Pid pid, WindowSpec spec);
  void closeWindow(WindowID window);
  void moveWindow(WindowID window, Point origin);  // a user drag: exact, unclamped
  void resizeWindow(WindowID window, Size size);
  void setWindowFrame(WindowID window, Rect frame);
  void retitle(WindowID window, std::string title);
  void minimise(WindowID window);
  void unminimise(WindowID window);  // also raises it and makes it key when its app is frontmost
  void setFullScreen(WindowID window, bool on);
  // A user click on the window: its application frontmost, the window key, main and raised.
  void clickWindow(WindowID window);
  // The application changes its key (and main) window without raising anything.
  void setFocusedWindow(WindowID window);
  void setSubrole(WindowID window, std::string subrole);
  void setCloseButton(WindowID window, bool present, bool enabled);
  // Whether Accessibility lists the window. It leaves the list silently (a ghost: the window
  // server still lists it) and comes back with AXWindowCreated.
  void setAXListed(WindowID window, bool listed);
  // A tab merge: the window keeps its number and gets a new Accessibility element; the old one
  // is destroyed (AXUIElementDestroyed). With `announce`, AXWindowCreated reports the new one.
  void mergeTab(WindowID window, bool announce = false);
  const SimWindow* window(WindowID window) const;
  std::vector<WindowID> windowsOf(Pid pid) const;      // front to back
  std::vector<WindowID> zOrder() const { return z_; }  // the whole desktop, front to back
  bool isOnScreen(WindowID window) const;
  void setRaiseRule(RaiseRule rule) { raiseRule_ = rule; }

  // ---- Session, sleep and power ----
  void lockScreen();
  void unlockScreen();  // also the distributed "com.apple.screenIsUnlocked"
  // A console switch: session resign or become active.
  void setOnConsole(bool onConsole);
  void setSessionUUID(std::string uuid) { sessionUUID_ = std::move(uuid); }
  void setSessionDictionaryMissing(bool missing) { sessionDictionaryMissing_ = missing; }
  void powerOff();
  void willSleep();
  void didWake();
  // Every later wake renumbers every window of the other applications (none: stop doing so).
  void setRenumberOnWake(std::optional<WakeRenumber> r) { renumberOnWake_ = r; }
  // Gives every window of the other applications a new number now.
  void renumberAll(WakeRenumber how = {});

  // ---- Accessibility ----
  void setTrusted(bool trusted);
  void grantTrustAfter(double seconds);
  bool trusted() const { return trusted_; }
  void setDefaultMessagingTimeout(double seconds) { defaultTimeout_ = seconds; }
  // The time-out set on the system-wide element (the global one), if any.
  std::optional<double> globalMessagingTimeout() const { return globalTimeout_; }

  // ---- Window server ----
  void setListLatency(double seconds) { listLatency_ = seconds; }
  void setListFails(bool fails) { listFails_ = fails; }
  void setAboveSupported(bool supported) { aboveSupported_ = supported; }
  // Edits every description before it is answered (to drop or garble fields).
  void setDescribeHook(std::function<void(WinDesc&)> hook) { describeHook_ = std::move(hook); }
  // Key posts for which this answers true fail: journaled, answered false, delivered nowhere.
  void setKeyPostFails(std::function<bool(bool down)> fails) { keyPostFails_ = std::move(fails); }

  // ---- Private front-process entry points ----
  void setFrontProcessSymbols(bool psnLookup, bool setFront, bool postRecord);

  // ---- Other bundles ----
  void setOpenLatency(double seconds) { openLatency_ = seconds; }
  void setOpenFails(std::string appPath, std::string error) {
    openFailures_[std::move(appPath)] = std::move(error);
  }
  void setFileIcon(std::string path, std::string tag) {
    fileIcons_[std::move(path)] = std::move(tag);
  }
  void setSignature(std::string executablePath, bool platformSigned) {
    signatures_[std::move(executablePath)] = platformSigned;
  }
  // The own application's appearance (SelfApp::darkAppearance).
  void setDarkAppearance(bool dark) { dark_ = dark; }
  bool selfTerminateRequested() const { return selfTerminateRequested_; }

  // ---- Workspace events ----
  // A raw workspace event; nullopt models a notification without (or with a mistyped) application.
  void injectWorkspaceEvent(WsEvent event, std::optional<AppRef> app);

 private:
  friend class SimAccessibility;
  friend class SimWindowServer;
  friend class SimScreens;
  friend class SimFrontProcess;
  friend class SimApps;
  friend class SimSelfApp;
  friend class SimWorkspaceEvents;
  friend class SimAppEvents;

  struct SimDisplay {
    DisplaySpec spec;
    std::vector<SpaceID> spaces;
    SpaceID active = 0;
  };
  struct SpaceInfo {
    DisplayID display = 0;
    WindowID fullScreenWindow = 0;  // a full-screen window's own Space
    SpaceID returnTo = 0;           // where that window goes back to
  };
  struct Timeline;
  enum class Bring { MainAndKey, Nothing };

  double now() const;
  double nowPlus(double seconds) const;
  void check() const;  // the caller holds the baton
  void requireMain(const char* what) const;
  [[noreturn]] void fault(const std::string& message) const;
  SimApp* findApp(Pid pid);
  const SimApp* findApp(Pid pid) const;
  SimApp& needApp(Pid pid, const char* verb);
  SimWindow* findWindow(WindowID id);
  const SimWindow* findWindow(WindowID id) const;
  SimWindow& needWindow(WindowID id, const char* verb);
  bool isStopped(Pid pid) const;
  void after(double seconds, Task fn, std::string what);
  // Runs an application's own reaction now, or when its stopped process continues.
  void whenRunning(Pid pid, std::function<void()> fn);
  void processContinued(Pid pid);
  void processEnded(Pid pid);

  // Displays and system windows.
  const SimDisplay* primary() const;
  const SimDisplay* findDisplay(DisplayID id) const;
  SimDisplay* findDisplay(DisplayID id);
  Rect dockRect(const SimDisplay& d) const;
  void displaysChanged(const std::string& what);
  void syncSystemWindows();
  WindowID addSystemWindow(SimWindow::System kind, Pid owner, DisplayID display, Rect frame,
                           int64_t lvl);
  DisplayID displayOf(const Rect& frame) const;  // most overlap; the primary when none
  SpaceID newSpace(DisplayID display);

  // Windows and stacking.
  std::unique_ptr<SimWindow> makeWindow(Pid owner, WindowID number);
  void insertAtTop(WindowID id);
  void raise(WindowID id);
  void removeFromZ(WindowID id);
  bool showsArea(const Rect& frame) const;       // some area on some display
  bool showsMoreThan3(const Rect& frame) const;  // more than 3 × 3 pt on some display
  Rect clampToDisplays(Rect frame) const;
  // Changes a window's frame and reports AXWindowMoved / AXWindowResized.
  void setFrame(SimWindow& w, Rect frame);
  void destroyWindow(WindowID id, bool announce, bool refocusApp);
  void setMinimised(SimWindow& w, bool on);
  void applyFullScreen(SimWindow& w, bool on);
  // New Accessibility elements for a window; the old ones are destroyed (and reported).
  void replaceElements(SimWindow& w, bool announceNew);
  void setKey(SimApp& a, WindowID key, bool alsoMain);
  void refocus(SimApp& a);  // after the key or main window went away
  WindowID pickFocus(const SimApp& a) const;
  bool onActiveSpace(const SimWindow& w) const;
  bool onScreen(const SimWindow& w) const;
  std::vector<WindowID> axWindows(const SimApp& a) const;  // listed windows, front to back
  void schedulePullBack(SimWindow& w);
  void renumber(WindowID from, WindowID to);

  // Applications and focus.
  AppInfo info(const SimApp& a) const;
  AppRef ref(const SimApp& a) const { return AppRef{a.pid, info(a)}; }
  Pid registerApp(AppSpec spec, Pid pid, bool announce);
  void makeFrontmost(Pid pid, Bring bring, WindowID key = 0, bool keyAlsoMain = true);
  void handFrontAway(Pid leaving);
  void doHide(Pid pid, const char* why);
  void doUnhide(Pid pid, const char* why);
  void endApp(Pid pid, const char* verb, bool endProcess);
  void handleKey(Pid pid, uint16_t key, uint64_t flags, bool down);
  void openInstalled(std::string path, OpenConfig config,
                     std::function<void(std::optional<Pid>, std::optional<std::string>)> done);

  // Events.
  void postWs(WsEvent event, std::optional<AppRef> app);
  void postAppEvent(AppEvent event);
  void listChanged();
  void appChanged(Pid pid);

  // Accessibility model.
  std::shared_ptr<AXNode> newNode(int kind, Pid pid, WindowID window);
  void axNotify(Pid pid, const std::shared_ptr<AXNode>& about, std::string_view name,
                bool appLevel);
  void releaseObservers(Pid pid);

  WorldParts parts_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  SimDistributed* distributed_ = nullptr;

  std::vector<SimDisplay> displays_;
  DockSpec dock_;
  Point pointer_{720, 450};
  bool displayListFails_ = false;
  std::map<DisplayID, std::optional<std::string>> inactiveDisplays_;
  bool displaySpacesFails_ = false;
  SpaceID nextSpace_ = 1;
  std::map<SpaceID, SpaceInfo> spaces_;

  std::map<Pid, std::unique_ptr<SimApp>> apps_;
  std::vector<Pid> launchOrder_;
  std::vector<Pid> activationOrder_;  // most recent first
  Pid frontmost_ = 0;
  Pid dockPid_ = 0, finderPid_ = 0, windowServerPid_ = 0;

  std::map<WindowID, std::unique_ptr<SimWindow>> windows_;
  std::vector<WindowID> z_;  // front to back
  WindowID nextWindow_ = 1;
  RaiseRule raiseRule_ = RaiseRule::TopOfLevel;

  std::map<std::string, AppSpec> bundles_;  // by bundle path
  std::map<std::string, bool> signatures_;
  std::map<std::string, std::string> fileIcons_;
  std::map<std::string, std::string> openFailures_;
  double openLatency_ = 0.1;
  bool dark_ = false;
  bool selfTerminateRequested_ = false;

  bool locked_ = false, onConsole_ = true, sessionDictionaryMissing_ = false;
  std::string sessionUUID_ = "A1B2C3D4-0000-4000-8000-00000000C0DE";
  std::optional<WakeRenumber> renumberOnWake_;

  double listLatency_ = 0;
  bool listFails_ = false, aboveSupported_ = true;
  std::function<void(WinDesc&)> describeHook_;
  std::function<bool(bool down)> keyPostFails_;

  bool trusted_ = true;
  double defaultTimeout_ = kDefaultMessagingTimeout;
  std::optional<double> globalTimeout_;
  std::vector<std::weak_ptr<ObserverImpl>> observers_;
  std::shared_ptr<AXNode> systemWide_;

  bool hasPsn_ = true, hasSetFront_ = true, hasPost_ = true;

  struct WsListener {
    WsEvent event;
    std::function<void(const std::optional<AppRef>&)> fn;
    bool removed = false;
  };
  struct AppEventListener {
    AppEvent event;
    Task fn;
    bool removed = false;
  };
  struct AppsListener {
    Pid pid = 0;  // 0: the running list
    std::function<void()> fn;
    bool removed = false;
  };
  std::shared_ptr<std::vector<std::shared_ptr<WsListener>>> wsListeners_ =
      std::make_shared<std::vector<std::shared_ptr<WsListener>>>();
  std::shared_ptr<std::vector<std::shared_ptr<AppEventListener>>> appEventListeners_ =
      std::make_shared<std::vector<std::shared_ptr<AppEventListener>>>();
  std::shared_ptr<std::vector<std::shared_ptr<AppsListener>>> appsListeners_ =
      std::make_shared<std::vector<std::shared_ptr<AppsListener>>>();
  std::shared_ptr<Queue> kvoQueue_;
  std::shared_ptr<Timeline> timeline_;

  std::unique_ptr<SimAccessibility> ax_;
  std::unique_ptr<SimWindowServer> ws_;
  std::unique_ptr<SimScreens> screens_;
  std::unique_ptr<SimFrontProcess> front_;
  std::unique_ptr<SimApps> appsFamily_;
  std::unique_ptr<SimWorkspaceEvents> workspace_;
  std::unique_ptr<SimAppEvents> appEvents_;
};

}  // namespace vemble::plat::sim
