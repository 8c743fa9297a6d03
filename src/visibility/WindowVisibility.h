#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/FlatNumberMap.h"
#include "base/Geometry.h"
#include "base/Ids.h"
#include "base/Lifetime.h"
#include "base/Uuid.h"
#include "platform/Accessibility.h"
#include "platform/Apps.h"
#include "platform/Dispatch.h"
#include "platform/Sync.h"
#include "visibility/HiddenHereSets.h"
#include "visibility/HideLedger.h"
#include "visibility/ParkRegistry.h"
#include "visibility/RecheckLadder.h"
#include "visibility/UserHides.h"
#include "visibility/VisibilityCalls.h"
#include "visibility/core/BatchCore.h"
#include "visibility/core/LayoutCore.h"
#include "visibility/core/RecoveryRecord.h"
#include "windows/WindowHelpers.h"

namespace vemble {

// Window visibility makes a workspace appear: it parks other workspaces' windows at a display's
// corner and brings them back, hides applications whose windows cannot be moved, and records
// everything it moved or hid before it acts ("recoveryStateV2"), so that the restore at quit and
// the recovery after a crash can undo it.
//
// Spread over files by concern: WindowVisibility.cpp (state, records, clean-ups, hidden-here),
// VisibilityQueues.cpp (per-process Accessibility queues and the fan-out), VisibilityPlans.cpp
// (application plans and presence tests), VisibilityBatches.cpp (move batches, shows, unhides),
// VisibilityHiding.cpp (hides and their checks), VisibilityShowing.cpp (windows that move outside
// a switch), VisibilityRecovery.cpp (crash recovery and the restore at quit),
// VisibilityLayout.cpp (the layout of a switch), VisibilityRestack.cpp (restack and pinned
// windows), VisibilityFocus.cpp (focus hand-back), VisibilityLate.cpp (late answers of slow
// applications), VisibilityUserHides.cpp (applications hidden by the user),
// VisibilityNewWindows.cpp (new windows here), VisibilitySafari.cpp (Safari profiles) and
// VisibilityPriming.cpp (Command-Tab priming).
//
// Its state lives in owned collaborators: ParkRegistry (parked windows and their way back),
// HideLedger (the applications hidden or being unhidden by it, and the write-ahead record),
// HiddenHereSets, UserHides and RecheckLadder; others reach it through the queries and commands
// below. A layout runs as phases in VisibilityLayout.cpp around the pure
// visibility/core/LayoutCore.
//
// All state belongs to the main thread. Accessibility calls that can block on another
// application during a layout run on one serial queue per process; their answers come back
// through the main queue.
class WindowVisibility {
 public:
  using ParkedWindow = RecoveryRecord::ParkedWindow;
  using WindowState = BatchCore::WindowState;

  // How a switch planned an application that answered too late.
  struct SlowPlan {
    int64_t seq = 0;
    std::set<WindowID> windows;
    bool unhides = false;
  };

  // The window focus was handed to, watched while things settle.
  struct Focused {
    WindowID wid = 0;
    plat::AXElement element;
    plat::AppInfo app;
    Uuid workspace;
  };

  // A pinned application's window that stood in front when a switch began.
  struct PinnedWindow {
    WindowID id = 0;
    plat::AXElement element;
    plat::AppInfo app;
  };

  // The window a layout hands focus to; `recent` when focus history chose it.
  struct FocusChoice {
    WindowID wid = 0;
    plat::AXElement element;
    plat::AppInfo app;
    bool recent = false;
  };
  using MinimizedTest = std::function<bool(WindowID, const plat::AXElement&)>;

  // One running application in a layout.
  struct AppPlan {
    plat::AppInfo app;
    std::string bundleID;
    std::vector<WindowEntry> windows;  // trackable, in the order listed
    std::vector<WindowEntry> extras;   // its other windows; empty for a plan from the registry
    bool axBlind = false;  // shows windows but lists none: managed whole, by bundle identifier
  };

  // The moves the queues carry out pass here. Once the restore at quit has closed it, a job that
  // was queued before moves nothing: it would park a window the restore just put back, after its
  // record went. [any thread]
  class MoveGate {
   public:
    // False once closed; otherwise the caller moves, then leaves.
    bool enter();
    void leave();
    // No job passes from now on; waits for those under way until the media-clock deadline.
    // False when one was still moving then.
    bool close(double deadline);

