// The layout of a switch: every managed application is listed and planned within fixed budgets,
// the windows that may move are read in parallel, focus is chosen, one move batch per application
// is recorded ahead and carried out on its queue, then focus is handed back, the user's hides are
// redone and what has nothing here is hidden. Applications that miss a budget follow late.
//
// What may move and which hides count is decided by visibility/core/LayoutCore from facts read
// first; the phases below read, record, move and hand focus back in that order.

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/Assert.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/RunLoop.h"
#include "platform/Sync.h"
#include "platform/WindowServer.h"
#include "store/Engine.h"
#include "tracking/MenuBarApps.h"
#include "tracking/WindowTracker.h"
#include "visibility/VisibilityCalls.h"
#include "visibility/VisibilityFanOut.h"
#include "visibility/VisibilityLog.h"
#include "visibility/WindowVisibility.h"
#include "visibility/core/LayoutCore.h"
#include "visibility/core/ParkGeometry.h"
#include "visibility/core/WindowOrder.h"
#include "windows/WindowHelpers.h"
#include "workspaces/PauseCalls.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

using visibility::kLog;

namespace {

constexpr double kListBudget = 0.08;
constexpr double kReadBudget = 0.5;
constexpr double kMoveBudget = 0.5;

std::string layoutJoined(const std::vector<WindowID>& ids, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) out += sep;
    out += std::to_string(ids[i]);
  }
  return out;
}

bool hiddenNow(Pid pid) {
  auto live = plat::apps().flagsByPid(pid);
  return live && live->hidden;
}

}  // namespace

void WindowVisibility::settleLate(int64_t seq, const MoveBatch& batch, const MoveResult& result) {
  noteParksAnswered(batch);
  // The restore at quit owns the records now; a job it held back moved nothing.
  if (restoring_) return;
  // A newer layout may have parked these windows again under the same records: reading this old
  // answer back would drop records that the newer moves still need.
  if (seq == switchSeq_) settle(batch, &result);
  std::vector<WindowID> ids;
  for (const MoveBatch::Park& p : batch.park) ids.push_back(p.id);
  VisibilityCalls::coverParked(ids);
  persist();
}

void WindowVisibility::slowListAnswered(Pid pid, double took,
                                        const std::vector<WindowEntry>& windows,
                                        const Uuid& claimInto, const Uuid& target) {
  if (took < kListBudget) slowApps_.erase(pid);
  lateWindowList(pid, windows, claimInto, target);
}

// Everything one layout carries from phase to phase.
struct WindowVisibility::LayoutRun {
  Uuid target;
  std::optional<Uuid> claimUntrackedInto;
  bool focus = false;
  bool launching = false;
  int64_t seq = 0;
  double t0 = 0, t1 = 0, t2 = 0, t3 = 0;
  // Within the moves: the record written ahead, the last show answered, the first park sent
  // (after the landing wait and pause) and the last park answered.
  double recorded = 0, shown = 0, parksSent = 0, parked = 0;
  bool perDisplay = false;
  Uuid claim;
  std::optional<Uuid> left;                // the workspace left, when the switch leaves one
  std::vector<plat::AppInfo> running;      // as listed, the last layout's written over
  std::vector<const plat::AppInfo*> apps;  // the managed ones among them
  std::set<Pid> slow;                      // applications the switch does not wait for
  std::map<Pid, Listed> lists;
  std::vector<AppPlan> plans;
  std::vector<AppPlan> sparePlans;  // the last layout's that this one has no use for
  std::vector<LayoutCore::RunningApp> facts;
  LayoutCore::Input input;
  std::vector<uint64_t> keys, scratch;  // room for sorting by window
  // The on-screen windows, front to back, listed once for the phases before the moves; dropped
  // as soon as something on the screen changes, so a later phase reads the list again.
  std::optional<std::vector<plat::WinDesc>> onScreen;
  std::vector<PinnedWindow> pinned;
  std::set<Pid> userHidTarget;  // the user's hides of the target; only when leaving one
  std::vector<plat::AppInfo> rehide;
  std::vector<const AppPlan*> other;
  std::set<Pid> forced;
  bool repark = false;
  // The plans of the applications that move now and late: a plan whose windows all move is
  // used as it is, one cut down to the windows that move is written into `cut`.
  std::vector<const AppPlan*> now, late;
  std::vector<AppPlan> cut;
  std::set<WindowID> slowShown;
  std::vector<size_t> focusCandidates;  // indices into plans
  std::map<Pid, BatchCore::States> states;
  MinimizedTest minimized;
  std::optional<FocusChoice> choice, lateFocus;
  std::map<Pid, MoveBatch> batches;
  std::vector<Pid> batchOrder;
  bool activatedEarly = false;

