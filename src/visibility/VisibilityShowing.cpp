// Windows that move outside a switch: one application laid out again, a parked window its
// application pulled back, the quick park of a few windows, the unpark of one, and which
// processes show a real window on the screen now.

#include <cmath>
#include <string>
#include <vector>

#include "platform/Accessibility.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/RunLoop.h"
#include "platform/WindowServer.h"
#include "store/Engine.h"
#include "tracking/WindowTracker.h"
#include "visibility/VisibilityLog.h"
#include "visibility/WindowVisibility.h"
#include "visibility/core/BatchCore.h"
#include "visibility/core/ParkGeometry.h"
#include "windows/WindowHelpers.h"
#include "workspaces/PauseCalls.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

using visibility::kLog;
using visibility::rectText;

namespace {

// Allows one point of difference: 100 against 101 counts as equal, 100 against 101.5 does not.
bool offBy(double a, double b) {
  return std::fabs(a - b) > 1;
}

// How long after a layout showed a window it is watched for being put back where it was parked.
constexpr double kShownWatch = 2.0;

}  // namespace

// Plans the application's windows for the active workspace, shows and hides them by that plan,
// then writes the records. Pinned applications are left alone, and a true answer from
// resumeIfPresent ends the refresh.
void WindowVisibility::refresh(const plat::AppInfo& app) {
  if (!Engine::running() || restoring_) return;
  WorkspaceManager& wm = WorkspaceManager::shared();
  const std::optional<Uuid> active = wm.activeWorkspaceID();
  if (!active) return;
  if (app.bundleID && isPinned(*app.bundleID)) return;
  if (PauseCalls::resumeIfPresent(app, *active, "refresh: it has a window here")) return;

  if (slowApps_.contains(app.pid)) {
    const Pid pid = app.pid;
    // The window list of a slow application is read on that application's own queue, so waiting
    // for its answer does not block the main loop. This part uses nothing but the pid; members are
    // touched again after the hop back to the main loop.
    axQueue(pid)->async([pid, active, alive = weak()] {
      SplitWindows split = splitWindowList(pid);
      plat::mainLoop().post(
          [pid, active, alive, split = std::move(split)] {
            // Everything tested before the hop may have changed while the list was being read, so
            // it is all tested again. With another workspace active by now, the plan would show
            // and hide the wrong windows.
            auto a = alive.lock();
            if (!a || !*a || !Engine::running()) return;
            WindowVisibility& self = WindowVisibility::shared();
            if (self.restoring_ || WorkspaceManager::shared().activeWorkspaceID() != active) return;
            auto now = plat::apps().byPid(pid);
            if (!now || now->terminated || PauseCalls::isFrozen(pid)) return;
            // The list just read is handed to the plan, where the direct path below passes none.
            auto p = self.plan(*now, *active, Listed{split.trackable, split.extras}, false);
            if (!p) return;
            self.show(*p, *active);
            self.hide(*p, *active);
            self.persist();
          },
          "refresh slow app");
    });
    return;
  }
  auto p = plan(app, *active, std::nullopt, false);
  if (!p) return;
  show(*p, *active);
  hide(*p, *active);
  persist();
}

// Collects moves of windows that are parked or were shown a moment ago; others are ignored. The
// first move of a burst schedules the check, and later ones just add to the map, where a repeated
// window keeps its latest element.
void WindowVisibility::windowMoved(WindowID wid, const plat::AXElement& element) {
  if (!Engine::running() || restoring_) return;
  if (WorkspaceManager::shared().isSwitching()) return;
  // Pruned before the lookup, so that an expired watch does not let the move through.
  pruneShownLately();
  if (!parks_.contains(wid) && !shownLately_.find(wid)) return;
  // Moves come in bursts (a switch moves many windows at once): their frames are read together.
  const bool first = movedToCheck_.empty();
  movedToCheck_[wid] = element;
  if (first)
    later(
        0, [this] { checkMovedWindows(); }, "windowMoved");
}