   private:
    plat::Mutex lock_{"WindowVisibility.moveGate"};
    bool closed_ VEMBLE_GUARDED_BY(lock_) = false;
    plat::Group inside_;
  };

  // One application's move job, run on its Accessibility queue.
  struct MoveBatch {
    struct Show {
      WindowID id = 0;
      plat::AXElement element;
      Rect frame;
    };
    struct Park {
      WindowID id = 0;
      plat::AXElement element;
      Point point;
    };
    struct MainCheck {
      Pid pid = 0;
      std::vector<WindowID> members;  // sorted
    };
    std::vector<Show> show;
    std::optional<plat::AXElement> front;
    bool raise = true;
    std::vector<plat::AXElement> raiseFirst;
    std::optional<plat::AppInfo> unhide;
    std::vector<WindowID> here;
    std::vector<Park> park;
    std::optional<MainCheck> mainCheck;
    std::shared_ptr<plat::Group> landed;  // shared by the batches of one layout
    std::shared_ptr<MoveGate> gate;       // none: nothing holds it back
  };

  // What a move job read back.
  struct MoveResult {
    struct Main {
      Pid pid = 0;
      std::optional<WindowID> elsewhere;  // the main window when it is not one of the here windows
    };
    // Where each window landed, by its place in the batch's `show` and `park`; absent when its
    // frame could not be read.
    std::vector<std::optional<Rect>> shown;
    std::vector<std::optional<Rect>> parked;
    std::optional<Main> main;
    // When (media clock) the shows were answered, the parks sent and answered; 0 for none.
    double shownAt = 0, parksSentAt = 0, parkedAt = 0;
  };

  // Posted (default centre, no object) when a hidden-here set changes.
  static constexpr std::string_view hiddenHereChanged = "hiddenHereChanged";
  // The stored key of the write-ahead record.
  static constexpr std::string_view kRecoveryKey = HideLedger::kRecordKey;

  WindowVisibility();  // through shared() only
  ~WindowVisibility();
  WindowVisibility(const WindowVisibility&) = delete;
  WindowVisibility& operator=(const WindowVisibility&) = delete;

  // The program's single instance, created on first use.
  static WindowVisibility& shared();

  // ---- Records and clean-ups ----
  // Writes the write-ahead record: every parked window and every application hidden or being
  // unhidden; removes it when there is none.
  void persist();
  bool isParked(WindowID wid) const;
  // The record of a parked window: the frame it goes back to, its title and owner.
  std::optional<ParkedWindow> parkRecord(WindowID wid) const;
  // The frame a parked window gets back, not its park position; absent when it is not parked.
  std::optional<Rect> savedFrame(WindowID wid) const;
  size_t parkedCount() const;
  // The main window a switch parked while other windows of the application stayed.
  std::optional<WindowID> parkedMainWindow(Pid pid) const;
  // Hidden by window visibility, or asked by it to unhide and not yet seen unhidden.
  bool isOurs(Pid pid) const;
  bool hidByUs(Pid pid) const;
  bool isUnhiding(Pid pid) const;
  void mainIsHere(Pid pid);
  void forgetApp(Pid pid);
  // Keeps only the records of running processes; persists nothing.
  void dropRecordsOfDeadApps();
  void forgetParked(WindowID wid);
  void remapParked(WindowID old, WindowID to);
  void requestReparkAll();
  // Set by the restore at quit and never cleared: from then on nothing parks or hides again.
  bool isRestoring() const { return restoring_; }
  // Layouts begun since launch.
  int64_t layoutCount() const { return switchSeq_; }
  // The last layout did not wait for the application's window list.
  bool isSlowToAnswer(Pid pid) const { return slowApps_.contains(pid); }
  // Whether the application offers New Window; absent until it was asked.
  std::optional<bool> offersNewWindow(const std::string& bundleID) const;

  // ---- Park geometry against the current displays ----
  bool isMeaningfullyVisible(const Rect& frame) const;
  bool isInParkZone(const Rect& frame) const;