  const AppPlan* planOf(Pid pid) const {
    for (const AppPlan& p : plans)
      if (p.app.pid == pid) return &p;
    return nullptr;
  }
  // The plan with the windows that may move, in plan order: the plan itself when they are all of
  // its windows, else a copy cut down to them in `cut`, which has room for it.
  const AppPlan* movesOf(const LayoutCore::Moves& m) {
    const AppPlan& p = plans[m.app];
    if (m.windows.size() == p.windows.size() && m.extras.size() == p.extras.size() && !p.axBlind)
      return &p;
    AppPlan& out = cut.emplace_back();
    out.app = p.app;
    out.bundleID = p.bundleID;
    keepOnly(p.windows, m.windows, out.windows);
    keepOnly(p.extras, m.extras, out.extras);
    return &out;
  }
  // The entries whose windows are among `ids`, in the entries' order. The decision picks `ids`
  // from the entries: as many as there are entries is all of them, which a showing application's
  // always are.
  static void keepOnly(const std::vector<WindowEntry>& entries, const std::vector<WindowID>& ids,
                       std::vector<WindowEntry>& out) {
    if (ids.empty()) return;
    if (ids.size() == entries.size()) {
      out = entries;
      return;
    }
    // A sorted copy rather than a set: one allocation, not one per window.
    std::vector<WindowID> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    out.reserve(sorted.size());
    for (const WindowEntry& e : entries)
      if (std::binary_search(sorted.begin(), sorted.end(), e.id)) out.push_back(e);
  }
};

void WindowVisibility::applyLayout(const Uuid& target,
                                   const std::optional<Uuid>& claimUntrackedInto, bool focus,
                                   bool launching) {
  if (!Engine::running() || restoring_) return;
  LayoutRun run;
  run.target = target;
  run.claimUntrackedInto = claimUntrackedInto;
  run.focus = focus;
  run.launching = launching;
  run.running = std::move(layoutSpare_.running);
  run.plans = std::move(layoutSpare_.plans);
  run.apps = std::move(layoutSpare_.apps);
  run.apps.clear();
  run.facts = std::move(layoutSpare_.facts);
  run.facts.clear();
  run.input = std::move(layoutSpare_.input);
  run.keys = std::move(layoutSpare_.keys);
  run.scratch = std::move(layoutSpare_.scratch);
  layoutBegin(run);
  // After the beginning, which may pin a menu-bar application that turned regular.
  const PinnedForLayout pinned;
  layoutLists(run);
  layoutPlans(run);
  layoutLeave(run);
  layoutDecide(run);
  layoutReadStates(run);
  for (const AppPlan* p : run.other)
    if (show(*p, target)) run.onScreen.reset();
  layoutChooseFocus(run);
  layoutBatches(run);
  layoutFocusBatch(run);
  layoutRecordAhead(run);
  layoutMoves(run);
  layoutLateMoves(run);
  layoutHandFocusBack(run);
  layoutRedoUserHides(run);
  for (const AppPlan* p : run.other) hide(*p, target);
  layoutWatchFocus(run);
  layoutFinish(run);
  keepForNext(run);
}

