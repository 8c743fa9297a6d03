// Hiding applications: the decision table of a hide, the park in place that records a window before
// it moves, the hide of a whole application with its record first, and the checks that a hide or
// an unhide really happened.

#include <string>
#include <vector>

#include "base/Assert.h"
#include "platform/Accessibility.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "store/Engine.h"
#include "tracking/WindowTracker.h"
#include "visibility/VisibilityLog.h"
#include "visibility/WindowVisibility.h"
#include "visibility/core/ParkGeometry.h"
#include "windows/WindowHelpers.h"
#include "workspaces/PauseCalls.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

using visibility::kLog;
using visibility::rectText;

namespace {

// Seconds between asking for a hide or unhide and checking it, and also between repeated unhide
// tries.
constexpr double kCheckDelay = 0.3;
constexpr int kUnhideTries = 11;

// Every window reads minimised; the first read that fails or says no ends the test.
bool everyWindowMinimized(const std::vector<WindowEntry>& windows) {
  // An empty list gives true, so callers must rule that case out, as `hide` does.
  for (const WindowEntry& w : windows)
    if (!axBool(w.element, plat::ax::kMinimized)) return false;
  return true;
}

}  // namespace

// Takes one of three ways. An application whose windows can't be read is hidden whole, one with
// some windows shown here has only its others parked, and one with none shown has them all parked.
// Pinned applications are left alone.
void WindowVisibility::hide(const AppPlan& plan, const Uuid& target) {
  if (isPinned(plan.bundleID)) return;
  const Pid pid = plan.app.pid;
  if (plan.axBlind) {
    // Without a window list, ownership goes by bundle ID; an application that no workspace owns
    // stays as it is.
    if (WorkspaceManager::shared().owner(plan.bundleID) && !axBlindShows(plan.bundleID, target))
      hideApp(plan.app);
    return;
  }
  if (plan.windows.empty()) return;

  std::vector<WindowEntry> shown = windowsShown(plan, target);
  if (!shown.empty()) {
    std::set<WindowID> here;
    for (const WindowEntry& w : shown) here.insert(w.id);
    bool others = false;
    for (const WindowEntry& w : plan.windows) {
      if (here.contains(w.id)) continue;
      others = true;
      parkInPlace(w, plan.app, plan.bundleID, true);
    }
    // The extras stay out as long as one shown window is open, and go only when all of those are
    // minimised.
    if (everyWindowMinimized(shown)) parkExtras(plan);
    if (others) {
      plat::Accessibility& ax = plat::accessibility();
      // A main window that was just parked is remembered; in any other case the old note is
      // dropped. With windows 11 and 12 and only 12 shown here, a main window of 11 is noted,
      // while 12 or a failed read clears the note.
      auto v = ax.copy(ax.application(pid), plat::ax::kMainWindow);
      std::optional<WindowID> main;
      if (const plat::AXElement* e = v.ok() ? std::get_if<plat::AXElement>(&v.value) : nullptr)
        main = axWindowNumber(*e);
      if (main && !here.contains(*main))
        parks_.setMain(pid, *main);
      else
        parks_.forgetMain(pid);
    }
    return;
  }

  auto live = plat::apps().byPid(pid);
  if (live && live->hidden && !ledger_.isUnhiding(pid)) return;  // the user's hide, or ours
  // Asked before the ledger forgets the application, because the answer decides whether the
  // shortcut below may be taken.
  const bool wasOurs = isOurs(pid);
  ledger_.forget(pid);
  // Where a window of an application that was hidden or coming back lies is not trusted.
  for (const WindowEntry& w : plan.windows) parkInPlace(w, plan.app, plan.bundleID, !wasOurs);
  parkExtras(plan);
}

// Records where the window belongs, saves that, and only then moves it off screen. `shortcut` lets
// a recorded window that already reads as parked be skipped; without it the position is written
// again whatever the frame says.
void WindowVisibility::parkInPlace(const WindowEntry& window, const plat::AppInfo& app,
                                   const std::string& bundleID, bool shortcut) {
  if (!Engine::running() || restoring_) return;
  if (axBool(window.element, plat::ax::kMinimized) || axBool(window.element, plat::ax::kFullScreen))
    return;
  std::optional<Rect> frame = axFrame(window.element);
  const ParkedWindow* record = parks_.find(window.id);
  // An existing record is never overwritten here, so the place a window was parked at can't
  // replace the frame it must return to. With a record, the move goes ahead even if the frame
  // can't be read.
  if (record) {
    if (shortcut && frame && isInParkZone(*frame)) return;
  } else {
    // Without a record or a readable frame there would be no way back, so the window stays where
    // it is.
    if (!frame) return;
    // A window already off screen without a record has lost its real place. It gets a frame
    // centred on the main display instead, as restoring it to the park zone would leave it out of
    // sight.
    Rect restore = isInParkZone(*frame)
                       ? ParkGeometry::centredFrame(*frame, mainVisibleFrameQuartz())
                       : *frame;
    parks_.record(ParkedWindow{window.id, app.pid, bundleID,
                               axString(window.element, plat::ax::kTitle).value_or(""), restore,
                               std::nullopt});
    persist();
    record = parks_.find(window.id);
  }
  // Written ahead: a window leaves the screen only with its way back recorded.
  VEMBLE_ASSERT(record && record->windowID == window.id);
  Point point = ParkGeometry::parkPoint(record->frame, bundleID, displayBounds());
  plat::accessibility().set(window.element, plat::ax::kPosition, point);
  // Read back only to log a window that refused to move; its record is kept either way.
  if (auto back = axFrame(window.element); back && !isInParkZone(*back))
    plat::logf(kLog, plat::Level::Error,
               "park: window %{public}u (%{public}@) did not leave the screen, now at %{public}@",
               window.id, bundleID, rectText(*back));
}