  // ---- Per-process Accessibility queues ----
  // The application's serial queue "com.vemble.ax.<pid>", made on first use.
  std::shared_ptr<plat::Queue> axQueue(Pid pid);
  bool hasAxQueue(Pid pid) const { return axQueues_.contains(pid); }
  size_t axQueueCount() const { return axQueues_.size(); }
  template <class T>
  using Job = std::pair<Pid, std::function<T()>>;
  // Runs each job on its process's queue and answers what arrived within `budget` seconds. With
  // `meanwhile` the wait runs in 2 ms slices with a call between them; an answer after the budget
  // goes to `late` on the main queue, or is dropped. Defined in visibility/VisibilityFanOut.h.
  template <class T>
  std::map<Pid, T> perApp(std::vector<Job<T>> jobs, std::string_view what, double budget,
                          std::function<void()> meanwhile, std::function<void(Pid, T)> late);
  // One window's state in one Accessibility call; absent when the call fails. [any thread]
  static std::optional<WindowState> readState(const plat::AXElement& element);
  // Several windows' states read together; a window that does not answer is left out.
  static BatchCore::States readStates(const std::vector<WindowEntry>& windows);
  // The same for windows given as their numbers and their elements, in the same order.
  static BatchCore::States readStates(const std::vector<WindowID>& ids,
                                      const std::vector<plat::AXElement>& elements);

  // ---- Application plans and presence tests ----
  // Lists of an application's windows read beforehand.
  struct Listed {
    std::vector<WindowEntry> trackable, extras;
  };
  std::optional<AppPlan> plan(const plat::AppInfo& app, const Uuid& claimInto,
                              std::optional<Listed> listed, bool fromCache);
  // plan() written over `out`, whose strings and lists are reused; false (and `out` left as it
  // was) when the application gets no plan.
  bool planInto(const plat::AppInfo& app, const Uuid& claimInto, std::optional<Listed> listed,
                bool fromCache, AppPlan& out);
  bool hasWindows(const AppPlan& plan, const Uuid& workspace);
  std::vector<WindowEntry> windowsShown(const AppPlan& plan, const Uuid& workspace);
  // The windows of windowsShown(), into `out`.
  void idsShown(const AppPlan& plan, const Uuid& workspace, std::vector<WindowID>& out);
  bool showsHere(const AppPlan& plan, const Uuid& workspace);
  bool axBlindShows(std::string_view bundleID, const Uuid& workspace);

  // ---- Move batches ----
  // The displays' bounds and the main display's visible frame, read once for every batch of a
  // layout.
  struct BatchScreens {
    std::vector<Rect> displays;
    Rect visibleFrame;
  };
  // `screens`: as read for the layout; null reads them.
  MoveBatch batch(const AppPlan& plan, const Uuid& target, BatchCore::States states, bool unhiding,
                  const BatchScreens* screens = nullptr);
  // On the application's queue: touches nothing of this service; the windows about to be parked
  // go to the covers' list first. Once the batch's gate is closed it moves nothing and answers
  // nothing.
  static MoveResult perform(const MoveBatch& batch, const VisibilityCalls::CoverSink& covers = {});
  // `result`: what the batch's job read back; null when it answered nothing. `displays`: the
  // displays' bounds as read for the layout; null reads them.
  void settle(const MoveBatch& batch, const MoveResult* result,
              const std::vector<Rect>* displays = nullptr);
  // A batch's parks from when it is handed to its application's queue until its answer is back.
  void noteParksSent(const MoveBatch& batch);
  void noteParksAnswered(const MoveBatch& batch);
  // The same for the parks of many batches at once: `windows` is sorted (and left so).
  void noteParksSent(std::vector<WindowID>& windows);
  void noteParksAnswered(std::vector<WindowID>& windows);
  // True when it put a window back or unhid the application: the screen changed. A window whose
  // park still waits on its application's queue is left to a refresh once that queue caught up.
  bool show(const AppPlan& plan, const Uuid& target);
  void refreshAfterQueue(Pid pid);
  // Takes an unhide of ours in hand; false when window visibility did not hide the application.
  bool noteUnhide(const plat::AppInfo& app);
  void parkExtras(const AppPlan& plan);
  void dropGoneExtras(Pid pid);

  // ---- Hiding applications ----
  void hide(const AppPlan& plan, const Uuid& target);
  // Parks one window where it is, recording it first; `shortcut`: a window already in the park
  // zone with a record is left alone.
  void parkInPlace(const WindowEntry& window, const plat::AppInfo& app, const std::string& bundleID,
                   bool shortcut);
  void hideApp(const plat::AppInfo& app);
  void scheduleHideCheck();
  void scheduleUnhideCheck();

