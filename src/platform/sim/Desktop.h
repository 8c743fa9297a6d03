#pragma once

// The simulated desktop as tests drive it: one facade over the model's components (displays and
// Spaces, applications, windows, Accessibility, events, session) and the platform families on them.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Lifetime.h"
#include "platform/Platform.h"
#include "platform/sim/AXTree.h"
#include "platform/sim/AppTable.h"
#include "platform/sim/Bundles.h"
#include "platform/sim/DesktopContext.h"
#include "platform/sim/DesktopEvents.h"
#include "platform/sim/DisplayLayout.h"
#include "platform/sim/DockTiles.h"
#include "platform/sim/InputChain.h"
#include "platform/sim/SessionState.h"
#include "platform/sim/SimAccessibility.h"
#include "platform/sim/SimApps.h"
#include "platform/sim/SimFrontProcess.h"
#include "platform/sim/SimInputDevices.h"
#include "platform/sim/SimPanels.h"
#include "platform/sim/SimScreens.h"
#include "platform/sim/SimWindowServer.h"
#include "platform/sim/WindowStack.h"
#include "platform/sim/World.h"

namespace vemble::plat::sim {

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
// The model is split into components, each owning its state; the rules the desktop picks where
// the platform leaves a choice are written down with the component they belong to:
//   DisplayLayout   displays, Spaces, the Dock's place, the pointer, clamping of moves
//   AppTable        running applications, frontmost and activation order, key windows, hides,
//                   requests of stopped processes
//   WindowStack     windows in one z-order, frames, states, Spaces, numbers, the raise rule
//   AXTree          Accessibility elements, trust, time-outs, observers and notifications
//   DesktopEvents   workspace and own-application events, application observation
//   SessionState    lock, console, session dictionary, sleep, wake, power off
//   Bundles         installed applications, signatures, file icons
//   InputChain      the keyboard, the pointer's buttons, the event taps, the application switcher
//                   and the Caps Lock lock state
//   SimInputDevices the keyboards' own keys, Input Monitoring, trackpads, the system look
//   SimPanels       the program's own panels and their animations
// and the families: SimAccessibility (call costs and answers), SimWindowServer, SimScreens,
// SimFrontProcess, SimApps and SimSelfApp. Later additions reach the components directly
// (windows(), apps(), ...); the verbs here keep the tests' one entry point.
class Desktop {
 public:
  explicit Desktop(WorldParts& parts);
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // Fills the platform's desktop families.
  void install(Platform& p);
  // Runs after every window move the program makes through Accessibility.
  void setProgramMoveHook(std::function<void(WindowID)> fn) {
    ctx_.setProgramMoveHook(std::move(fn));
  }

  // ---- The components ----
  DisplayLayout& layout() { return layout_; }
  AppTable& apps() { return apps_; }
  WindowStack& windows() { return windows_; }
  AXTree& axTree() { return ax_; }
  DesktopEvents& events() { return events_; }
  SessionState& session() { return session_; }
  Bundles& bundles() { return bundles_; }
  InputChain& input() { return input_; }
  // The keyboards' own keys, Input Monitoring, the trackpads and the system look.
  SimKeyboards& keyboards() { return keyboards_; }
  SimListenAccess& listenAccess() { return listen_; }
  SimMultitouch& touch() { return touch_; }
  SimSystemLook& look() { return look_; }
  // The program's own panels.
  SimPanels& panels() { return panels_; }

  // ---- Displays, screens and the pointer ----
  // Each change posts the screen-parameters event and journals "screens displays".
  void setDisplays(std::vector<DisplaySpec> displays) {
    displaysChanged(layout_.replace(std::move(displays)));
  }
  void addDisplay(DisplaySpec display) { displaysChanged(layout_.add(std::move(display))); }
  void removeDisplay(DisplayID id) { displaysChanged(layout_.remove(id)); }
  void moveDisplay(DisplayID id, Rect bounds) { displaysChanged(layout_.move(id, bounds)); }
  void setDisplayScale(DisplayID id, double scale) { displaysChanged(layout_.setScale(id, scale)); }
  void setDock(DockSpec dock) { displaysChanged(layout_.setDock(dock)); }
  void setDisplayListFails(bool fails) { screens_.setDisplayListFails(fails); }
  void setInactiveDisplay(DisplayID id, std::optional<std::string> uuid) {
    screens_.setInactiveDisplay(id, std::move(uuid));
  }
  void setPointer(Point windowServerPoint) { layout_.setPointer(windowServerPoint); }
  std::vector<DisplaySpec> displays() const { return layout_.specs(); }
  Rect visibleFrame(DisplayID id) const { return layout_.visibleFrame(id); }

