#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/Date.h"
#include "base/Geometry.h"
#include "base/Ids.h"
#include "base/Lifetime.h"
#include "base/Uuid.h"
#include "platform/RunLoop.h"
#include "platform/Types.h"
#include "workspaces/LogoutWatcher.h"
#include "workspaces/SessionRecords.h"
#include "workspaces/Workspace.h"
#include "workspaces/core/SessionMatch.h"
#include "workspaces/core/WindowHomes.h"

namespace vemble {

// The workspace model: the ordered workspaces (Main first), the active workspace and, in
// per-display mode, the workspace of each display; every operation that changes the model; the
// session save and restore.
//
// Readers (the window tracker, window visibility, the pies, the menus) see the model through the
// const accessors; only the manager's operations change it. Every change of the list runs the
// list observer: the hotkey manager's workspace count (under its lock), the window tracker's
// single-workspace flag, and one debounced session save 0.5 s after the last change (nothing is
// saved before the restore at launch has run).
//
// A switch, a per-display switch and a re-layout hand the layout to window visibility with
// isSwitching() true around it; activeWorkspaceChanged is posted synchronously, so its observers
// have run before the switch writes its log lines, runs the workspace's macOS shortcut and
// schedules the Safari-profile step.
//
// Main thread only.
class WorkspaceManager {
 public:
  // A live window that may still match a saved one after a restart.
  struct LateCandidate {
    WindowPrint print;
    double seen = 0;  // media clock
  };
  // A window an application had when it quit, with its workspace (the tracker's quit burst).
  struct QuitWindow {
    Uuid workspace;
    WindowPrint print;
    WindowID id = 0;
  };

  WorkspaceManager();  // through shared() only
  ~WorkspaceManager();
  WorkspaceManager(const WorkspaceManager&) = delete;
  WorkspaceManager& operator=(const WorkspaceManager&) = delete;

  // The program's single manager, created on first use.
  static WorkspaceManager& shared();

  // Applications never put into workspaces: the Dock, SystemUIServer, WindowManager, Control
  // Center, Notification Center, this program, and every string of the user default
  // "ignoredBundleIDs". Built once, on first use; later changes of the default count from the next
  // launch.
  static const std::set<std::string>& ignoredBundleIDs();

  // ---- The model, read-only ----
  const std::vector<Workspace>& workspaces() const { return workspaces_; }
  const std::map<Uuid, double>& lastActivated() const { return lastActivated_; }
  int64_t colorCounter() const { return colorCounter_; }
  const std::optional<Uuid>& activeWorkspaceID() const { return activeWorkspaceID_; }
  const std::optional<Uuid>& mainWorkspaceID() const { return mainWorkspaceID_; }
  bool perDisplay() const { return perDisplay_; }
  const std::map<std::string, Uuid>& displayCurrent() const { return displayCurrent_; }
  const std::optional<std::string>& switchingDisplay() const { return switchingDisplay_; }
  const std::optional<std::string>& lastSwitchDisplay() const { return lastSwitchDisplay_; }
  const std::optional<Uuid>& lastSwitchFrom() const { return lastSwitchFrom_; }
  int64_t switchSerial() const { return switchSerial_; }
  int switchStep() const { return switchStep_; }
  // True while a switch or a re-layout runs the layout.
  bool isSwitching() const { return isSwitching_; }
  // False until the saved session has been restored; nothing is saved before.
  bool sessionLoaded() const { return sessionLoaded_; }
  bool sessionFrozen() const { return sessionFrozen_; }
  const std::vector<PendingWindow>& pendingWindows() const { return pendingWindows_; }
  const std::optional<Date>& pendingUntil() const { return pendingUntil_; }
  const QuitRecords& quitRecords() const { return quitRecords_; }
  // Windows the user placed by hand; the restore settle leaves them where they are.
  const std::set<WindowID>& userPlaced() const { return userPlaced_; }

  // ---- Lookups ----
  // The first workspace whose name equals `name` ignoring case.
  std::optional<Workspace> workspace(std::string_view named) const;
  // The workspace a display shows: the active one, or in per-display mode the display's entry,
  // else the main display's, else the active one.
  std::optional<Uuid> currentWorkspace(const std::optional<std::string>& onDisplay) const;
  // The first workspace that holds the application whole.
  std::optional<Uuid> owner(std::string_view ofApp) const;
  // The first workspace that lists the window.
  std::optional<Uuid> owner(WindowID ofWindow) const;
  std::optional<Uuid> workspaceID(WindowID ofWindow) const { return owner(ofWindow); }