// What the next layout writes over. The windows go now: a window element kept alive past its
// layout would outlive the window for nothing.
void WindowVisibility::keepForNext(LayoutRun& run) {
  layoutSpare_.apps = std::move(run.apps);
  layoutSpare_.facts = std::move(run.facts);
  layoutSpare_.input = std::move(run.input);
  layoutSpare_.keys = std::move(run.keys);
  layoutSpare_.scratch = std::move(run.scratch);
  layoutSpare_.running = std::move(run.running);
  for (AppPlan& p : run.plans) {
    p.windows.clear();
    p.extras.clear();
  }
  run.plans.insert(run.plans.end(), std::make_move_iterator(run.sparePlans.begin()),
                   std::make_move_iterator(run.sparePlans.end()));
  layoutSpare_.plans = std::move(run.plans);
}

// Resumes the target's paused applications and takes the managed ones.
void WindowVisibility::layoutBegin(LayoutRun& run) {
  run.t0 = plat::clock().media();
  run.seq = ++switchSeq_;
  WorkspaceManager& wm = WorkspaceManager::shared();
  run.perDisplay = wm.perDisplay();
  if (run.perDisplay) wm.clearFrameCache();
  PauseCalls::resumeApps(run.target, "its workspace is being shown");
  std::vector<plat::AppInfo>& running = run.running;
  plat::apps().runningInto(running);
  MenuBarApps::shared().noteMenuBarApps(running);
  std::vector<LayoutCore::RunningApp>& facts = run.facts;
  facts.reserve(running.size());
  for (const plat::AppInfo& a : running)
    facts.push_back(
        {a.pid, a.bundleID, a.policy == plat::Policy::Regular, a.terminated,
         a.policy == plat::Policy::Regular && !a.terminated && PauseCalls::isFrozen(a.pid)});
  std::vector<Pid> kept = LayoutCore::managed(facts, WorkspaceManager::ignoredBundleIDs());
  run.apps.reserve(kept.size());
  for (const plat::AppInfo& a : running)
    if (std::find(kept.begin(), kept.end(), a.pid) != kept.end()) run.apps.push_back(&a);
  run.claim = run.claimUntrackedInto.value_or(run.target);
  if (!run.launching && run.claimUntrackedInto && *run.claimUntrackedInto != run.target)
    run.left = run.claimUntrackedInto;
}

// Window lists. An application already known to be slow is not waited for: its list is read in
// the background and it counts as answering again once that read is quick.
void WindowVisibility::layoutLists(LayoutRun& run) {
  plat::Clock& clock = plat::clock();
  const std::set<Pid> s0 = slowApps_;
  std::vector<Job<Listed>> listJobs;
  listJobs.reserve(run.apps.size());
  for (const plat::AppInfo* app : run.apps) {
    const plat::AppInfo& a = *app;
    if (s0.contains(a.pid)) {
      const double queued = clock.media();
      axQueue(a.pid)->async(
          [pid = a.pid, queued, claim = run.claim, target = run.target, alive = weak()] {
            std::vector<WindowEntry> list = trackableWindowList(pid);
            const double took = plat::clock().media() - queued;
            plat::mainLoop().post(
                [pid, took, list = std::move(list), claim, target, alive] {
                  if (auto live = alive.lock(); live && *live)
                    WindowVisibility::shared().slowListAnswered(pid, took, list, claim, target);
                },
                "slow list");
          });
      continue;
    }
    listJobs.emplace_back(a.pid, [pid = a.pid] {
      SplitWindows split = splitWindowList(pid);
      return Listed{std::move(split.trackable), std::move(split.extras)};
    });
  }
  run.lists = perApp<Listed>(
      std::move(listJobs), "", kListBudget, nullptr,
      [alive = weak(), claim = run.claim, target = run.target](Pid pid, Listed listed) {
        if (auto a = alive.lock(); a && *a)
          WindowVisibility::shared().lateWindowList(pid, listed.trackable, claim, target);
      });
  run.t1 = clock.media();

  // Slow applications: every one without an answer, those of the start included.
  for (const plat::AppInfo* a : run.apps)
    if (!run.lists.contains(a->pid)) run.slow.insert(a->pid);
  slowApps_ = run.slow;
  for (const plat::AppInfo* a : run.apps)
    if (run.slow.contains(a->pid) && !s0.contains(a->pid))
      plat::logf(kLog, plat::Level::Default,
                 "switch: not waiting on %{public}@ (slow to answer); its windows follow when it "
                 "does",
                 a->bundleID.value_or("?"));
}