  // ---- Spaces ----
  SpaceID addSpace(DisplayID display) { return layout_.addSpace(display); }
  // Makes the Space active on its display; posts the active-Space event.
  void switchSpace(SpaceID space) { layout_.switchSpace(space); }
  SpaceID activeSpace(DisplayID display) const { return layout_.activeSpace(display); }
  void setWindowSpaces(WindowID window, std::vector<SpaceID> spaces) {
    windows_.setSpaces(window, std::move(spaces));
  }
  void setWindowOnAllSpaces(WindowID window, bool all) { windows_.setOnAllSpaces(window, all); }
  void setDisplaySpacesFails(bool fails) { ws_.setDisplaySpacesFails(fails); }

  // ---- Applications ----
  // Spawns the process, posts will-launch, then did-launch and finished launching (after the
  // spec's delays), then opens the spec's windows.
  Pid launch(AppSpec spec) { return apps_.launch(std::move(spec)); }
  // Registers an installed application (for locate, infoPlist, icons and open) without launching.
  void installApp(AppSpec spec) { bundles_.install(std::move(spec)); }
  // The application quits: its windows close now; after their destroy notices (the main loop's
  // next turn) did-terminate is posted, the process ends and its observers are released; a
  // frontmost one hands the front to the next. A crash does all of it at once.
  void quit(Pid pid) { apps_.quit(pid); }
  void crash(Pid pid) { apps_.crash(pid); }
  // A user click on the application (Dock, Cmd+Tab): frontmost, its main and key windows raised.
  void activate(Pid pid) { apps_.activate(pid); }
  void hide(Pid pid) { apps_.hide(pid); }      // the user hides it (⌘H)
  void unhide(Pid pid) { apps_.unhide(pid); }  // the user unhides it
  void setPolicy(Pid pid, Policy policy) { apps_.setPolicy(pid, policy); }
  void setFinishedLaunching(Pid pid) { apps_.setFinishedLaunching(pid); }
  AppProfile& profile(Pid pid) { return apps_.profile(pid); }
  void setProfile(Pid pid, AppProfile p) { profile(pid) = std::move(p); }
  const SimApp* app(Pid pid) const { return apps_.find(pid); }
  std::vector<Pid> runningPids() const { return apps_.running(); }
  std::optional<Pid> frontmostPid() const {
    return apps_.frontmost() ? std::optional<Pid>(apps_.frontmost()) : std::nullopt;
  }
  // The regular applications, most recently active first: what Cmd+Tab shows.
  std::vector<Pid> activationOrder() const { return apps_.activationOrder(); }
  Pid finderPid() const { return apps_.finderPid(); }
  Pid dockPid() const { return apps_.dockPid(); }
  // The Dock's tiles as Accessibility lists them (DockTiles.h); none while no Dock shows.
  std::optional<DockTileList> dockTiles() const { return dockTileList(windows_, apps_); }
  Pid selfPid() const { return ctx_.selfPid(); }
  // The program's focus sink while it is out (made key by the program), else 0.
  WindowID focusSink() const { return apps_.focusSink(); }

  // ---- Windows ----
  WindowID openWindow(Pid pid, WindowSpec spec) { return windows_.open(pid, std::move(spec)); }
  void closeWindow(WindowID window) { windows_.close(window); }
  void moveWindow(WindowID window, Point origin) { windows_.move(window, origin); }  // exact
  void resizeWindow(WindowID window, Size size) { windows_.resize(window, size); }
  void setWindowFrame(WindowID window, Rect frame) { windows_.setFrame(window, frame); }
  void retitle(WindowID window, std::string title) { windows_.retitle(window, std::move(title)); }
  void minimise(WindowID window) { windows_.minimise(window); }
  // Also raises it and makes it key when its app is frontmost.
  void unminimise(WindowID window) { windows_.unminimise(window); }
  void setFullScreen(WindowID window, bool on) { windows_.setFullScreen(window, on); }
  // A user click on the window: its application frontmost, the window key, main and raised.
  void clickWindow(WindowID window) { windows_.click(window); }
  // The application changes its key (and main) window without raising anything.
  void setFocusedWindow(WindowID window) { windows_.setFocused(window); }
  void setSubrole(WindowID window, std::string subrole) {
    windows_.setSubrole(window, std::move(subrole));
  }
  void setCloseButton(WindowID window, bool present, bool enabled) {
    windows_.setCloseButton(window, present, enabled);
  }
  // Whether Accessibility lists the window. It leaves the list silently (a ghost: the window
  // server still lists it) and comes back with AXWindowCreated.
  void setAXListed(WindowID window, bool listed) { windows_.setAXListed(window, listed); }
  // A tab merge: the window keeps its number and gets a new Accessibility element; the old one
  // is destroyed (AXUIElementDestroyed). With `announce`, AXWindowCreated reports the new one.
  void mergeTab(WindowID window, bool announce = false) { windows_.mergeTab(window, announce); }
  const SimWindow* window(WindowID window) const { return windows_.find(window); }
  std::vector<WindowID> windowsOf(Pid pid) const { return windows_.windowsOf(pid); }
  std::vector<WindowID> zOrder() const { return windows_.zOrder(); }  // front to back
  bool isOnScreen(WindowID window) const { return windows_.isOnScreen(window); }
  void setRaiseRule(RaiseRule rule) { windows_.setRaiseRule(rule); }

