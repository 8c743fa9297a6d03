#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/Geometry.h"
#include "base/Ids.h"
#include "base/Lifetime.h"
#include "base/Uuid.h"
#include "platform/Accessibility.h"
#include "platform/Apps.h"
#include "platform/Image.h"
#include "platform/RunLoop.h"
#include "platform/Types.h"
#include "windows/WindowHelpers.h"
#include "workspaces/RegistryCalls.h"
#include "workspaces/core/AppRuleCore.h"
#include "workspaces/core/WindowPrint.h"

namespace vemble {

// The registry of other applications' windows. It observes every regular application through
// Accessibility, maps each window's number to its element and owner, decides which workspace a
// newly seen window joins, forgets closed and ghost windows, keeps the focus history and reacts to
// application, screen and sleep events. Once started it runs until the process ends.
//
// Everything here belongs to the main thread; delayed work is main-queue closures that hold the
// tracker weakly. The only write to another service's locked state is the solo flag, made under
// the hotkey manager's lock.
class WindowTracker {
 public:
  // The application and its pid as the tracker hands them around.
  using App = plat::AppInfo;

  // The last choice made in the system's application switcher, with the focus history then.
  struct SwitchChoice {
    double at = 0;
    std::vector<WindowID> mru;
  };
  // The last left mouse-down; onDock is absent until the click is classified.
  struct Click {
    Point point;
    double at = 0;
    std::optional<bool> onDock;
  };
  // The window made the next Command-Tab target.
  struct Primed {
    Pid pid = 0;
    WindowID wid = 0;
    double at = 0;
  };
  // A copy of both focus lists, put back by restoreFocusHistory.
  using FocusSnapshot = vemble::FocusSnapshot;
  // A window forgotten recently, with the workspace it was in.
  struct GoneWindow {
    double t = 0;
    Pid pid = 0;
    Uuid workspace;
    WindowPrint print;
    WindowID id = 0;
  };
  // The Accessibility element at a point and its application's bundle identifier.
  struct Hit {
    plat::AXError err = plat::AXError::Failure;
    std::optional<plat::AXElement> element;
    std::optional<std::string> bundleID;
  };

  static constexpr size_t kWindowMRULimit = 256;
  static constexpr size_t kAppMRULimit = 64;
  static constexpr double goneKeep = 60;  // seconds a forgotten window stays in recentlyGone

  WindowTracker();
  ~WindowTracker();
  WindowTracker(const WindowTracker&) = delete;
  WindowTracker& operator=(const WindowTracker&) = delete;

  // The program's single tracker, created on first use. [main]
  static WindowTracker& shared();

  // ---- State, start and observation ----

  // Starts the tracker once the Accessibility permission is granted, retrying every 3 s until
  // then. Safe to call more than once.
  void start();
  bool started() const { return started_; }
  // The handler of runningAppsChanged: drops what belongs to ended prompt processes and watches
  // new genuine prompts.
  void runningAppsChanged();

  // Registry reads; no Accessibility call.
  std::optional<Pid> pid(WindowID wid) const;
  std::optional<plat::AXElement> element(WindowID wid) const;
  // Every tracked window's application.
  const std::map<WindowID, Pid>& windowPIDs() const { return windowPIDs_; }
  std::vector<WindowEntry> knownWindows(Pid pid) const;
  int windowCount(Pid pid) const;
  // The last title seen of a tracked window.
  std::optional<std::string> title(WindowID wid) const;

  // Intents noted by other services.
  void noteLaunchKey();
  void forgetIntent();
  void noteSwitcherChoice();
  void noteOpeningHere(Pid pid);
  void clearPrimed();
  bool clickedRecently() const;
  bool switcherChosenRecently() const;
  const std::optional<SwitchChoice>& switchChosen() const { return switchChosen_; }

  // ---- Focus history and the solo workspace ----