void WindowVisibility::pruneShownLately() {
  const double now = plat::clock().media();
  // Times come from the media clock, in seconds. A window shown at 10.0 is still watched at 12.0
  // and dropped at 12.1.
  shownLately_.eraseIf([now](int64_t, const ShownLately& s) { return now - s.at > kShownWatch; });
}

void WindowVisibility::checkMovedWindows() {
  std::map<WindowID, plat::AXElement> moved;
  // Emptied before any early return. windowMoved schedules a check when it finds the map empty, so
  // entries left behind here would stop later moves from being checked.
  std::swap(moved, movedToCheck_);
  if (!Engine::running() || restoring_ || WorkspaceManager::shared().isSwitching()) return;
  std::vector<WindowID> ids;
  std::vector<plat::AXElement> elements;
  for (const auto& [wid, element] : moved) {
    // Tested again, because a record or a watch can end between the move and this check.
    if (!parks_.contains(wid) && !shownLately_.find(wid)) continue;
    // Not moved yet: its record stays for the park to land, and the park's own answer settles it.
    if (parkUnderWay(wid)) continue;
    ids.push_back(wid);
    elements.push_back(element);
  }
  if (ids.empty()) return;
  const std::vector<std::optional<Rect>> frames = plat::accessibility().frameEach(elements);
  // Frames are matched to windows by position in the list. The second bound covers an answer
  // shorter than the request.
  for (size_t i = 0; i < ids.size() && i < frames.size(); ++i) {
    const WindowID wid = ids[i];
    const std::optional<Rect>& frame = frames[i];
    const ParkedWindow* record = parks_.find(wid);
    // No record means the window was let in as lately shown, so the question is the opposite one:
    // has it gone back to the park corner?
    if (!record) {
      if (frame) showAgainIfParked(wid, elements[i], *frame);
      continue;
    }
    // An unreadable frame, one still in the park zone or one barely on a display is no evidence
    // that the window came back.
    if (!frame || isInParkZone(*frame) || !isMeaningfullyVisible(*frame)) continue;
    // The window is on the screen and should be, so the record is given up. Keeping it would get
    // the window parked again on its next move.
    if (belongsOnScreen(wid, *record)) {
      parks_.erase(wid);
      parks_.forgetReparks(wid);
      persist();
      continue;
    }
    auto times = BatchCore::admitRepark(parks_.reparks(wid), plat::clock().media());
    if (!times) continue;  // it keeps coming back: leave it where its application puts it
    parks_.setReparks(wid, std::move(*times));
    WindowTracker::shared().scheduleActivationCheck();
    plat::logf(kLog, plat::Level::Info,
               "re-parking window %{public}u (%{public}@), the app moved it on-screen", wid,
               record->bundleID);
    // The point comes from the saved frame, not from where the application just put the window.
    // The record is left unchanged, so a later unpark still restores the old place.
    Point point = ParkGeometry::parkPoint(record->frame, record->bundleID, displayBounds());
    plat::accessibility().set(elements[i], plat::ax::kPosition, point);
  }
}