// Plans, and how the slow applications were planned for their late answers.
void WindowVisibility::layoutPlans(LayoutRun& run) {
  // The last layout's plans are written over where they are: every switch plans the same
  // applications.
  std::vector<AppPlan>& plans = run.plans;
  size_t planned = 0;
  for (const plat::AppInfo* a : run.apps) {
    if (planned == plans.size()) plans.emplace_back();
    AppPlan& p = plans[planned];
    auto listed = run.lists.find(a->pid);
    if (listed == run.lists.end() ? planInto(*a, run.claim, std::nullopt, true, p)
                                  : planInto(*a, run.claim, std::move(listed->second), false, p))
      ++planned;
  }
  run.sparePlans.assign(
      std::make_move_iterator(plans.begin() + static_cast<std::ptrdiff_t>(planned)),
      std::make_move_iterator(plans.end()));
  plans.resize(planned);
  slowPlans_.clear();
  for (const AppPlan& p : run.plans) {
    if (!run.slow.contains(p.app.pid)) continue;
    SlowPlan entry{run.seq, {}, run.left.has_value()};
    for (const WindowEntry& w : p.windows) entry.windows.insert(w.id);
    slowPlans_[p.app.pid] = std::move(entry);
  }
}

// Leaving a workspace: its stack goes to the tracker, and the pinned windows in front are kept.
void WindowVisibility::layoutLeave(LayoutRun& run) {
  if (!run.left) return;
  WorkspaceManager& wm = WorkspaceManager::shared();
  std::vector<WindowID> stack;
  run.onScreen = plat::windowServer().list(plat::kListOnScreenOnly | plat::kListExcludeDesktop);
  if (run.onScreen)
    for (const plat::WinDesc& d : *run.onScreen)
      if (d.number && d.layer == 0 && wm.owner(*d.number) == *run.left &&
          !parks_.contains(*d.number))
        stack.push_back(*d.number);
  WindowTracker::shared().noteStackAsLeft(stack);
  plat::logf(kLog, plat::Level::Info, "switch: left stacked %{public}@",
             layoutJoined(stack, " > "));
  run.pinned = pinnedWindowsInFront(run.plans);
  if (!run.perDisplay) run.userHidTarget = userHides_.of(run.target);
}