  // ---- Session, sleep and power ----
  void lockScreen() { session_.lockScreen(); }
  void unlockScreen() { session_.unlockScreen(); }  // also "com.apple.screenIsUnlocked"
  // A console switch: session resign or become active.
  void setOnConsole(bool onConsole) { session_.setOnConsole(onConsole); }
  void setSessionUUID(std::string uuid) { session_.setSessionUUID(std::move(uuid)); }
  void setSessionDictionaryMissing(bool missing) { session_.setDictionaryMissing(missing); }
  void powerOff() { session_.powerOff(); }
  void willSleep() { session_.willSleep(); }
  void didWake() { session_.didWake(); }
  // Every later wake renumbers every window of the other applications (none: stop doing so).
  void setRenumberOnWake(std::optional<WakeRenumber> r) { session_.setRenumberOnWake(r); }
  // Gives every window of the other applications a new number now.
  void renumberAll(WakeRenumber how = {}) { windows_.renumberAll(how); }

  // ---- Accessibility ----
  void setTrusted(bool trusted) { ax_.setTrusted(trusted); }
  void grantTrustAfter(double seconds) { ax_.grantTrustAfter(seconds); }
  bool trusted() const { return ax_.trusted(); }
  void setDefaultMessagingTimeout(double seconds) { ax_.setDefaultTimeout(seconds); }
  // The time-out set on the system-wide element (the global one), if any.
  std::optional<double> globalMessagingTimeout() const { return ax_.globalTimeout(); }

  // ---- Window server ----
  void setListLatency(double seconds) { ws_.setListLatency(seconds); }
  void setListFails(bool fails) { ws_.setListFails(fails); }
  void setAboveSupported(bool supported) { ws_.setAboveSupported(supported); }
  // Edits every description before it is answered (to drop or garble fields).
  void setDescribeHook(std::function<void(WinDesc&)> hook) { ws_.setDescribeHook(std::move(hook)); }
  void setKeyPostFails(std::function<bool(bool down)> fails) {
    ws_.setKeyPostFails(std::move(fails));
  }

  // ---- Private front-process entry points ----
  void setFrontProcessSymbols(bool psnLookup, bool setFront, bool postRecord) {
    front_.setSymbols(psnLookup, setFront, postRecord);
  }

  // ---- Other bundles ----
  void setOpenLatency(double seconds) { appsFamily_.setOpenLatency(seconds); }
  void setOpenFails(std::string appPath, std::string error) {
    appsFamily_.setOpenFails(std::move(appPath), std::move(error));
  }
  void setFileIcon(std::string path, std::string tag) {
    bundles_.setFileIcon(std::move(path), std::move(tag));
  }
  void setSignature(std::string executablePath, bool platformSigned) {
    bundles_.setSignature(std::move(executablePath), platformSigned);
  }
  // The own application's appearance (SelfApp::darkAppearance).
  void setDarkAppearance(bool dark) { appsFamily_.simSelf().setDarkAppearance(dark); }
  // The own application's icon (SelfApp::icon; none: its picture is missing).
  void setSelfIcon(std::optional<Image> icon) { appsFamily_.simSelf().setIcon(std::move(icon)); }
  bool selfTerminateRequested() const { return appsFamily_.simSelf().terminateRequested(); }

  // ---- Workspace events ----
  // A raw workspace event; nullopt models a notification without (or with a mistyped) application.
  void injectWorkspaceEvent(WsEvent event, std::optional<AppRef> app) {
    ctx_.check();
    events_.post(event, std::move(app));
  }

 private:
  // What follows every display change: Spaces settle, windows leave the Spaces that went away,
  // the system's windows follow, windows left off every display come back, and the
  // screen-parameters event is posted.
  void displaysChanged(const std::string& what);

  DesktopContext ctx_;
  DesktopEvents events_;
  AXTree ax_;
  DisplayLayout layout_;
  Bundles bundles_;
  AppTable apps_;
  WindowStack windows_;
  SessionState session_;
  InputChain input_;

  SimAccessibility axFamily_;
  SimWindowServer ws_;
  SimScreens screens_;
  SimFrontProcess front_;
  SimApps appsFamily_;
  SimListenAccess listen_;
  SimKeyboards keyboards_;
  SimMultitouch touch_;
  SimSystemLook look_;
  SimPanels panels_;

  Lifetime alive_;
};

}  // namespace vemble::plat::sim
