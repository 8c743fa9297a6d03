// AppDelegate: construction, the launch sequence, the Accessibility check, reopen and URL lists.
#include "app/AppDelegate.h"

#include "app/EngineStart.h"
#include "freeze/SmartFreeze.h"
#include "onboarding/FirstRun.h"
#include "onboarding/MoveToApplications.h"
#include "onboarding/Onboarding.h"
#include "pie/OverlayLook.h"
#include "pie/TrafficLights.h"
#include "platform/Accessibility.h"
#include "platform/Log.h"
#include "platform/Notifications.h"
#include "platform/Platform.h"
#include "platform/RunLoop.h"
#include "platform/StatusItem.h"
#include "platform/UrlHandoff.h"
#include "services/Updates.h"
#include "settings/SettingsWindowController.h"
#include "store/Engine.h"
#include "store/LogFile.h"
#include "store/SettingsManager.h"
#include "store/SoundManager.h"
#include "tracking/WindowTracker.h"
#include "ui/StatusLook.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

// Both references are bound to the shared instances here and can't be rebound later, so every
// method works with the same manager and tracker for as long as the delegate lives.
AppDelegate::AppDelegate()
    : workspaceManager_(WorkspaceManager::shared()), windowTracker_(WindowTracker::shared()) {}

// Ends the token that the delegate's callbacks lock before they touch `this`, so one that is still
// queued or registered returns without using a destroyed delegate. A new callback that captures
// `this` must make the same check.
AppDelegate::~AppDelegate() {
  alive_.end();
}

AppDelegate& AppDelegate::shared() {
  return plat::services().get<AppDelegate>();
}

// The installed check comes first because the lookup goes through the platform's services.
// shared() asks with get; this one asks with find and can answer null, so callers must check the
// result.
AppDelegate* AppDelegate::current() {
  if (!plat::installed()) return nullptr;
  return plat::services().find<AppDelegate>();
}

void AppDelegate::applicationDidFinishLaunching() {
  // Comes before the move check, so it also runs in a launch that ends by handing over to the copy
  // in the applications folder.
  SmartFreeze::shared().recoverFromPreviousRun();
  // This reading only feeds the log line. The steps below ask again, so trust granted in the
  // meantime still counts.
  bool trusted = plat::accessibility().processTrusted();
  plat::logf("", plat::Level::Default, "Vemble launched, AXIsProcessTrusted=%{public}@",
             trusted ? "true" : "false");
  FileLog::startStallWatch();
  TrafficLights::prepare();
  OverlayLook::applyGlassTint();
  if (MoveToApplications::runIfNeeded()) {
    // The copy in the applications folder takes over; this process ends untouched.
    movedAway_ = true;
    // movedAway_ has to be set before this call: applicationWillTerminate returns at once when it
    // is, so no session is saved and no window restored by a launch that never started the engine.
    terminate();
    return;
  }
  SettingsManager::shared().turnOnLaunchAtLoginOnFirstRun();
  // Has to come before setupAccessibilityCheck, which writes the warning look only once the status
  // item is marked as set up.
  setupStatusItem();
  plat::statusItem().setMainMenu(mainMenu());
  tellWhenNoTray();
  setupAccessibilityCheck();
  // Installed before the engine starts, so a termination signal from here on goes through
  // terminate() and its quit sequence.
  installTerminationSignalHandlers();
  FirstRun::decideAtLaunch();
  FirstRun::reach("launched", false);
  // Covers a launch that is already trusted. Otherwise pollForAXTrust reports the same step when
  // the trust arrives.
  if (plat::accessibility().processTrusted()) FirstRun::reach("trusted", false);
  startEngine();
  SoundManager::shared();
  Updates::shared().start();
  observeLaunchNotifications();
  // Draws the item again now that the engine has started, since setupStatusItem drew it before
  // that. Without Accessibility trust this leaves the warning in place.
  refreshMenu();
  std::weak_ptr<bool> alive = alive_;
  // Runs from the main loop half a second later, after this method has returned. The callback
  // captures only the token, since it needs nothing from the delegate itself.
  plat::mainLoop().postAfter(
      0.5,
      [alive] {
        if (alive.lock()) Onboarding::startIfNeeded();
      },
      "Onboarding.startIfNeeded");

  // From now on other programs' URLs and reopen requests reach the delegate, in order.
  observers_.push_back(plat::urlHandoff().onURL([this, alive](std::string url) {
    if (alive.lock()) openURLs({url});
  }));
  observers_.push_back(plat::urlHandoff().onReopen([this, alive] {
    if (alive.lock()) applicationShouldHandleReopen(false);
  }));
}