  // ---- The switch ----
  // Makes the workspace the active one and lays it out. Refused (nothing happens) for the active
  // workspace, an id that names no workspace, and before the engine has started. In per-display
  // mode only `display` (else the display under the pointer) switches, and neither the macOS
  // shortcut nor the Safari step runs. Otherwise, after the layout and activeWorkspaceChanged:
  // the log line, the log-file line with the milliseconds spent, the workspace's macOS shortcut,
  // and 0.5 s later the Safari profile of the workspace left is remembered.
  void switchToWorkspace(const Uuid& id, bool focus, const std::optional<std::string>& display);
  // The previous (−1) or next (+1) workspace of the one shown (in per-display mode, on the display
  // under the pointer); the list does not wrap around.
  void switchRelative(int by);

  // ---- Creating, naming, deleting ----
  // Appends a workspace with the next colour and returns a copy; the name is taken as given.
  Workspace createWorkspace(const std::string& name);
  // "New Workspace", else "New Workspace (n)" for the first free n ≥ 1.
  std::string nextNewWorkspaceName() const;
  // Another workspace (not `excludingID`) has this name, ignoring case only.
  bool isDuplicateName(std::string_view name, const std::optional<Uuid>& excludingID) const;
  // `base`, else `base` + " n" for the first free n ≥ 2.
  std::string uniqueName(const std::string& base) const;
  // The first palette index no workspace uses, else colorCounter modulo 8.
  int64_t nextColorIndex() const;
  // Removes a workspace other than Main: its windows and applications join Main, its app rules
  // and hidden-here set go, and the desktop falls back to the most recently active workspace left.
  void deleteWorkspace(Uuid id);
  // Brings the workspace on screen, asks each of its closable windows to close 0.3 s later, and
  // 0.5 s after that puts the focus history back as it was and deletes the workspace (windows that
  // stayed open move to Main). Nothing for Main or an id that names no workspace.
  void closeWindowsAndDelete(const Uuid& id);
  // The windows the close step tries, in the workspace's order: those the tracker has an element
  // and a running process for, except windows of pinned applications.
  std::vector<WindowID> closableWindows(const Workspace& in) const;

  // ---- Edits (a refused edit changes and posts nothing) ----
  // Main never moves and nothing moves onto index 0.
  void moveWorkspace(int from, int to);
  void renameWorkspace(const Uuid& id, const std::string& to);             // not Main
  void setColor(const Uuid& id, int64_t to);                               // not Main; 0…7
  void setShortcut(const Uuid& id, const std::optional<std::string>& to);  // "" clears
  void setSafariProfile(const Uuid& id, const std::optional<std::string>& to);

  // ---- Assigning apps and windows ----
  // The application becomes a whole member of `to` and of no other workspace (of none when `to`
  // names no workspace).
  void assignApp(const std::string& bundleID, const Uuid& to);
  void assignApp(const std::string& bundleID, const std::optional<Uuid>& to);
  // The window becomes the last member of `to` and of no other workspace (of none when `to` names
  // no workspace).
  void assignWindow(WindowID wid, const Uuid& to);
  void assignWindow(WindowID wid, const std::optional<Uuid>& to);
  // A window that got a new number keeps its place.
  void remapWindowID(WindowID old, WindowID to);
  void removeApp(const std::string& bundleID);
  // Also forgets the window as a late-match candidate.
  void removeWindow(WindowID wid);
  // The user's move of one window to another workspace: it counts as placed by the user and is no
  // longer hidden-here there. `follow` switches to the target (in per-display mode, the window's
  // display); otherwise the desktop is laid out again and activeWorkspaceChanged posted.
  // `announce` shows the move in the heads-up display. Nothing for an id that names no workspace.
  void moveWindow(WindowID wid, const Uuid& to, bool follow, bool announce);
  // Pins (a pinned application shows in every workspace and has no app rule) or unpins an
  // application; unpinning gives its windows a home in the active workspace (in per-display mode,
  // their display's). Lays the desktop out again and posts pinnedChanged; nothing when the pin
  // does not change.
  void setPinned(const std::string& bundleID, bool pinned);