// What each application does in this switch, decided from what was read; then the user's hides
// and the hides of ours are brought up to date.
void WindowVisibility::layoutDecide(LayoutRun& run) {
  const bool leftHides = run.left && !run.perDisplay;
  // The last layout's input written over: its lists keep their room.
  LayoutCore::Input& in = run.input;
  in.apps.resize(run.plans.size());
  for (size_t i = 0; i < run.plans.size(); ++i) {
    const AppPlan& p = run.plans[i];
    LayoutCore::App& a = in.apps[i];
    a.pid = p.app.pid;
    a.axBlind = p.axBlind;
    a.pinned = isPinned(p.bundleID);
    a.hiddenNow = hiddenNow(p.app.pid);
    a.ours = isOurs(p.app.pid);
    a.windows.clear();
    for (const WindowEntry& w : p.windows) a.windows.push_back(w.id);
    a.extras.clear();
    for (const WindowEntry& e : p.extras) a.extras.push_back(e.id);
    a.here = run.perDisplay ? !windowsShown(p, run.target).empty()
                            : hasWindows(p, run.target) && !isHiddenHere(p.bundleID, run.target);
    a.showsHere =
        leftHides && !a.pinned && run.userHidTarget.contains(a.pid) && showsHere(p, run.target);
  }
  in.slow = run.slow;
  in.leaving = run.left.has_value();
  in.perDisplay = run.perDisplay;
  in.userHidTarget = run.userHidTarget;
  if (!run.onScreen)
    run.onScreen = plat::windowServer().list(plat::kListOnScreenOnly | plat::kListExcludeDesktop);
  in.onScreen.clear();
  if (run.onScreen) {
    // Sorted by window; of a window listed twice the last bounds count.
    const std::vector<plat::WinDesc>& list = *run.onScreen;
    std::vector<uint64_t>& keys = run.keys;
    keys.clear();
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].number && list[i].bounds)
        keys.push_back(WindowOrder::key(*list[i].number, static_cast<uint32_t>(i)));
    WindowOrder::sortByWindow(keys, run.scratch);
    in.onScreen.reserve(keys.size());
    for (size_t k = 0; k < keys.size(); ++k) {
      if (k + 1 < keys.size() && WindowOrder::window(keys[k + 1]) == WindowOrder::window(keys[k]))
        continue;
      const plat::WinDesc& d = list[WindowOrder::low(keys[k])];
      in.onScreen.emplace_back(*d.number, *d.bounds);
    }
  }
  run.repark = reparkAll_;
  reparkAll_ = false;
  in.reparkAll = run.repark;
  in.parked.clear();
  in.parked.reserve(parks_.size());
  for (const ParkedWindow& record : parks_.all()) in.parked.push_back(record.windowID);
  in.displays = displayBounds();

  LayoutCore::Plan plan = LayoutCore::decide(in);
  if (plan.userHidLeft) userHides_.rememberFor(*run.left, *plan.userHidLeft);
  for (const LayoutCore::LedgerStep& step : plan.ledger) {
    if (step.takeOver) {
      const AppPlan* p = run.planOf(step.pid);
      ledger_.noteHidden(step.pid, p ? p->bundleID : "");  // from now on a hide of ours
    } else {
      ledger_.forget(step.pid);
    }
  }
  for (Pid pid : plan.rehide)
    if (const AppPlan* p = run.planOf(pid)) run.rehide.push_back(p->app);
  for (size_t i = 0; i < run.plans.size(); ++i)
    if (plan.groups[i] == LayoutCore::Group::other) run.other.push_back(&run.plans[i]);
  run.forced = std::move(plan.forced);
  run.cut.reserve(plan.now.size() + plan.late.size());  // the plans point into it
  run.now.reserve(plan.now.size());
  for (const LayoutCore::Moves& m : plan.now) run.now.push_back(run.movesOf(m));
  run.late.reserve(plan.late.size());
  for (const LayoutCore::Moves& m : plan.late) run.late.push_back(run.movesOf(m));
  run.slowShown = std::move(plan.slowShown);
  run.focusCandidates = std::move(plan.focusCandidates);
}

// Reads the states of the windows that may move.
void WindowVisibility::layoutReadStates(LayoutRun& run) {
  std::vector<Job<BatchCore::States>> readJobs;
  readJobs.reserve(run.now.size());
  for (const AppPlan* plan : run.now) {
    const AppPlan& p = *plan;
    // The numbers and elements alone: the job holds its own copy of what it reads.
    std::vector<WindowID> ids;
    std::vector<plat::AXElement> elements;
    ids.reserve(p.windows.size() + p.extras.size());
    elements.reserve(p.windows.size() + p.extras.size());
    for (const std::vector<WindowEntry>* list : {&p.windows, &p.extras})
      for (const WindowEntry& w : *list) {
        ids.push_back(w.id);
        elements.push_back(w.element);
      }
    readJobs.emplace_back(p.app.pid, [ids = std::move(ids), elements = std::move(elements)] {
      return readStates(ids, elements);
    });
  }
  run.states =
      perApp<BatchCore::States>(std::move(readJobs), "read", kReadBudget, nullptr, nullptr);
  run.t2 = plat::clock().media();
}

