// Late answers of slow applications: a window list that reaches the main thread after the switch
// planned without it, and the moves of an application the switch did not wait for. Both apply
// only while their switch is still the current one.

#include <string>
#include <vector>

#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/RunLoop.h"
#include "store/Engine.h"
#include "tracking/WindowTracker.h"
#include "visibility/VisibilityCalls.h"
#include "visibility/VisibilityLog.h"
#include "visibility/WindowVisibility.h"
#include "windows/WindowHelpers.h"
#include "workspaces/PauseCalls.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

using visibility::kLog;

// Lays an application out again when its list arrives after the switch, but only if it holds a
// window the switch didn't plan with. New windows are claimed for `claimInto`, which can be the
// workspace that was left, while showing and hiding go by `target`.
void WindowVisibility::lateWindowList(Pid pid, const std::vector<WindowEntry>& windows,
                                      const Uuid& claimInto, const Uuid& target) {
  std::optional<SlowPlan> entry;
  if (auto it = slowPlans_.find(pid); it != slowPlans_.end()) {
    // A plan noted by an earlier switch says nothing about this one, so it is dropped unused. The
    // entry is erased either way and serves one answer only.
    if (it->second.seq == switchSeq_) entry = it->second;
    slowPlans_.erase(it);
  }
  if (!Engine::running() || restoring_) return;
  WorkspaceManager& wm = WorkspaceManager::shared();
  if (wm.isSwitching() || wm.activeWorkspaceID() != std::optional<Uuid>(target)) return;
  bool reason = false;
  // If the switch planned with tracked windows 21 and 22, the same two coming back change nothing,
  // while an added 23 starts a new layout. A list that only lacks a window doesn't count as a
  // reason.
  for (const WindowEntry& w : windows)
    if (!wm.isWindowTracked(w.id) || (entry && !entry->windows.contains(w.id))) {
      reason = true;
      break;
    }
  if (!reason) return;
  auto app = plat::apps().byPid(pid);
  if (!app || app->terminated || PauseCalls::isFrozen(pid)) return;
  auto p = plan(*app, claimInto, Listed{windows, {}}, false);
  if (!p) return;
  plat::logf(kLog, plat::Level::Default,
             "switch: %{public}@ answered late with windows it wasn't planned with; laying it out",
             p->bundleID);
  if (!isPinned(p->bundleID)) {
    // Applies only when the switch left a workspace and the application is hidden by something
    // other than us. If it has windows here and the user didn't hide it in `target`, the hide is
    // taken over as ours, so it no longer counts as the user's wish.
    if (entry && entry->unhides && app->hidden && !isOurs(pid)) {
      if (!userHides_.hidIn(target, pid)) {
        bool has;
        if (wm.perDisplay())
          has = p->axBlind ? hasWindows(*p, target) : !windowsShown(*p, target).empty();
        else
          has = hasWindows(*p, target) && (p->axBlind || !isHiddenHere(p->bundleID, target));
        if (has) ledger_.noteHidden(pid, p->bundleID);
      }
    }
    // Incoming windows are shown before the others are put away.
    show(*p, target);
    hide(*p, target);
  }
  persist();
}

