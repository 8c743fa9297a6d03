/*
 * Joins the subsystems by filling the call slots they declare, so that a lower layer can reach a
 * higher one without including it. Each connect function fills the slots of one area, and
 * connectSubsystems runs them all. The connected lambdas capture nothing and look up the shared
 * object they need when they are called, so connecting does not touch the subsystems themselves.
 * Calls made through a slot before this has run do not reach these handlers, so it belongs ahead
 * of starting the subsystems.
 */
#include "app/Connections.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/AppDelegate.h"
#include "covers/LaunchCover.h"
#include "covers/ParkCover.h"
#include "freeze/SmartFreeze.h"
#include "input/HotkeyManager.h"
#include "input/InputCalls.h"
#include "onboarding/FirstRun.h"
#include "onboarding/Onboarding.h"
#include "pie/PieCalls.h"
#include "pie/PieMenu.h"
#include "pies/Pies.h"
#include "pies/PiesCalls.h"
#include "pies/RenameField.h"
#include "pies/SwitchHUD.h"
#include "platform/Sync.h"
#include "services/ServiceCalls.h"
#include "settings/SettingsCalls.h"
#include "settings/SettingsWindowController.h"
#include "store/StoreCalls.h"
#include "tracking/TrackerCalls.h"
#include "tracking/TrackerLayoutCalls.h"
#include "tracking/WindowTracker.h"
#include "visibility/VisibilityCalls.h"
#include "visibility/WindowVisibility.h"
#include "workspaces/LayoutCalls.h"
#include "workspaces/PauseCalls.h"
#include "workspaces/RegistryCalls.h"
#include "workspaces/WorkspaceCalls.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