  // ---- Windows that move outside a switch ----
  void refresh(const plat::AppInfo& app);
  void windowMoved(WindowID wid, const plat::AXElement& element);
  void checkMovedWindows();
  void showAgainIfParked(WindowID wid, const plat::AXElement& element, const Rect& frame);
  bool belongsOnScreen(WindowID wid, const ParkedWindow& record);
  void parkQuickly(const std::vector<WindowEntry>& windows, const plat::AppInfo& app,
                   const std::string& bundleID);
  // Puts a window back at its saved frame; false when it is still parked (its record stays). A
  // window without a record that sits in the park zone is moved to the centre.
  bool unpark(WindowID wid, const plat::AXElement& element);
  // The pids owning at least one window on screen now that is at a normal level, not transparent,
  // shows more than 3 × 3 pt on a display and is not parked.
  std::set<Pid> appsShowingWindows() const;

  // ---- Crash recovery and the restore at quit ----
  void restoreAll();
  void recoverFromPreviousRun();

  // ---- Layout ----
  // Puts the target workspace on the screen; untracked windows join `claimUntrackedInto`.
  void applyLayout(const Uuid& target, const std::optional<Uuid>& claimUntrackedInto, bool focus,
                   bool launching);

  // ---- Restack and pinned windows ----
  // Polls the stacking order until `wid` stands in front of every listed on-screen window; the
  // seconds waited, or absent past `limit`. Blocks its thread. [any thread]
  static std::optional<double> waitUntilAbove(WindowID wid, const std::vector<WindowID>& below,
                                              double limit);
  // The running, unhidden pinned applications with a normal window on screen, most recently
  // focused first.
  std::vector<plat::AppInfo> shownPinnedApps(Pid except);

  // ---- Focus hand-back ----
  // `onScreen`: the on-screen list already read while nothing has moved since; else it is read.
  std::optional<FocusChoice> focusChoice(const Uuid& target,
                                         const std::vector<const AppPlan*>& plans,
                                         std::optional<Pid> except, const MinimizedTest& minimized,
                                         const std::vector<plat::WinDesc>* onScreen = nullptr);
  void focusAway(const plat::AppInfo& from);
  void focusNothing(std::optional<Pid> except);
  void keepFocus(const plat::AppInfo& app, const Uuid& target);
  void keepFocusHere(const plat::AppInfo& app);
  void keepHiddenHere(const plat::AppInfo& app);
  void showPrompt(const plat::AppInfo& app, const std::optional<plat::AXElement>& window);

  // ---- Apps hidden by the user ----
  bool isHidden(const plat::AppInfo& app, const Uuid& workspace);
  void toggleHiddenAsUser(const plat::AppInfo& app);
  void showPinned(const plat::AppInfo& app);
  // Drops the workspace's set and saves; false when it had none.
  bool forgetHiddenHere(const Uuid& workspace);
  void userUnhid(Pid pid);
  void hideForWorkspace(const plat::AppInfo& app);

  // ---- New windows here ----
  // The new window's frame after placement; absent when its state, its frame or the screens
  // cannot be read.
  std::optional<Rect> placeNewWindow(const plat::AXElement& element, const plat::AppInfo& app);
  // True when a New Window press was scheduled; `otherwise` runs later only when that press
  // cannot be made.
  bool openNewWindowHere(const plat::AppInfo& app, std::function<void()> otherwise);
  void prepareWindowHere(const plat::AppInfo& app);
  bool isTrackedPerApp(const plat::AppInfo& app);

  // ---- Safari profiles per workspace ----
  std::optional<plat::AXElement> safariProfileItem(const plat::AppInfo& app, const Uuid& workspace);
  void rememberSafariProfile(const Uuid& leaving);

  // ---- Cmd+Tab priming ----
  void primeSwitcher(const Uuid& workspace, const plat::AppInfo& front, MinimizedTest minimized);