// Focus choice. A window that was to be read but did not answer is never chosen.
void WindowVisibility::layoutChooseFocus(LayoutRun& run) {
  // Every window read and whether it is minimised (the lowest bit), sorted by window; of a window
  // read twice the first application's answer counts. Shared by the copies of the test that the
  // focus choice and the switcher keep.
  struct Read {
    std::vector<uint64_t> keys;
    std::set<WindowID> slowShown;
  };
  auto read = std::make_shared<Read>();
  uint32_t order = 0;
  for (const auto& [pid, s] : run.states)
    for (const auto& [wid, state] : s)
      read->keys.push_back(WindowOrder::key(wid, order++ << 1 | (state.minimized ? 1 : 0)));
  // By window, and for one window in the order read: the keys ascend whole.
  WindowOrder::sortByWindow(read->keys, run.scratch);
  read->slowShown = std::move(run.slowShown);
  run.minimized = [read](WindowID wid, const plat::AXElement&) {
    auto it = std::lower_bound(read->keys.begin(), read->keys.end(), WindowOrder::key(wid, 0));
    if (it != read->keys.end() && WindowOrder::window(*it) == wid) return (*it & 1) != 0;
    return !read->slowShown.contains(wid);
  };
  if (!run.focus) return;
  std::vector<const AppPlan*> candidates;
  for (size_t i : run.focusCandidates) candidates.push_back(&run.plans[i]);
  run.choice = focusChoice(run.target, candidates, std::nullopt, run.minimized,
                           run.onScreen ? &*run.onScreen : nullptr);
  if (run.choice && run.slow.contains(run.choice->app.pid)) run.lateFocus = run.choice;
}

// One move batch per application that answered.
void WindowVisibility::layoutBatches(LayoutRun& run) {
  std::optional<BatchScreens> screens;  // read for the first batch
  for (const AppPlan* plan : run.now) {
    const AppPlan& p = *plan;
    const Pid pid = p.app.pid;
    auto read = run.states.find(pid);
    if (read == run.states.end()) {
      plat::logf(kLog, plat::Level::Error,
                 "applyLayout: %{public}@ didn't answer; its windows stay as they are", p.bundleID);
      continue;
    }
    // The states read are this batch's alone from here on.
    if (!screens) screens = BatchScreens{displayBounds(), mainVisibleFrameQuartz()};
    MoveBatch b = batch(p, run.target, std::move(read->second),
                        isOurs(pid) || run.forced.contains(pid) || run.repark, &*screens);
    const bool moves = !b.show.empty() || !b.park.empty();
    if (noteUnhide(p.app)) {
      if (moves) {
        b.unhide = p.app;
      } else {
        plat::apps().unhide(pid);
        run.onScreen.reset();
      }
    }
    if (!run.batches.contains(pid)) run.batchOrder.push_back(pid);
    run.batches[pid] = std::move(b);
  }
}

// The focus window's batch; the covers may want incoming windows raised before anything moves.
void WindowVisibility::layoutFocusBatch(LayoutRun& run) {
  if (!run.choice) return;
  const FocusChoice& choice = *run.choice;
  const Pid pid = choice.app.pid;
  PauseCalls::resume(pid, "focusing one of its windows");
  if (run.slow.contains(pid)) return;
  if (!run.batches.contains(pid)) {
    run.batchOrder.push_back(pid);
    run.batches[pid] = MoveBatch{};
  }
  MoveBatch& fb = run.batches[pid];
  fb.front = choice.element;
  fb.raise = !isFrontmost(choice.wid, run.target, run.onScreen ? &*run.onScreen : nullptr);
  std::vector<std::pair<WindowID, Rect>> shows;
  for (Pid p : run.batchOrder)
    for (const MoveBatch::Show& s : run.batches[p].show) shows.emplace_back(s.id, s.frame);
  std::vector<WindowID> incoming = VisibilityCalls::coverCornerIncoming(shows, choice.wid);
  if (incoming.empty()) return;
  for (auto& [p, b] : run.batches) {
    std::vector<plat::AXElement> first;
    for (WindowID id : incoming) {
      if (id == choice.wid) continue;
      for (const MoveBatch::Show& s : b.show)
        if (s.id == id) first.push_back(s.element);
    }
    b.raiseFirst = std::move(first);
  }
  if (std::find(incoming.begin(), incoming.end(), choice.wid) != incoming.end()) fb.raise = true;
  activateWithoutRaising(pid);
  plat::apps().activate(pid, true);
  run.activatedEarly = true;
}