// Notes the hide in the ledger and saves it before asking the system, so that a hide of ours can
// still be told from the user's after a crash. A check follows, because the request may have no
// effect.
void WindowVisibility::hideApp(const plat::AppInfo& app) {
  if (!Engine::running() || restoring_) return;
  auto live = plat::apps().byPid(app.pid);
  const bool hidden = live ? live->hidden : app.hidden;
  if (hidden && !isOurs(app.pid)) return;  // the user hid it
  // Already hidden by us and staying so. One that is on its way back still reads as hidden, but it
  // must be hidden again or the pending unhide would show it.
  if (hidden && ledger_.hid(app.pid) && !ledger_.isUnhiding(app.pid)) return;
  // Left in place, this entry would make hideCheck skip the application and unhideCheck ask for it
  // to be shown again.
  ledger_.dropUnhiding(app.pid);
  ledger_.noteHidden(app.pid, app.bundleID.value_or(""));
  persist();
  VEMBLE_ASSERT(ledger_.hid(app.pid));  // written ahead of the hide
  plat::apps().hide(app.pid);
  scheduleHideCheck();
}

void WindowVisibility::scheduleCheck(RecheckLadder::Check which, void (WindowVisibility::*check)(),
                                     std::string_view what) {
  // Refused while a check of this kind is already waiting, so a run of hides shares a single
  // check.
  if (!checks_.schedule(which)) return;
  later(
      kCheckDelay, [this, check] { (this->*check)(); }, what);
}

void WindowVisibility::scheduleHideCheck() {
  scheduleCheck(RecheckLadder::Check::hide, &WindowVisibility::hideCheck, "hideCheck");
}

void WindowVisibility::scheduleUnhideCheck() {
  scheduleCheck(RecheckLadder::Check::unhide, &WindowVisibility::unhideCheck, "unhideCheck");
}

// Looks for applications the ledger holds as hidden that still show, and parks their windows
// instead. Entries for those that ended or did hide are left untouched.
void WindowVisibility::hideCheck() {
  // Marked as run before anything else, so that the check can schedule itself again below.
  checks_.ran(RecheckLadder::Check::hide);
  if (!Engine::running() || restoring_) return;
  WorkspaceManager& wm = WorkspaceManager::shared();
  if (wm.isSwitching()) {
    scheduleHideCheck();
    return;
  }
  if (!wm.activeWorkspaceID()) return;
  WindowTracker& tracker = WindowTracker::shared();
  // Loops over a copy, because entries are dropped from the ledger on the way.
  for (const auto& [pid, bundleID] : std::map<Pid, std::string>(ledger_.hidden())) {
    if (ledger_.isUnhiding(pid)) continue;
    auto app = plat::apps().byPid(pid);
    if (!app || app->terminated || app->hidden) continue;
    ledger_.dropHidden(pid);
    if (isPinned(bundleID)) {
      plat::logf(kLog, plat::Level::Default, "hide: pinned %{public}@ didn't hide", bundleID);
      continue;
    }
    // A frozen application can't answer, so it is given an empty list and nothing of it is parked.
    const bool frozen = PauseCalls::isFrozen(pid);
    std::vector<WindowEntry> windows =
        frozen ? std::vector<WindowEntry>{} : trackableWindowList(pid);
    std::vector<WindowEntry> candidates;
    for (const WindowEntry& w : windows)
      if (!wm.isShown(w.id)) candidates.push_back(w);
    plat::logf(kLog, plat::Level::Default,
               "hide: %{public}@ didn't hide, parking its %{public}d windows instead", bundleID,
               static_cast<int64_t>(candidates.size()));
    for (const WindowEntry& w : candidates) parkInPlace(w, *app, bundleID, true);
    // Read again, as parking may have taken a while. Focus moves away only if the application is
    // still active and every listed window was up for parking: three of three moves it, two of
    // three leaves it with the window still shown.
    auto now = plat::apps().byPid(pid);
    if (now && now->active && !candidates.empty() && !PauseCalls::isFrozen(pid) &&
        windows.size() == candidates.size() && !tracker.hasLaunchIntent() &&
        !tracker.switcherChosenRecently()) {
      focusAway(*now);
      tracker.suppressActivationJumps();
    }
  }
  persist();
}

// Asks again for each application that should be back but still reads as hidden. The entry goes
// once the application shows, has ended or has used up its tries; entries that remain bring the
// check back.
void WindowVisibility::unhideCheck() {
  checks_.ran(RecheckLadder::Check::unhide);
  for (const auto& [pid, bundleID] : std::map<Pid, std::string>(ledger_.unhiding())) {
    auto app = plat::apps().byPid(pid);
    if (app && !app->terminated && app->hidden) {
      int tries = checks_.nextUnhideTry(pid);
      if (tries < kUnhideTries) {
        plat::apps().unhide(pid);
        // Keeps the ledger entry, which is what makes the check schedule itself again at the end.
        continue;
      }
      plat::logf(kLog, plat::Level::Error,
                 "unhide: %{public}@ still hidden after %{public}d tries, giving up", bundleID,
                 static_cast<int64_t>(tries));
    }
    ledger_.dropUnhiding(pid);
    checks_.forgetUnhideTries(pid);
  }
  persist();
  if (!ledger_.nothingUnhiding()) scheduleUnhideCheck();
}

}  // namespace vemble