// Returns a lately shown window from the park corner to the frame it was shown at, provided its
// application is not hidden and the window belongs to what is on the screen now. It draws on the
// same list of times as the re-parking above, so moves in both directions count towards one limit.
void WindowVisibility::showAgainIfParked(WindowID wid, const plat::AXElement& element,
                                         const Rect& frame) {
  const ShownLately* shown = shownLately_.find(wid);
  if (!shown) return;
  const Rect shownAt = shown->frame;
  if (!isInParkZone(frame) || isMeaningfullyVisible(frame)) return;
  WorkspaceManager& wm = WorkspaceManager::shared();
  const std::optional<Uuid> active = wm.activeWorkspaceID();
  auto app = plat::accessibility().pid(element);
  auto live = app.ok() ? plat::apps().byPid(app.value) : std::nullopt;
  if (!active || !live || !live->bundleID || live->hidden) return;
  const bool here = wm.perDisplay() ? wm.isShown(wid) : wm.owner(wid) == active;
  if (!here || isHiddenHere(*live->bundleID, *active)) return;
  auto times = BatchCore::admitRepark(parks_.reparks(wid), plat::clock().media());
  if (!times) return;  // something keeps parking it: leave it
  parks_.setReparks(wid, std::move(*times));
  Rect to = shownAt;
  // The displays may have changed since the window was shown. A frame that can no longer be
  // reached is centred in the main display's visible area.
  if (!ParkGeometry::isReachable(to, displayBounds()))
    to = ParkGeometry::centredFrame(to, mainVisibleFrameQuartz());
  plat::logf(kLog, plat::Level::Default,
             "switch: window %{public}u (%{public}@) went back to the park corner, showing it "
             "again at %{public}@",
             wid, *live->bundleID, rectText(to));
  plat::accessibility().set(element, plat::ax::kPosition, to.origin());
}

// Decides whether a window that has a park record should be on the screen now. An extra window is
// not judged by its own owner: it follows its application, and one known window that qualifies is
// enough.
bool WindowVisibility::belongsOnScreen(WindowID wid, const ParkedWindow& record) {
  WorkspaceManager& wm = WorkspaceManager::shared();
  const std::optional<Uuid> active = wm.activeWorkspaceID();
  if (!active) return false;
  // The field is optional, and an unset value counts as not extra.
  const bool extra = record.extra == true;
  if (wm.perDisplay()) {
    if (extra) {
      for (const WindowEntry& w : WindowTracker::shared().knownWindows(record.pid)) {
        if (!wm.isShown(w.id)) continue;
        // With workspaces per display, the hide is looked up in the workspace that owns the
        // window, which need not be the active one. A window without an owner is judged by the
        // active workspace.
        Uuid in = wm.owner(w.id).value_or(*active);
        if (!isHiddenHere(record.bundleID, in)) return true;
      }
      return false;
    }
    if (!wm.isShown(wid)) return false;
    return !isHiddenHere(record.bundleID, wm.owner(wid).value_or(*active));
  }
  if (isHiddenHere(record.bundleID, *active)) return false;
  if (extra) {
    for (const WindowEntry& w : WindowTracker::shared().knownWindows(record.pid))
      if (wm.owner(w.id) == active) return true;
    return false;
  }
  return wm.owner(wid) == active;
}

// Works in two passes: every window is recorded and the records are written out before the first
// one moves. An interruption halfway therefore leaves no moved window without a written frame to
// return to.
void WindowVisibility::parkQuickly(const std::vector<WindowEntry>& windows,
                                   const plat::AppInfo& app, const std::string& bundleID) {
  if (restoring_) return;
  const Rect visible = mainVisibleFrameQuartz();
  for (const WindowEntry& w : windows) {
    // An existing record is kept, since recording again could replace the real frame with the
    // parked one.
    if (parks_.contains(w.id)) continue;
    std::optional<WindowState> state = readState(w.element);
    // Minimized and full-screen windows, and those whose state or frame cannot be read, get no
    // record and so are not moved.
    if (!state || state->minimized || state->fullScreen || !state->frame) continue;
    // A window already in the corner without a record has lost its real place, so a centred frame
    // is saved for its return.
    Rect restore = isInParkZone(*state->frame) ? ParkGeometry::centredFrame(*state->frame, visible)
                                               : *state->frame;
    parks_.record(ParkedWindow{w.id, app.pid, bundleID, state->title, restore, std::nullopt});
  }
  const std::vector<Rect> displays = displayBounds();
  std::vector<std::pair<const WindowEntry*, Point>> moves;
  // Looks up records rather than states, so windows recorded before this call are sent to the
  // corner again as well.
  for (const WindowEntry& w : windows)
    if (const ParkedWindow* r = parks_.find(w.id))
      moves.emplace_back(&w, ParkGeometry::parkPoint(r->frame, bundleID, displays));
  persist();
  for (const auto& [w, point] : moves)
    plat::accessibility().set(w->element, plat::ax::kPosition, point);
}