// Written ahead: from here on a crash is repaired at the next launch. Windows leave only once
// the incoming ones of the other applications have landed.
void WindowVisibility::layoutRecordAhead(LayoutRun& run) {
  persist();
  run.recorded = plat::clock().media();
  for (const auto& entry : run.batches)
    for (const MoveBatch::Park& k : entry.second.park) VEMBLE_ASSERT(parks_.contains(k.id));

  std::vector<std::pair<WindowID, Rect>> allShows;
  std::vector<WindowID> allParks;
  for (Pid p : run.batchOrder) {
    for (const MoveBatch::Show& s : run.batches[p].show) allShows.emplace_back(s.id, s.frame);
    for (const MoveBatch::Park& k : run.batches[p].park) allParks.push_back(k.id);
  }
  VisibilityCalls::coverWillShow(allShows, allParks, false);

  if (allShows.empty()) return;
  auto landed = std::make_shared<plat::Group>();
  for (auto& [pid, b] : run.batches) {
    if (!b.show.empty()) landed->enter();
    if (!b.show.empty() || !b.park.empty()) b.landed = landed;
  }
}

// Each batch runs on its application's queue; those that answer in time are settled now.
void WindowVisibility::layoutMoves(LayoutRun& run) {
  VisibilityCalls::CoverSink covers = VisibilityCalls::coverSink();
  // From here on the batches are only read: the jobs and the late answers share them whole rather
  // than copying every window of every batch.
  const auto batches = std::make_shared<const std::map<Pid, MoveBatch>>(std::move(run.batches));
  run.batches.clear();
  std::vector<Job<MoveResult>> moveJobs;
  moveJobs.reserve(run.batchOrder.size());
  std::vector<WindowID> parks;
  for (Pid pid : run.batchOrder) {
    const MoveBatch& b = batches->at(pid);
    for (const MoveBatch::Park& k : b.park) parks.push_back(k.id);
    moveJobs.emplace_back(pid, [&b, batches, covers] { return perform(b, covers); });
  }
  noteParksSent(parks);
  auto results = perApp<MoveResult>(
      std::move(moveJobs), "moves", kMoveBudget, [] { VisibilityCalls::coverServiceWatch(); },
      [alive = weak(), seq = run.seq, batches](Pid pid, MoveResult result) {
        auto a = alive.lock();
        auto it = batches->find(pid);
        if (!a || !*a || it == batches->end()) return;
        WindowVisibility::shared().settleLate(seq, it->second, result);
      });
  std::vector<WindowID> answeredParks;
  for (Pid pid : run.batchOrder)
    if (results.contains(pid))
      for (const MoveBatch::Park& k : batches->at(pid).park) answeredParks.push_back(k.id);
  parks.assign(answeredParks.begin(), answeredParks.end());
  noteParksAnswered(parks);
  std::optional<std::vector<Rect>> displays;  // read for the first batch settled
  for (Pid pid : run.batchOrder) {
    auto r = results.find(pid);
    if (r == results.end()) continue;
    const MoveBatch& b = batches->at(pid);
    if (!displays) displays = displayBounds();
    settle(b, &r->second, &*displays);
    const MoveResult& m = r->second;
    run.shown = std::max(run.shown, m.shownAt);
    run.parked = std::max(run.parked, m.parkedAt);
    if (m.parksSentAt > 0)
      run.parksSent = run.parksSent > 0 ? std::min(run.parksSent, m.parksSentAt) : m.parksSentAt;
  }
  VisibilityCalls::coverParked(answeredParks);
  VisibilityCalls::coverRefreshNow();
  run.t3 = plat::clock().media();
  if (run.perDisplay) WorkspaceManager::shared().clearFrameCache();
}

// Late moves of the applications the switch did not wait for.
void WindowVisibility::layoutLateMoves(LayoutRun& run) {
  for (const AppPlan* plan : run.late) {
    const AppPlan& p = *plan;
    std::optional<WindowEntry> front;
    if (run.lateFocus && run.lateFocus->app.pid == p.app.pid)
      front = WindowEntry{run.lateFocus->wid, run.lateFocus->element};
    lateMove(p, run.target, front, run.forced.contains(p.app.pid) || run.repark);
  }
}