  // ---- App rules and window claims ----
  // Sets (id) or clears (no id) the rule of one application in "appWorkspaceRulesV1"; false, and
  // nothing written, for an id that names no workspace or a pinned application.
  bool setAppWorkspace(const std::string& bundleID, const std::optional<Uuid>& id);
  // The workspace a new window joins when no app rule applies: `fallback`, or in per-display mode
  // the workspace of the window's display.
  Uuid claimWorkspace(WindowID wid, const Uuid& fallback);
  // The window stays where the user put it: no late matching, no restore settle moves it.
  void settleWindow(WindowID wid);
  bool isAppTracked(std::string_view bundleID) const;
  bool isWindowTracked(WindowID wid) const;

  // ---- Per-display switching ----
  // The workspaces on screen now.
  std::set<Uuid> currentWorkspaceIDs() const;
  // The stored "perDisplaySwitching" changed. On: every connected display shows the active
  // workspace. Off: the workspace of the focused display (else of the main display) becomes the
  // one workspace of the desktop, which is laid out again. Logs and posts activeWorkspaceChanged.
  void perDisplaySwitchingChanged();
  // Per-display mode: every connected display without a workspace gets the main display's (else
  // the active one); when the active workspace is shown on no connected display, the main
  // display's becomes active. Posts nothing.
  void syncDisplays();
  // Per-display mode: the focus went to a window on that display; its workspace becomes active.
  void focusMoved(const std::optional<std::string>& toDisplay);
  // Per-display mode: the user moved a window to that display; it joins the display's workspace.
  void windowChangedDisplay(WindowID wid, const std::optional<std::string>& to);

  // ---- Window queries and re-layout ----
  // The window's frame (for a parked window, its frame before it was parked); one window-server
  // query per main-queue turn for all workspace windows.
  std::optional<Rect> windowFrame(WindowID wid);
  // Whether the window belongs on screen now; a window of no workspace always does.
  bool isShown(WindowID wid);
  // Frames are read afresh from the next windowFrame on.
  void clearFrameCache() { frameCache_.reset(); }
  // Lays the active workspace out again (nothing before the engine has started; in per-display
  // mode the displays are synced first). Posts nothing.
  void reapplyLayout(bool focus);

  // ---- The session ----
  // Writes "sessionV1" now (nothing before the restore or while frozen); cancels pending saves.
  void saveSession();
  // The debounced save is pending (diagnostics and the freeze).
  bool savePending() const { return saveWork_ != nullptr; }
  // A tracked window's title changed: a save within 3 s unless one is pending.
  void windowTitleChanged();
  // An application quit with these windows: its quit record, so they go back when it reopens.
  void awaitReopen(const std::vector<QuitWindow>& windows, const std::string& app);
  // Restores "sessionV1" against the live windows, once, when the tracker has started: by window
  // number when the boot and login session are the save's (a relaunch), else by matching prints,
  // awaiting the unmatched saved windows for 180 s. An unreadable record is logged and counts as
  // none. Either way the session is marked loaded and the model saved 0.5 s later.
  void restoreSession(const std::set<WindowID>& liveWindowIDs);

  // ---- Late matching and reopen waits ----
  // Puts a window the user cannot see back to a saved frame: the size first, then the origin.
  // Nothing for a frame without width, a window the user can see, or a frame the user could not
  // see either. (Late matching and the restore settle.)
  void putBackFrame(WindowID wid, const Rect& frame);
  // Whether windows of the application are expected: it has a quit record, or a saved window of
  // it is still awaited after a restart.
  bool awaitsWindows(std::string_view of) const;
  // A window of an awaited application appeared during the restart wait; `asked`: the user launched
  // the application, so the window is never matched against the awaited ones. Answers the windows
  // placed.
  std::vector<WindowID> lateWindowAppeared(WindowID wid, const WindowPrint& print, bool asked);
  // A late candidate's title changed: it may match now. Answers the windows placed.
  std::vector<WindowID> lateTitleChanged(WindowID wid, const WindowPrint& print);
  // An awaited application launched moments ago showed a window: what it is expected to bring
  // back (its quit record, then its awaited windows). The first window of a launch takes it.
  void noteLaunch(const std::string& of);
  // Forgets the application's launch snapshot.
  void endLaunch(const std::string& of);
  // The relaunched application's windows have settled: they are paired with its snapshot and moved
  // back to their workspaces; when they are not its set, an app rule may take them. Answers the
  // windows moved.
  std::vector<WindowID> restoreSettled(const std::string& bundleID,
                                       const std::vector<PrintedWindow>& live);