  // Most recently focused first; only the tracker writes them.
  const std::vector<WindowID>& windowMRU() const { return windowMRU_; }
  const std::vector<Pid>& appMRU() const { return appMRU_; }
  const std::optional<Primed>& primed() const { return primed_; }
  void noteFocused(std::optional<WindowID> wid, Pid pid);
  void noteStackAsLeft(const std::vector<WindowID>& ids);
  void notePrimed(WindowID wid, Pid pid);
  void restoreFocusHistory(const FocusSnapshot& snapshot);
  void adoptFocusOrder(const std::vector<WindowID>& order);
  // Queues one recompute of the hotkeys' solo-workspace flag for the next main-queue turn.
  void refreshSolo();

  // ---- Claiming windows ----

  // Registers a window (element, owner, first title, dialog flag) and its notifications once.
  void noteWindow(WindowID wid, const plat::AXElement& element, Pid pid);
  std::optional<Uuid> claimHome(WindowID wid, const plat::AXElement& element, const App& app);
  // The remembered workspace of a window dropped as a ghost; used up by the call.
  std::optional<Uuid> ghostHome(WindowID wid);
  bool claimLate(WindowID wid, const plat::AXElement& element, const App& app);
  AppRuleCore::Placement claimNew(WindowID wid, const App& app, const Uuid& defaultWorkspace);
  void followAppRule(WindowID wid, const App& app);
  std::vector<std::pair<WindowID, WindowPrint>> windowPrints(const std::vector<WindowID>& ids);
  void titleChanged(const plat::AXElement& element, Pid pid);
  // Windows forgotten in the last minute, oldest first.
  const std::vector<GoneWindow>& recentlyGone() const { return recentlyGone_; }

  // ---- Ghosts and closed windows ----

  // Drops closed and ghost windows; done(changed) runs on the main thread when something changed,
  // and always at the end of a background check.
  void pruneGhosts(std::function<void(bool changed)> done);

  // ---- Accessibility notifications and window events ----

  void scheduleActivationCheck();
  bool isAXBlind(const App& app);
  void healAXBlind(const App& app, const std::vector<WindowEntry>& windows);

  // ---- Geometry and lookups ----

  // The frame moved, unresized, into the usable area of the display it starts on.
  Rect pulledOnScreen(const Rect& frame) const;
  // A click in the margin beside the Dock's icon row moved 2 pt inside the row, or absent.
  std::optional<Point> dockEdgeInward(Point point, const Rect& tiles) const;
  Hit axHit(Point point) const;
  // Every window number the window server lists, on screen or not.
  std::set<WindowID> allLiveWindowIDs() const;
  // Switches because of an activation, then primes the switcher for the front application.
  void jump(const Uuid& to, const std::string& reason, const std::optional<std::string>& display);

  // ---- The check mark at start ----

  // Flashes " ✓" on the status button for 2 s (queued on the main queue); nothing without an
  // application delegate or a status item.
  void flashTrust();
  // The application delegate's status redraw (its refreshMenu), set by the delegate once its
  // status item exists; unset, there is no delegate to flash on.
  std::function<void()> refreshMenu;

  // ---- Activation jumps and launch intents ----

  // No activation decision for 0.35 s, then one check of the frontmost application.
  void suppressActivationJumps();
  // The user asked for the application now launching or coming forward: the Return key less than
  // 1 s ago, or a click on the Dock (classified here when still open and less than 1 s old).
  bool hasLaunchIntent();
  // The last mouse-down the event tap saw, with its time on the media clock.
  const std::optional<Click>& lastClick() const { return lastClick_; }

  // ---- Dock clicks ----

  // A mouse-down seen by the event tap, in window-server coordinates.
  void noteClick(Point point, bool shift);

  // ---- System permission prompts ----

  // The six bundle identifiers of the system's prompt processes.
  static const std::set<std::string>& systemPromptBundleIDs();
  // One of them, running from "/System/" and signed by the platform; the verdict is cached.
  static bool isSystemPrompt(const App& app);
  // The verdicts of isSystemPrompt, per pid in decimal, ":" and the executable's path.
  static std::map<std::string, bool>& promptVerdicts();
  // The genuine prompts with a window of real size on screen, in the running list's order.
  std::vector<App> promptsShowing() const;
  // The icon of the application a prompt's texts name between double quotes.
  std::optional<plat::Image> requestingAppIcon(const App& app) const;
  void promptAppeared(const App& app, const std::optional<plat::AXElement>& window, int attempt);
  std::optional<plat::Image> promptIcon(const App& app) const;
  const std::map<Pid, plat::ObserverRef>& promptObservers() const { return promptObservers_; }
  const std::map<Pid, plat::Image>& promptIcons() const { return promptIcons_; }