// Returns false when a recorded window could not be confirmed to have left the corner. On success
// the record is dropped in memory but not written, so callers have to persist afterwards.
bool WindowVisibility::unpark(WindowID wid, const plat::AXElement& element) {
  plat::Accessibility& ax = plat::accessibility();
  const ParkedWindow* record = parks_.find(wid);
  // Without a record the old place is unknown: a window found in the corner is centred, any other
  // stays where it is. Both answer true.
  if (!record) {
    if (auto frame = axFrame(element); frame && isInParkZone(*frame)) {
      Rect to = ParkGeometry::centredFrame(*frame, mainVisibleFrameQuartz());
      ax.set(element, plat::ax::kPosition, to.origin());
      plat::logf(kLog, plat::Level::Default,
                 "rescued unrecorded parked window %{public}u to %{public}@", wid, rectText(to));
    }
    return true;
  }
  Rect target = record->frame;
  if (!ParkGeometry::isReachable(target, displayBounds()))
    target = ParkGeometry::centredFrame(target, mainVisibleFrameQuartz());
  ax.set(element, plat::ax::kPosition, target.origin());
  // The size is touched just when it differs by more than a point. The position is then set a
  // second time, so that a shift caused by resizing does not remain.
  if (auto back = axFrame(element);
      back && (offBy(back->width(), target.width()) || offBy(back->height(), target.height()))) {
    ax.set(element, plat::ax::kSize, target.size());
    ax.set(element, plat::ax::kPosition, target.origin());
  }
  // The frame is read back rather than trusting the calls above. If it is unreadable or still in
  // the corner, the record stays and a later unpark can try again.
  std::optional<Rect> got = axFrame(element);
  if (!got || isInParkZone(*got)) {
    plat::logf(kLog, plat::Level::Error,
               "unpark: window %{public}u (%{public}@) is still parked; keeping its record", wid,
               record->bundleID);
    return false;
  }
  // Landing elsewhere on the screen is logged but still counts as unparked, since an application
  // may adjust its own windows.
  if (offBy(got->x, target.x) || offBy(got->y, target.y))
    plat::logf(kLog, plat::Level::Info,
               "unpark: window %{public}u wanted %{public}@, got %{public}@", wid, rectText(target),
               rectText(*got));
  parks_.erase(wid);
  parks_.forgetReparks(wid);
  return true;
}

// Asks the window server instead of the applications, so one that does not respond cannot hold
// this up. A failed listing gives an empty set, the same answer as no windows at all.
std::set<Pid> WindowVisibility::appsShowingWindows() const {
  std::set<Pid> out;
  plat::WindowServer& ws = plat::windowServer();
  auto list = ws.list(plat::kListOnScreenOnly | plat::kListExcludeDesktop);
  if (!list) return out;
  const int64_t status = ws.levelForKey(plat::LevelKey::Status);
  const std::vector<Rect> displays = displayBounds();
  for (const plat::WinDesc& d : *list) {
    // Keeps layers from 0 up to just below the status level, which leaves out desktop layers and
    // menu bar items. An entry without an owner or layer cannot be judged and is skipped.
    if (!d.owner || !d.layer || *d.layer < 0 || *d.layer >= status) continue;
    // A window with no alpha reported counts as opaque; one with alpha 0 is not seen and is
    // skipped.
    if (d.alpha && !(*d.alpha > 0)) continue;
    if (!d.bounds) continue;
    if (ParkGeometry::isMeaningfullyVisible(*d.bounds, displays) &&
        !ParkGeometry::isInParkZone(*d.bounds, displays))
      out.insert(*d.owner);
  }
  return out;
}

}  // namespace vemble