namespace {

// Settings flow both ways here: the store pushes a hotkey configuration to the hotkey manager and
// asks it which keys are taken.
void connectStore() {
  StoreCalls::hotkeyConfig.connect(
      [](const hotkeys::Config& config) { HotkeyManager::shared().configure(config); });
  StoreCalls::hotkeyTakenKeys.connect([] { return HotkeyManager::shared().takenKeys(); });
  StoreCalls::refreshSolo.connect([] { WindowTracker::shared().refreshSolo(); });
  StoreCalls::perDisplaySwitchingChanged.connect(
      [] { WorkspaceManager::shared().perDisplaySwitchingChanged(); });
}

// The workspace model sits below the registry and the layout and reaches them through these.
void connectModel() {
  RegistryCalls::pid.connect([](WindowID wid) { return WindowTracker::shared().pid(wid); });
  RegistryCalls::element.connect([](WindowID wid) { return WindowTracker::shared().element(wid); });
  RegistryCalls::windowMRU.connect([] { return WindowTracker::shared().windowMRU(); });
  // The window order and the application order are taken together in one value, so that
  // restoreFocusHistory below gets a pair from the same moment.
  RegistryCalls::focusSnapshot.connect([] {
    const WindowTracker& tracker = WindowTracker::shared();
    return FocusSnapshot{tracker.windowMRU(), tracker.appMRU()};
  });
  RegistryCalls::restoreFocusHistory.connect(
      [](const FocusSnapshot& snapshot) { WindowTracker::shared().restoreFocusHistory(snapshot); });
  RegistryCalls::adoptFocusOrder.connect(
      [](const std::vector<WindowID>& order) { WindowTracker::shared().adoptFocusOrder(order); });
  RegistryCalls::forgetIntent.connect([] { WindowTracker::shared().forgetIntent(); });
  RegistryCalls::windowPrints.connect(
      [](const std::vector<WindowID>& ids) { return WindowTracker::shared().windowPrints(ids); });
  RegistryCalls::refreshSolo.connect([] { WindowTracker::shared().refreshSolo(); });
  RegistryCalls::suppressActivationJumps.connect(
      [] { WindowTracker::shared().suppressActivationJumps(); });

  // The two flags at the end are both bool and are matched by position only. Swapping them would
  // still compile, so keep the order the same in the slot, the lambda and applyLayout.
  LayoutCalls::applyLayout.connect(
      [](const Uuid& target, const std::optional<Uuid>& claimInto, bool focus, bool launching) {
        WindowVisibility::shared().applyLayout(target, claimInto, focus, launching);
      });
  LayoutCalls::savedFrame.connect(
      [](WindowID wid) { return WindowVisibility::shared().savedFrame(wid); });
  LayoutCalls::isInParkZone.connect(
      [](const Rect& frame) { return WindowVisibility::shared().isInParkZone(frame); });
  LayoutCalls::rememberSafariProfile.connect(
      [](const Uuid& leaving) { WindowVisibility::shared().rememberSafariProfile(leaving); });
  LayoutCalls::pruneHiddenHere.connect([] { WindowVisibility::shared().pruneHiddenHere(); });
  // This slot and the next one lead to the same method name and differ by argument type: a Uuid
  // picks the overload for a workspace, a string the one for an application. Only this one returns
  // the result to the caller.
  LayoutCalls::forgetHiddenHereIn.connect(
      [](const Uuid& workspace) { return WindowVisibility::shared().forgetHiddenHere(workspace); });
  LayoutCalls::forgetHiddenHere.connect(
      [](std::string_view bundleID) { WindowVisibility::shared().forgetHiddenHere(bundleID); });
  LayoutCalls::endHiddenHere.connect([](std::string_view bundleID, const Uuid& in) {
    WindowVisibility::shared().endHiddenHere(bundleID, in);
  });
}

// The window registry sits below the layout, which reads it, and reaches it through these.
void connectRegistry() {
  using Calls = TrackerLayoutCalls;
  // The calls in this first group act on windows and applications; the queries and the bookkeeping
  // for parked windows and hidden applications follow.
  Calls::recoverFromPreviousRun.connect(
      [] { WindowVisibility::shared().recoverFromPreviousRun(); });
  Calls::refresh.connect([](const plat::AppInfo& app) { WindowVisibility::shared().refresh(app); });
  Calls::windowMoved.connect([](WindowID wid, const plat::AXElement& element) {
    WindowVisibility::shared().windowMoved(wid, element);
  });
  // The layout's answer is returned, so the registry learns the outcome of the placement. The same
  // goes for openNewWindowHere and offersNewWindow.
  Calls::placeNewWindow.connect([](const plat::AXElement& element, const plat::AppInfo& app) {
    return WindowVisibility::shared().placeNewWindow(element, app);
  });
  // The fallback arrives by value and is moved on, which saves a copy; it must not be used in this
  // lambda after the move.
  Calls::openNewWindowHere.connect([](const plat::AppInfo& app, std::function<void()> otherwise) {
    return WindowVisibility::shared().openNewWindowHere(app, std::move(otherwise));
  });
  Calls::offersNewWindow.connect([](const std::string& bundleID) {
    return WindowVisibility::shared().offersNewWindow(bundleID);
  });
  Calls::showPrompt.connect(
      [](const plat::AppInfo& app, const std::optional<plat::AXElement>& window) {
        WindowVisibility::shared().showPrompt(app, window);
      });
  // primeSwitcher takes a third argument that the slot does not offer, so calls from the registry
  // always pass null for it.
  Calls::primeSwitcher.connect([](const Uuid& workspace, const plat::AppInfo& front) {
    WindowVisibility::shared().primeSwitcher(workspace, front, nullptr);
  });

  Calls::isParked.connect([](WindowID wid) { return WindowVisibility::shared().isParked(wid); });
  // The same method stands behind LayoutCalls::savedFrame, as with isInParkZone below, so the
  // model and the registry get their answers from one place.
  Calls::savedFrame.connect(
      [](WindowID wid) { return WindowVisibility::shared().savedFrame(wid); });
  Calls::parkedMainWindow.connect(
      [](Pid pid) { return WindowVisibility::shared().parkedMainWindow(pid); });
  Calls::isInParkZone.connect(
      [](const Rect& frame) { return WindowVisibility::shared().isInParkZone(frame); });
  Calls::forgetParked.connect([](WindowID wid) { WindowVisibility::shared().forgetParked(wid); });
  // Both ids have the same type, so the order matters: the old window id first, then the one that
  // replaces it.
  Calls::remapParked.connect(
      [](WindowID old, WindowID to) { WindowVisibility::shared().remapParked(old, to); });
  Calls::requestReparkAll.connect([] { WindowVisibility::shared().requestReparkAll(); });

  Calls::isOurs.connect([](Pid pid) { return WindowVisibility::shared().isOurs(pid); });
  Calls::mainIsHere.connect([](Pid pid) { WindowVisibility::shared().mainIsHere(pid); });
  Calls::forgetApp.connect([](Pid pid) { WindowVisibility::shared().forgetApp(pid); });
  Calls::userUnhid.connect([](Pid pid) { WindowVisibility::shared().userUnhid(pid); });
  Calls::hideForWorkspace.connect(
      [](const plat::AppInfo& app) { WindowVisibility::shared().hideForWorkspace(app); });
  Calls::keepFocusHere.connect(
      [](const plat::AppInfo& app) { WindowVisibility::shared().keepFocusHere(app); });
  // The result excludes nothing by itself here; the pid to leave out is handed on for the layout
  // to apply.
  Calls::shownPinnedApps.connect(
      [](Pid except) { return WindowVisibility::shared().shownPinnedApps(except); });
  Calls::isHiddenHere.connect([](std::string_view bundleID, const Uuid& in) {
    return WindowVisibility::shared().isHiddenHere(bundleID, in);
  });
  Calls::keepHiddenHere.connect(
      [](const plat::AppInfo& app) { WindowVisibility::shared().keepHiddenHere(app); });
  Calls::showHere.connect([](const plat::AppInfo& app, bool refresh) {
    WindowVisibility::shared().showHere(app, refresh);
  });
  // Takes a bundle id and so reaches the application overload, the same one that
  // LayoutCalls::forgetHiddenHere uses.
  Calls::forgetHiddenHere.connect(
      [](std::string_view bundleID) { WindowVisibility::shared().forgetHiddenHere(bundleID); });
}

// Carries news from the registry and the model up to the hotkeys, the switch display and the
// first-run steps.
void connectWindows() {
  TrackerCalls::hotkeySoloWorkspace.connect(
      [](bool solo) { HotkeyManager::shared().setSoloWorkspace(solo); });
  TrackerCalls::startSwitchDisplay.connect([] { SwitchHUD::shared().start(); });
  WorkspaceCalls::hotkeyWorkspaceCount.connect(
      [](int count) { HotkeyManager::shared().setWorkspaceCount(count); });
  // A milestone counts only while the tour has no current step; during the tour it is dropped. The
  // slot in connectPie has the same test, so change both together.
  WorkspaceCalls::firstRunMilestone.connect([](const std::string& step) {
    if (!Onboarding::shared().step()) FirstRun::reach(step, false);
  });
  // The switch display's answer goes back to the code that moves the window, so this call has to
  // stay synchronous; moveDone below returns nothing.
  WorkspaceCalls::moveStarting.connect(
      [](WindowID wid, int index) { return SwitchHUD::shared().moveStarting(wid, index); });
  WorkspaceCalls::moveDone.connect([](int index, const std::optional<Rect>& before, bool follow) {
    SwitchHUD::shared().moveDone(index, before, follow);
  });
}

// Pausing hidden applications sits above the model, the registry and the layout it reads.
void connectPauses() {
  // A plain query; the resume calls below pass a reason along with what to resume: one process,
  // the applications of a workspace, or everything.
  PauseCalls::isFrozen.connect([](Pid pid) { return SmartFreeze::shared().isFrozen(pid); });
  PauseCalls::resume.connect(
      [](Pid pid, const std::string& reason) { SmartFreeze::shared().resume(pid, reason); });
  PauseCalls::resumeApps.connect([](const Uuid& workspace, const std::string& reason) {
    SmartFreeze::shared().resumeApps(workspace, reason);
  });
  // Unlike the other resume calls, this one reports its result to the caller.
  PauseCalls::resumeIfPresent.connect(
      [](const plat::AppInfo& app, const Uuid& workspace, const std::string& reason) {
        return SmartFreeze::shared().resumeIfPresent(app, workspace, reason);
      });
  PauseCalls::appTerminated.connect([](Pid pid) { SmartFreeze::shared().appTerminated(pid); });
  PauseCalls::resumeAll.connect(
      [](const std::string& reason) { SmartFreeze::shared().resumeAll(reason); });
  PauseCalls::start.connect([] { SmartFreeze::shared().start(); });
}

// The covers follow the registry's window events and the switch's moves.
void connectCovers() {
  TrackerCalls::startParkCover.connect([] { ParkCover::shared().start(); });
  TrackerCalls::parkCoverNeedsRefresh.connect([] { ParkCover::shared().setNeedsRefresh(); });
  // The result of show is returned, so the registry can act on whether and how the cover was
  // shown.
  TrackerCalls::launchCoverShow.connect(
      [](const plat::AppInfo& app, const std::vector<Rect>& over) {
        return LaunchCover::shared().show(app, over);
      });
  TrackerCalls::launchCoverWindowAppeared.connect([](Pid pid, const std::optional<Rect>& frame) {
    LaunchCover::shared().windowAppeared(pid, frame);
  });
  TrackerCalls::launchCoverActivated.connect(
      [](Pid pid) { LaunchCover::shared().noteActivation(pid); });
  TrackerCalls::launchCoverExpectActivation.connect(
      [](double within) { LaunchCover::shared().expectActivation(within); });
  TrackerCalls::launchCoverDismiss.connect([] { LaunchCover::shared().dismiss(); });

  // The corner windows come as pairs of id and frame, with an optional front window; the cover's
  // answer is returned to the layout.
  VisibilityCalls::coverCornerIncoming.connect(
      [](const std::vector<std::pair<WindowID, Rect>>& windows, std::optional<WindowID> front) {
        return ParkCover::shared().cornerIncoming(windows, front);
      });
  VisibilityCalls::coverWillShow.connect(
      [](const std::vector<std::pair<WindowID, Rect>>& shown, const std::vector<WindowID>& parking,
         bool adding) { ParkCover::shared().willShow(shown, parking, adding); });
  // The cover is looked up here, on the main thread; the move jobs only append to its list.
  VisibilityCalls::coverSink.connect([] {
    // The sink keeps this plain pointer and may be used on another thread later, so the shared
    // cover must outlive every sink handed out.
    ParkCover* covers = &ParkCover::shared();
    return VisibilityCalls::CoverSink(
        [covers](const std::vector<WindowID>& ids) { covers->noteSent(ids); });
  });
  VisibilityCalls::coverServiceWatch.connect([] { ParkCover::shared().serviceWatch(); });
  VisibilityCalls::coverParked.connect(
      [](const std::vector<WindowID>& ids) { ParkCover::shared().parked(ids); });
  VisibilityCalls::coverRefreshNow.connect([] { ParkCover::shared().refreshNow(); });
  VisibilityCalls::coverRaiseIncoming.connect([] { ParkCover::shared().raiseIncoming(); });
}

void connectInput() {
  // The return type has to be written out: a lambda without it would deduce PieMenu by value and
  // try to copy the shared menu instead of referring to it.
  InputCalls::defaultPie.connect([]() -> HotkeyPie& { return PieMenu::shared(); });
  InputCalls::followSwipe.connect(
      [](int step, double progress) { SwitchHUD::shared().followSwipe(step, progress); });
  InputCalls::swipeEnded.connect([] { SwitchHUD::shared().swipeEnded(); });
  InputCalls::mouseDown.connect([] { SwitchHUD::shared().mouseDown(); });
  InputCalls::showPieSettings.connect([](PieKind kind) {
    // The workspaces pane is the starting value, so a workspace pie needs no test of its own; the
    // application and window pies replace it.
    SettingsPane pane = SettingsPane::workspaces;
    if (kind.kind == PieKind::Case::app) pane = SettingsPane::appPie;
    if (kind.kind == PieKind::Case::window) pane = SettingsPane::windowPie;
    SettingsWindowController::shared().showSettings(pane);
  });
  SettingsCalls::replayTour.connect(
      [] { Onboarding::shared().start(Onboarding::Step::welcome, false); });
  // The delegate is looked up at the moment of the call and may be absent, in which case the
  // request is dropped. refreshMenu below follows the same rule.
  SettingsCalls::reset.connect([] {
    if (AppDelegate* delegate = AppDelegate::current()) delegate->resetVemble();
  });
  ServiceCalls::showAboutSettings.connect(
      [] { SettingsWindowController::shared().showSettings(SettingsPane::about); });
  ServiceCalls::refreshMenu.connect([] {
    if (AppDelegate* delegate = AppDelegate::current()) delegate->refreshMenu();
  });
}

void connectPie() {
  PieCalls::build.connect([](PieKind kind) {
    // The running applications are read once per build, never from an earlier one.
    Pies::appsCache.reset();
    // Starts as empty content, which is what is returned if the kind matches none of the cases.
    PieContent built;
    switch (kind.kind) {
      case PieKind::Case::workspace:
        built = Pies::workspacePie();
        break;
      case PieKind::Case::app:
        built = Pies::appPie();
        break;
      case PieKind::Case::window:
        built = Pies::windowPie();
        break;
    }
    // Cleared again after the build, so the list does not outlive it and code that runs between
    // two builds cannot pick up old applications.
    Pies::appsCache.reset();
    return built;
  });
  PieCalls::cycleWindows.connect([](bool backward) { Pies::cycleWindows(backward); });
  PieCalls::openApps.connect([](const Workspace& w) { return Pies::openApps(w); });
  PieCalls::firstRunMilestone.connect([](const std::string& step) {
    if (!Onboarding::shared().step()) FirstRun::reach(step, false);
  });
  PieCalls::finishRename.connect([] { RenameField::shared().finish(true); });
  // The empty braces give an empty pane, so the window opens without one being named, as for a
  // settings URL with no tab.
  PiesCalls::showSettings.connect([] { SettingsWindowController::shared().showSettings({}); });
  PiesCalls::closeSettings.connect([] { SettingsWindowController::shared().close(); });
}

}  // namespace

// The order of these calls is free, since each one only fills its own slots and none calls through
// a slot that another fills. What matters is that all of them have run before the subsystems start
// to call each other.
void connectSubsystems() {
  connectStore();
  connectModel();
  connectRegistry();
  connectWindows();
  connectPauses();
  connectCovers();
  connectInput();
  connectPie();
}

}  // namespace vemble