  // ---- Hidden here ----
  bool isHiddenHere(std::string_view bundleID, const Uuid& in) const;
  // The application stays hidden in that workspace; saved when it was not already.
  void markHiddenHere(const Uuid& in, std::string bundleID);
  // Takes the application out of the active workspace's set, saves, refreshes it when asked and
  // posts hiddenHereChanged; false when it was not hidden here.
  bool showHere(const plat::AppInfo& app, bool refresh);
  // Out of that one workspace's set; saved when it was there.
  void endHiddenHere(std::string_view bundleID, const Uuid& in);
  // Out of every set; saved when something was removed.
  void forgetHiddenHere(std::string_view bundleID);
  // Drops the sets of workspaces that no longer exist; saved when one was dropped.
  void pruneHiddenHere();
  // The pinned list: "pinnedBundleIDs", or the built-in list when the key is absent.
  static bool isPinned(std::string_view bundleID);
  // While one lives, isPinned on this thread answers from the list read when it was made.
  class PinnedForLayout {
   public:
    PinnedForLayout();
    ~PinnedForLayout();
    PinnedForLayout(const PinnedForLayout&) = delete;
    PinnedForLayout& operator=(const PinnedForLayout&) = delete;

   private:
    std::vector<std::string> list_;
    const std::vector<std::string>* outer_;
  };

 private:
  // Writes "hiddenHereV1"; sets of workspaces that no longer exist are dropped first.
  void saveHiddenHere();
  std::weak_ptr<bool> weak() const { return alive_; }
  // Calls `take` with each window of windowsShown(), in plan order.
  template <class Take>
  void eachShown(const AppPlan& plan, const Uuid& workspace, Take take);
  // Runs fn on the main queue after `seconds` while this instance lives.
  void later(double seconds, std::function<void()> fn, std::string_view what);
  void hideCheck();
  void unhideCheck();
  // One scheduling routine for both checks.
  void scheduleCheck(RecheckLadder::Check which, void (WindowVisibility::*check)(),
                     std::string_view what);
  // The settle of a move job that answered after the wait.
  void settleLate(int64_t seq, const MoveBatch& batch, const MoveResult& result);

  // The phases of a layout, in order.
  struct LayoutRun;
  void layoutBegin(LayoutRun& run);
  void layoutLists(LayoutRun& run);
  void layoutPlans(LayoutRun& run);
  void layoutLeave(LayoutRun& run);
  void layoutDecide(LayoutRun& run);
  void layoutReadStates(LayoutRun& run);
  void layoutChooseFocus(LayoutRun& run);
  void layoutBatches(LayoutRun& run);
  void layoutFocusBatch(LayoutRun& run);
  void layoutRecordAhead(LayoutRun& run);
  void layoutMoves(LayoutRun& run);
  void layoutLateMoves(LayoutRun& run);
  void layoutHandFocusBack(LayoutRun& run);
  void layoutRedoUserHides(LayoutRun& run);
  void layoutWatchFocus(LayoutRun& run);
  void layoutFinish(LayoutRun& run);
  void keepForNext(LayoutRun& run);

  // Restack and pinned windows.
  void restack(const Uuid& target, WindowID front, int64_t seq, bool again);
  void restackFollowUp(const Uuid& target, WindowID front, int64_t seq, bool again,
                       const std::vector<WindowID>& wanted);
  void keepInFront(WindowID wid, const plat::AXElement& element, const plat::AppInfo& app,
                   const Uuid& target);
  void checkInFront(WindowID wid, const plat::AXElement& element, const plat::AppInfo& app,
                    const Uuid& target, double after);
  bool raiseIfBehind(WindowID wid, const plat::AXElement& element, const plat::AppInfo& app,
                     const Uuid& target, double at);
  std::vector<PinnedWindow> pinnedWindowsInFront(const std::vector<AppPlan>& plans);
  void keepPinnedOnTop(const std::vector<PinnedWindow>& pinned, const Uuid& target);
  void raisePinned(const std::vector<PinnedWindow>& pinned);
  bool workspaceWindowAbovePinned(const Uuid& target);
  bool isFrontmost(WindowID wid, const Uuid& in,
                   const std::vector<plat::WinDesc>* onScreen = nullptr);

  // Focus hand-back.
  void keepFocusCheck(const plat::AppInfo& app, const Uuid& target);