// Works in four steps: the application's queue reads its windows, the main thread builds and
// records the batch, the queue carries it out, and the main thread settles it. Reads and moves can
// block on a slow application, so neither runs on the main thread, and each return there checks
// again that the work is still wanted.
void WindowVisibility::lateMove(const AppPlan& plan, const Uuid& target,
                                std::optional<WindowEntry> front, bool forced) {
  if (restoring_) return;
  // Taken now and compared later: any newer layout raises the number, and this one's late steps
  // then stop or skip settling.
  const int64_t seq = switchSeq_;
  const Pid pid = plan.app.pid;
  axQueue(pid)->async([plan, target, front, forced, seq, pid, alive = weak()] {
    std::vector<WindowEntry> extras;
    for (const WindowEntry& e : splitWindowList(pid).extras) {
      // Extras that are off screen, or whose description can't be read, are left out of the batch.
      auto desc = windowDescription(e.id);
      if (desc && desc->onScreen == true) extras.push_back(e);
    }
    std::vector<WindowEntry> all = plan.windows;
    all.insert(all.end(), extras.begin(), extras.end());
    BatchCore::States states = readStates(all);
    plat::mainLoop().post(
        [plan, target, front, forced, seq, pid, alive, extras = std::move(extras),
         states = std::move(states)] {
          // Tested before the shared object is touched, as it may be gone by the time this runs.
          auto a = alive.lock();
          if (!a || !*a || !Engine::running()) return;
          WindowVisibility& self = WindowVisibility::shared();
          if (self.restoring_ || self.switchSeq_ != seq) return;
          auto app = plat::apps().byPid(pid);
          if (!app || app->terminated) return;
          if (WorkspaceManager::shared().activeWorkspaceID() != std::optional<Uuid>(target)) return;
          AppPlan withExtras{plan.app, plan.bundleID, plan.windows, extras, false};
          MoveBatch b = self.batch(withExtras, target, states, forced || self.isOurs(pid));
          const bool moves = !b.show.empty() || !b.park.empty();
          // With moves to make, the unhide travels in the batch and is carried out with them.
          // Without any, there is nothing to combine it with, so it is asked for at once.
          if (self.noteUnhide(plan.app)) {
            if (moves)
              b.unhide = plan.app;
            else
              plat::apps().unhide(pid);
          }
          if (front) {
            // The focus window is brought to the front only if its state was read and it isn't
            // minimised, and raised only if it isn't frontmost already.
            const WindowState* s = BatchCore::stateOf(states, front->id);
            if (s && !s->minimized) {
              b.front = front->element;
              b.raise = !self.isFrontmost(front->id, target);
            }
          }
          // Saved before the moves are queued, so that a crash halfway still finds the way back
          // for each parked window.
          self.persist();
          std::vector<std::pair<WindowID, Rect>> shows;
          std::vector<WindowID> parks;
          for (const MoveBatch::Show& s : b.show) shows.emplace_back(s.id, s.frame);
          for (const MoveBatch::Park& k : b.park) parks.push_back(k.id);
          VisibilityCalls::coverWillShow(shows, parks, true);
          self.noteParksSent(b);
          self.axQueue(pid)->async([b, covers = VisibilityCalls::coverSink(), target, seq, alive,
                                    bundleID = plan.bundleID] {
            MoveResult result = perform(b, covers);
            plat::mainLoop().post(
                [b, result, target, seq, alive, bundleID] {
                  auto live = alive.lock();
                  if (!live || !*live) return;
                  WindowVisibility& me = WindowVisibility::shared();
                  // Comes before the restore test, so that parks noted as sent are also noted as
                  // answered when a restore has begun meanwhile.
                  me.noteParksAnswered(b);
                  if (me.restoring_) return;  // its moves were held back
                  // Settled only while its switch is current: a newer one may have parked these
                  // windows again under the same records.
                  if (me.switchSeq_ == seq) me.settle(b, &result);
                  VisibilityCalls::coverRefreshNow();
                  me.persist();
                  plat::logf(kLog, plat::Level::Info, "switch: %{public}@ caught up", bundleID);
                  // Parking alone brings nothing up over the other windows, so the stack needs no
                  // repair.
                  if (b.show.empty()) return;
                  WorkspaceManager& wm = WorkspaceManager::shared();
                  // Windows that arrive late can land above the one in use. The most recently used
                  // window owned by `target` is therefore put back on top, and the loop ends with
                  // the first match.
                  for (WindowID w : WindowTracker::shared().windowMRU())
                    if (wm.owner(w) == std::optional<Uuid>(target)) {
                      me.restack(target, w, seq, true);
                      break;
                    }
                },
                "late move settled");
          });
        },
        "late move");
  });
}

}  // namespace vemble