 private:
  // ---- The list and its observer ----
  // Assigns the list and runs the observer.
  void setWorkspaces(std::vector<Workspace> list);
  void listChanged(size_t previousCount);
  // The membership operations rewrite the lists in place, so a window or an application costs
  // the same whatever the number of windows, and then run the observer as an assignment of the
  // list does. Once per operation: within one call on the main thread, its effects after several
  // runs are those of one (it schedules the save, coalesces the solo check, sets flags).
  void rewritten() { listChanged(workspaces_.size()); }
  void indexWindows();
  // Takes the window out of every workspace's list.
  void unlistWindow(WindowID wid);
  void scheduleSave();
  void armSave();
  Workspace* find(const Uuid& id);
  const Workspace* find(const Uuid& id) const;
  std::string nameOf(const std::optional<Uuid>& id) const;  // "?" when none
  bool isPinned(const std::string& bundleID) const;
  void postChanged() const;

  // ---- The switch ----
  // The switch's shared steps: the update-check mark, the first-run milestone, the stamps.
  void noteSwitchUse() const;
  void stampActivation(const std::optional<Uuid>& previous, const Uuid& target);
  // Starts the workspace's macOS shortcut, when it has one.
  void runShortcut(const Workspace& workspace) const;

  // ---- Per-display switching ----
  // Assigns the display map; a change schedules the save.
  void setDisplayCurrent(std::map<std::string, Uuid> map);
  // The per-display switch: only `display` (else the one under the pointer, else the main
  // display) changes its workspace.
  void switchDisplay(const Uuid& id, bool focus, const std::optional<std::string>& display);
  // The display that holds the focus: our key window's, else the frontmost application's most
  // recently focused window's.
  std::optional<std::string> focusedDisplay();
  // The session restore's display map, without workspaces that are gone, then synced.
  void adoptDisplays(const std::optional<std::map<std::string, Uuid>>& saved);

  // ---- The session ----
  void saveQuitRecords();
  void dropEmptyQuitRecords();
  static QuitRecords loadQuitRecords();
  static int64_t bootTime();
  static std::optional<std::string> loginSession();
  // The stored "sessionV1"; none when missing or unreadable (logged).
  static std::optional<Session> storedSession();
  void restoreAfterRestart(const Session& session);
  // Installs a restored model and lays it out.
  void adopt(std::vector<Workspace> list, const Session& from,
             const std::map<Uuid, double>& lastActivated);

  // ---- Late matching ----
  void armLateMatching(std::vector<PendingWindow> pending, const Date& until,
                       const std::vector<PrintedWindow>& candidates);
  void endLateMatching();
  std::vector<WindowID> runLateMatch(std::optional<WindowID> newWindow);

  // ---- The session freeze at logout ----
  // The power-off notice and the logout watcher freeze and thaw the session.
  void watchLogout();
  void freezeSession(const std::string& reason);
  void thawSession(const std::string& reason);

  Lifetime alive_;

  // ---- Fields, in the model's order ----
  std::vector<Workspace> workspaces_;
  // The workspaces whose lists hold each window (normally one), in no order; rebuilt when the list
  // is assigned whole and kept by the membership operations.
  WindowHomes windowIn_;
  std::map<Uuid, double> lastActivated_;
  int64_t colorCounter_ = 0;
  std::optional<Uuid> activeWorkspaceID_;
  std::optional<Uuid> mainWorkspaceID_;
  bool perDisplay_ = false;
  std::map<std::string, Uuid> displayCurrent_;
  std::optional<std::string> switchingDisplay_;
  std::optional<std::string> lastSwitchDisplay_;
  std::optional<Uuid> lastSwitchFrom_;
  int64_t switchSerial_ = 0;
  std::optional<std::map<WindowID, Rect>> frameCache_;
  bool isSwitching_ = false;
  bool sessionLoaded_ = false;
  std::shared_ptr<plat::WorkItem> saveWork_;
  double saveDue_ = 0;  // media clock: the last change + 0.5 s
  std::shared_ptr<plat::WorkItem> titleSaveWork_;
  std::vector<PendingWindow> pendingWindows_;
  std::optional<Date> pendingUntil_;
  std::shared_ptr<plat::WorkItem> pendingEndWork_;
  std::set<WindowID> restoreOnlyLate_;
  std::map<std::string, std::vector<PendingWindow>> launchSnapshots_;
  std::set<WindowID> userPlaced_;
  QuitRecords quitRecords_;
  std::map<WindowID, LateCandidate> lateCandidates_;
  bool sessionFrozen_ = false;
  std::shared_ptr<plat::WorkItem> thawWork_;
  LogoutWatcher logoutWatcher_;
  int switchStep_ = 0;
  plat::Token powerOffWatch_;
};

}  // namespace vemble