// Stays silent in two cases: the user has turned the item off, so its absence is expected, or the
// desktop does show it.
void AppDelegate::tellWhenNoTray() {
  // The tray icon is the program's only visible part; without a tray a new user sees nothing.
  if (!SettingsManager::shared().showMenuBarItem() || plat::statusItem().shownByDesktop()) return;
  plat::logf("", plat::Level::Default,
             "no system tray on this desktop, so Vemble's tray icon cannot be shown. Reach Vemble "
             "from a shell: `vemble` opens the settings window, and `vemble "
             "'vemble://switch?name=Main'` runs a command (new, switch, delete, assign, move, pie, "
             "settings)");
}

void AppDelegate::observeLaunchNotifications() {
  std::weak_ptr<bool> alive = alive_;
  plat::Notifications& notes = plat::notes();
  observers_.push_back(notes.observe(std::string(SettingsManager::menuBarItemVisibilityChanged),
                                     [this, alive](const plat::Note&) {
                                       if (alive.lock()) applyMenuBarVisibility();
                                     }));
  // Each of these changes something refreshMenu reads: the active workspace, the pie shortcut's
  // keycaps, or the flags for colour and name. One full redraw serves all three.
  for (std::string_view name : {activeWorkspaceChanged, SettingsManager::shortcutsChanged,
                                SettingsManager::menuBarLookChanged}) {
    observers_.push_back(notes.observe(std::string(name), [this, alive](const plat::Note&) {
      if (alive.lock()) refreshMenu();
    }));
  }
  // The user may have changed the system's window switcher shortcut in System Settings, so the key
  // is read again when that application loses focus. A note without an application, or one whose
  // application has no bundle identifier, is passed over.
  observers_.push_back(plat::workspaceEvents().observe(
      plat::WsEvent::DidDeactivate, [alive](const std::optional<plat::AppRef>& app) {
        if (!alive.lock() || !app) return;
        if (app->snapshot.bundleID == std::optional<std::string>("com.apple.systempreferences"))
          SettingsManager::shared().refreshWindowSwitcherKey();
      }));
}

// The argument is ignored, so the settings window comes up whether or not other windows are
// visible. False tells the platform that the request has been dealt with.
bool AppDelegate::applicationShouldHandleReopen(bool) {
  SettingsWindowController::shared().showSettings(std::nullopt);
  return false;
}

void AppDelegate::openURLs(const std::vector<std::string>& urls) {
  for (const std::string& url : urls) handleURL(url);
}

// With trust already given there is nothing to warn about and no polling starts. Otherwise the
// empty image leaves the title to carry the warning, and refreshMenu keeps its hands off that look
// until trust arrives.
void AppDelegate::setupAccessibilityCheck() {
  if (plat::accessibility().processTrusted()) return;
  if (statusItem_) {
    plat::StatusItem& item = plat::statusItem();
    item.setImage(plat::Image{}, false);
    item.setTitle(plat::AttributedText{std::string(StatusLook::kWarningTitle)});
    item.setToolTip(std::string(StatusLook::kWarningToolTip));
  }
  pollForAXTrust(0);
}

// Each check posts the next one, so at most one is pending per chain and the main loop stays free
// between them. Checks fall about 2, 4 and 6 seconds after the start: trust granted at second 5 is
// noticed at second 6, on attempt 2. There is no upper limit; the chain ends with trust or with
// the delegate.
void AppDelegate::pollForAXTrust(int attempt) {
  std::weak_ptr<bool> alive = alive_;
  plat::mainLoop().postAfter(
      2.0,
      [this, alive, attempt] {
        if (!alive.lock()) return;
        if (plat::accessibility().processTrusted()) {
          FirstRun::reach("trusted", false);
          refreshMenu();
          return;
        }
        pollForAXTrust(attempt + 1);
      },
      "pollForAXTrust");
}

}  // namespace vemble