 private:
  struct WindowFingerprint {
    std::string bundleID, title;
    Rect frame;
  };
  struct LastActivation {
    Pid pid = 0;
    double at = 0;
  };
  struct DockTiles {
    Rect frame;
    double at = 0;
  };
  struct VisiblePids {
    double time = 0;
    std::vector<Pid> pids;  // sorted, each once
  };

  double now() const;
  std::weak_ptr<bool> weak() const { return alive_; }
  // Runs fn on the main queue after `seconds` while the tracker lives.
  std::shared_ptr<plat::WorkItem> later(double seconds, std::function<void()> fn,
                                        std::string_view what);
  // The pinned list with the settings store's default when the key is absent.
  static bool isPinned(const std::optional<std::string>& bundleID);
  static std::optional<App> runningApp(Pid pid);
  static std::optional<App> frontmost();

  // State, start and observation.
  void registerNotifications();
  void observe(const App& app, int attempt);
  void fillWindowOwners();

  // Focus history.
  void recordFocus();
  bool isSoloWorkspace();

  // Claiming.
  void scheduleRestoreSettle(const App& app);
  void restoreSettle(const App& app);
  std::optional<Rect> frameOf(WindowID wid, const plat::AXElement& element) const;

  // Forgetting.
  void forgetWindow(WindowID wid, const std::optional<std::string>& bundleID, std::string_view why);
  void dropClosedWindows(std::optional<Pid> pid);
  void scheduleCloseCheck(Pid pid);
  size_t workspaceWindowCount() const;

  // Notifications and window events.
  void handle(std::string_view name, const plat::AXElement& element);
  void scan(const App& app);
  void windowCreated(const plat::AXElement& element, Pid pid, int attempt);
  void windowDestroyed(const plat::AXElement& element, Pid pid, int attempt);
  void windowMayHaveChangedDisplay(WindowID wid, const plat::AXElement& element);
  // Whether the process shows a layer-0 window of at least 100 × 100 pt, from an on-screen list
  // read at most 0.25 s ago.
  bool hasVisibleWindows(Pid pid);
  // Whether that list is recent enough to answer without reading another.
  bool visibleListFresh(double t) const { return t - visiblePIDsCache_.time < 0.25; }

  // Launches, quits and activations: a launch is observed; a quit drops the process's state and
  // makes its quit record from its last burst of closed windows; an activation may cover an
  // application opening here and starts the activation decision.
  void appWillLaunch(const std::optional<plat::AppRef>& app);
  void appLaunched(const std::optional<plat::AppRef>& app);
  void appTerminated(const std::optional<plat::AppRef>& app);
  void appActivated(const std::optional<plat::AppRef>& app);
  bool coverIfOpeningHere(const App& app);

  // Screens, unlock, sleep and wake.
  void screensChanged();
  void screenUnlocked();
  void willSleep();
  void didWake();
  void reconcileAfterWake();

