#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/core/StatusMenu.h"
#include "base/Geometry.h"
#include "base/Lifetime.h"
#include "base/Uuid.h"
#include "platform/Image.h"
#include "platform/Menus.h"
#include "platform/Types.h"
#include "workspaces/Workspace.h"

namespace vemble {

class WorkspaceManager;
class WindowTracker;

// The application delegate: the one place where the whole program is brought up (the launch
// sequence), taken down (the quit and the reset), shown in the menu bar (the status item and its
// menu) and driven from outside (URL commands, reopen, termination signals).
//
// Exactly one exists: the entry point creates it (creating it creates the workspace manager, the
// window tracker and the settings store) and keeps it for the life of the process; other
// subsystems reach it through current().
//
// The type is spread over files by concern:
//   AppLaunch.cpp    construction, the launch sequence, the Accessibility check, reopen and URLs
//   AppQuit.cpp      the quit sequence, the termination signals, the reset
//   AppStatus.cpp    the status item, the status menu, the main menu and their actions
//   AppURL.cpp       the URL scheme's commands
//
// Main thread only.
class AppDelegate {
 public:
  // The display a URL command names: none asked for, or a display's UUID.
  struct URLDisplay {
    std::optional<std::string> id;
  };

  AppDelegate();  // through shared() only
  ~AppDelegate();
  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;

  // Creates the program's delegate (the entry point does this once).
  static AppDelegate& shared();
  // The delegate, when the program has one.
  static AppDelegate* current();

  // ---- Launch (AppLaunch.cpp) ----
  void applicationDidFinishLaunching();
  // Reopening the running program: the settings window on the page it showed last. Answers false.
  bool applicationShouldHandleReopen(bool hasVisibleWindows);
  // Each URL, in order, to handleURL.
  void openURLs(const std::vector<std::string>& urls);
  void setupAccessibilityCheck();
  // A log line, at launch, saying how to reach the program when the desktop cannot show its item.
  void tellWhenNoTray();
  void pollForAXTrust(int attempt);

  // ---- Quit, signals and reset (AppQuit.cpp) ----
  // The application's terminate: the quit sequence once, then the process ends. A request while
  // the quit sequence runs (a signal inside its nested run) is ignored, and so is one while a
  // reset runs: the reset ends the process itself.
  void terminate();
  void applicationWillTerminate();
  void installTerminationSignalHandlers();
  // Puts everything back, erases the settings, relaunches and ends. Ignored once a quit or another
  // reset has begun.
  void resetVemble();

  // ---- Status item and menus (AppStatus.cpp) ----
  void setupStatusItem();
  void statusItemClicked();
  // The status menu of this moment (its update, feedback and guide items included).
  plat::MenuModel buildMenu();
  void refreshMenu();
  void applyMenuBarVisibility();
  void setUpdateDot(bool show);
  // The glyph's centre on screen (screen space); none without the status item's window.
  std::optional<ScreenPoint> statusGlyphCenter();
  static plat::MenuModel mainMenu();
  static plat::Image statusGlyph(std::optional<int64_t> number);
  static std::optional<plat::Image> badgeImage(int64_t number, int64_t colorIndex, bool current,
                                               bool ringRoom);
  // Runs a chosen menu item's action.
  void perform(const plat::MenuChoice& choice);
  bool validateMenuItem(const std::string& action) const;
  void switchWorkspace(const std::variant<std::monostate, Uuid, std::string>& represented);
  void newWorkspace();
  void togglePinned(const std::variant<std::monostate, Uuid, std::string>& represented);
  void toggleAppRule(const std::variant<std::monostate, Uuid, std::string>& represented);
  void openAXSettings();
  void openWorkspaceSettings();
  void openAboutFromMenu();
  void openSettings();
  void openSettingsFromMenu();
  void checkForUpdates();
  void sendFeedback();
  void openGuide();

  // ---- URL commands (AppURL.cpp) ----
  void handleURL(const std::string& url);

  // ---- State ----
  bool resetting() const { return resetting_; }
  bool movedAway() const { return movedAway_; }
  bool hasStatusItem() const { return statusItem_; }
  bool signalsInstalled() const { return signalSources_; }

 private:
  struct Parsed;
  std::optional<Workspace> urlWorkspace(const Parsed& url, const std::string& name) const;
  // None: a display was asked for and is not there (the command is dropped).
  std::optional<URLDisplay> urlDisplay(const Parsed& url) const;
  void urlPie(const Parsed& url);
  void observeLaunchNotifications();
  void placeUpdateDot(int serial);
  // The end of a quit or a reset: applicationWillTerminate once, then the process ends.
  void endProcess();

  // Fields, in the order of the platform's delegate.
  bool statusItem_ = false;
  WorkspaceManager& workspaceManager_;
  WindowTracker& windowTracker_;
  bool signalSources_ = false;
  bool resetting_ = false;  // from the reset's first step on
  bool movedAway_ = false;
  std::optional<int> updateDot_;  // the dot made last, by serial

  bool terminating_ = false;
  int dotSerial_ = 0;
  Lifetime alive_;
  std::vector<plat::Token> observers_;
};

}  // namespace vemble