// Focus hand-back, the pinned windows kept on top, and a system prompt shown again.
void WindowVisibility::layoutHandFocusBack(LayoutRun& run) {
  const Uuid& target = run.target;
  std::optional<plat::AppInfo> prompt;
  if (run.focus) {
    if (auto front = plat::apps().frontmost(); front && WindowTracker::isSystemPrompt(*front))
      prompt = front;
    if (run.choice) {
      const FocusChoice& choice = *run.choice;
      for (const plat::AppInfo& a : run.rehide) userHides_.redoing(a.pid);
      primeSwitcher(target, choice.app, run.minimized);
      activateWithoutRaising(choice.app.pid);
      plat::apps().activate(choice.app.pid, true);
      if (!run.activatedEarly) VisibilityCalls::coverRaiseIncoming();
      VisibilityCalls::coverServiceWatch();
      if (choice.recent) {
        keepInFront(choice.wid, choice.element, choice.app, target);
        later(
            0.08,
            [this, target, wid = choice.wid, seq = run.seq] { restack(target, wid, seq, true); },
            "restack");
      }
    } else {
      focusNothing(std::nullopt);
    }
  }
  keepPinnedOnTop(run.pinned, target);
  if (prompt) {
    for (const plat::AppInfo& shows : WindowTracker::shared().promptsShowing())
      if (shows.pid == prompt->pid) {
        showPrompt(*prompt, std::nullopt);
        break;
      }
  }
}

// The user's hides of the target are redone.
void WindowVisibility::layoutRedoUserHides(LayoutRun& run) {
  for (const plat::AppInfo& a : run.rehide) {
    plat::apps().hide(a.pid);
    userHides_.redoing(a.pid);
    plat::mainLoop().postAfter(
        0.3,
        [a, target = run.target] {
          if (!Engine::running()) return;
          auto still = plat::apps().byPid(a.pid);
          if (!still || still->terminated || still->hidden || still->active) return;
          if (WorkspaceManager::shared().activeWorkspaceID() != std::optional<Uuid>(target)) return;
          plat::logf(kLog, plat::Level::Default,
                     "user hide: %{public}@ still showing, hiding it again",
                     still->bundleID.value_or("?"));
          plat::apps().hide(a.pid);
        },
        "rehide check");
    later(
        1.0, [this, pid = a.pid] { userHides_.redone(pid); }, "rehiding");
  }
}

// The window focus went to is raised again should something come up above it.
void WindowVisibility::layoutWatchFocus(LayoutRun& run) {
  if (!run.focus) return;
  std::optional<Focused> watched = lastFocused_;
  later(
      0.04,
      [this, watched, target = run.target] {
        if (watched && watched->workspace == target)
          raiseIfBehind(watched->wid, watched->element, watched->app, watched->workspace, 0.04);
      },
      "raiseIfBehind");
  if (run.choice) keepFocus(run.choice->app, run.target);
}

void WindowVisibility::layoutFinish(LayoutRun& run) {
  persist();
  const double t4 = plat::clock().media();
  // The moves' own steps from their start (a step that did not happen reads 0).
  const double from = run.recorded > 0 ? run.recorded : run.t2;
  auto since = [from](double t) { return t > 0 ? (t - from) * 1000 : 0.0; };
  plat::logf(kLog, plat::Level::Info,
             "applyLayout: %{public}d apps, %{public}d parked, %{public}d hidden, %.1fms (lists "
             "%.0f, read %.0f, moves %.0f, rest %.0f; moves: record %.1f, then shown %.1f, parks "
             "sent %.1f, parked %.1f)",
             static_cast<int64_t>(run.plans.size()), static_cast<int64_t>(parks_.size()),
             static_cast<int64_t>(ledger_.hiddenCount()), (t4 - run.t0) * 1000,
             (run.t1 - run.t0) * 1000, (run.t2 - run.t1) * 1000, (run.t3 - run.t2) * 1000,
             (t4 - run.t3) * 1000, run.recorded > 0 ? (run.recorded - run.t2) * 1000 : 0.0,
             since(run.shown), since(run.parksSent), since(run.parked));
  if (run.perDisplay) WorkspaceManager::shared().clearFrameCache();
}

}  // namespace vemble