  // Activation jumps: the check gathers what the pure decision needs at each step and does what
  // it decides. A choice in the system's application switcher, when one was taken, ends it.
  void checkActivation();
  bool followSwitchChoice(const App& app);
  void judgeFocused(const App& app, const WindowEntry& focused, const Uuid& active, bool handed);
  void judgeElsewhere(const App& app, WindowID focused, const Uuid& active, bool handed);
  void judgeUnfocused(const App& app, const Uuid& active, bool handed);
  void judgeFocusLeft(WindowID window, const App& app, WindowID focused, const Uuid& owner,
                      const Uuid& activeID, const std::optional<std::string>& display,
                      bool retried);
  void jumpOrOpenHere(const App& app, const Uuid& to, const std::string& reason,
                      const std::optional<std::string>& display);
  // The window belongs on screen now (per-display: its workspace shows on its display).
  bool isHere(WindowID wid);
  // In per-display mode the display of the window's frame; otherwise absent.
  std::optional<std::string> displayOf(WindowID wid);
  // Resume, AXMain, AXRaise, activate without raising, activate ignoring other applications.
  void focusWindow(const App& app, const plat::AXElement& window);
  // Not minimised, most recently focused first, else the first one; absent for none.
  std::optional<WindowEntry> pickHere(const std::vector<WindowEntry>& windows);
  // The application's windows that are here, in its list's order; none while it is paused.
  std::vector<WindowEntry> windowsHere(Pid pid);
  // The application's window focused most recently other than wid.
  std::optional<WindowID> focusedBefore(Pid pid, WindowID wid) const;
  // The launch intent, used up: one key press or click opens at most one window here.
  bool takeLaunchIntent();

  // Hides and unhides.
  void appHidden(const std::optional<plat::AppRef>& app);
  void appUnhidden(const std::optional<plat::AppRef>& app);

  // Closing a window here.
  bool windowClosedHere(const App& app, const Uuid& activeID, std::optional<WindowID> focused);
  void stayAfterClose(const App& app);

  // Prompts.
  void observePrompt(const App& app, int attempt);

  // Dock clicks.
  std::optional<Rect> dockTilesFrame();
  bool bringOnlyWindowHere(const App& app);

  // ---- Stored state (main thread) ----
  bool started_ = false;
  std::map<Pid, plat::ObserverRef> observers_;
  std::map<WindowID, plat::AXElement> windowElements_;
  std::map<WindowID, Pid> windowPIDs_;
  // How many of windowPIDs_ each application owns, kept with it: a switch asks for every
  // application whether it has any.
  std::map<Pid, size_t> windowsPerPid_;
  void forgetWindowPid(WindowID wid);
  // Looked up for every window of every switch and never walked: hashed.
  std::unordered_map<WindowID, std::string> windowTitles_;
  std::set<Pid> userLaunched_;
  std::unordered_set<WindowID> observedWindows_;
  // A window whose element, process, owner, title and observation are all noted: noting it again
  // with the same element and process would change nothing. Dropped with the window's process
  // (forgetWindowPid), as every forgetting of a window does.
  struct NotedWindow {
    Pid pid = 0;
    plat::AXElement element;
  };
  std::unordered_map<WindowID, NotedWindow> notedAsIs_;
  std::set<Pid> axBlindPIDs_;
  std::map<Pid, double> recentDestroyByPID_;
  double suppressJumpsUntil_ = 0;
  bool activationCheckPending_ = false;
  double launchKeyAt_ = 0;
  std::optional<SwitchChoice> switchChosen_;
  std::optional<Click> lastClick_;
  std::optional<Pid> dockClickPID_;
  double handoffAt_ = 0;
  std::map<Pid, double> openingHereUntil_;
  LastActivation lastActivation_;
  std::vector<WindowID> windowMRU_;
  std::optional<Primed> primed_;
  std::vector<Pid> appMRU_;
  bool wanted_ = false;
  bool soloPending_ = false;
  std::map<Pid, std::set<WindowID>> launchWindows_;
  std::map<WindowID, Pid> windowOwners_;
  std::vector<GoneWindow> recentlyGone_;
  std::map<Pid, std::shared_ptr<plat::WorkItem>> settleWork_;
  std::map<Pid, double> focusedClosedHere_;
  std::set<WindowID> dialogWindows_;
  std::map<WindowID, Uuid> ghostHomes_;
  bool ghostCheckRunning_ = false;
  double lastWake_ = 0;
  double lastScreenChange_ = 0;
  VisiblePids visiblePIDsCache_;
  std::map<Pid, plat::ObserverRef> promptObservers_;
  std::map<Pid, plat::Image> promptIcons_;
  std::optional<DockTiles> dockTiles_;
  std::map<WindowID, WindowFingerprint> windowFingerprints_;

  std::vector<plat::Token> registrations_;
  Lifetime alive_;
};

}  // namespace vemble