  // Late answers of slow applications.
  void slowListAnswered(Pid pid, double took, const std::vector<WindowEntry>& windows,
                        const Uuid& claimInto, const Uuid& target);
  void lateWindowList(Pid pid, const std::vector<WindowEntry>& windows, const Uuid& claimInto,
                      const Uuid& target);
  void lateMove(const AppPlan& plan, const Uuid& target, std::optional<WindowEntry> front,
                bool forced);

  // Apps hidden by the user.
  void hideAsUser(const plat::AppInfo& app);
  void hideLikeCmdH(const plat::AppInfo& app, std::function<void()> hide);
  void putBackPinnedWindows(const plat::AppInfo& app);

  // New windows here.
  std::vector<WindowEntry> windowsElsewhere(const plat::AppInfo& app);
  std::optional<plat::AXElement> newWindowMenuItem(const plat::AppInfo& app);
  // A new window that came up out of reach (over a parked window) moved where it can be seen.
  Rect placeOffScreen(const plat::AXElement& element, const plat::AppInfo& app, const Rect& frame);
  void pressNewWindow(const plat::AppInfo& app, const std::string& bundleID, const Uuid& workspace,
                      const std::function<void()>& otherwise);

  // Safari profiles.
  struct ProfileItem {
    std::string name;
    plat::AXElement item;
  };
  static std::vector<ProfileItem> safariProfileItems(const plat::AppInfo& app);
  static std::optional<std::string> safariProfile(const plat::AXElement& window,
                                                  const std::vector<std::string>& names);
  std::optional<std::string> rememberSafariProfile(const plat::AppInfo& app, const Uuid& workspace,
                                                   const std::vector<ProfileItem>& items);

  // ---- State ----
  ParkRegistry parks_;
  HideLedger ledger_;
  HiddenHereSets hiddenHere_;
  UserHides userHides_;
  RecheckLadder checks_;
  std::map<Pid, SlowPlan> slowPlans_;
  std::map<WindowID, plat::AXElement> movedToCheck_;  // parked windows reported moved
  // Windows whose park waits on their application's queue: still where they were, so where they
  // are says nothing until the park answers. Sorted by window, with the parks under way of each:
  // a switch sends hundreds at once, and a flat list holds them without a node each; they are
  // merged in and taken out a whole layout at a time.
  struct UnderWay {
    WindowID wid = 0;
    int parks = 0;
  };
  std::vector<UnderWay> parksUnderWay_, underWaySpare_;
  bool parkUnderWay(WindowID wid) const;
  // Windows a layout just brought back, watched for a little while: a window manager that acts
  // late can still put one back where it was parked.
  struct ShownLately {
    plat::AXElement element;
    Rect frame;
    double at = 0;  // media seconds
  };
  FlatNumberMap<ShownLately> shownLately_;
  void noteShownLately(WindowID wid, const plat::AXElement& element, const Rect& frame);
  // Forgets the windows brought back longer ago than the watch lasts.
  void pruneShownLately();
  std::map<Pid, std::shared_ptr<plat::Queue>> axQueues_;
  std::set<Pid> slowApps_;
  int64_t switchSeq_ = 0;
  // The running applications and the plans of the last layout, kept for the next to write over:
  // every switch lists the same applications, with the same texts.
  struct LayoutSpare {
    std::vector<plat::AppInfo> running;
    std::vector<AppPlan> plans;
    std::vector<const plat::AppInfo*> apps;
    std::vector<LayoutCore::RunningApp> facts;
    LayoutCore::Input input;
    std::vector<uint64_t> keys, scratch;
  };
  LayoutSpare layoutSpare_;
  // The room batch() builds in, written over by every batch.
  struct BatchSpare {
    BatchCore::Input in;
    std::vector<uint64_t> keys, scratch;
  };
  BatchSpare batchSpare_;
  std::map<std::string, bool> newWindowSupport_;  // bundle identifier → offers New Window
  std::set<WindowID> pinnedOnTop_;
  int64_t pinnedOnTopSwitch_ = 0;
  const std::shared_ptr<plat::Queue> restackQueue_;
  std::optional<Focused> lastFocused_;
  bool reparkAll_ = false;
  // Set by the restore at quit and never cleared: from then on nothing parks or hides again.
  bool restoring_ = false;
  // Closed with `restoring`, for the jobs already on the queues. Shared with them.
  const std::shared_ptr<MoveGate> moveGate_ = std::make_shared<MoveGate>();

  Lifetime alive_;
};

}  // namespace vemble
