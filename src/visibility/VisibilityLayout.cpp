// The layout of a switch: every managed application is listed and planned within fixed budgets,
// the windows that may move are read in parallel, focus is chosen, one move batch per application
// is recorded ahead and carried out on its queue, then focus is handed back, the user's hides are
// redone and what has nothing here is hidden. Applications that miss a budget follow late.

#include <algorithm>
#include <string>
#include <vector>

#include "base/Assert.h"
#include "covers/ParkCover.h"
#include "freeze/SmartFreeze.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/RunLoop.h"
#include "platform/Sync.h"
#include "platform/WindowServer.h"
#include "store/Engine.h"
#include "tracking/MenuBarApps.h"
#include "tracking/WindowHelpers.h"
#include "tracking/WindowTracker.h"
#include "visibility/VisibilityFanOut.h"
#include "visibility/VisibilityLog.h"
#include "visibility/WindowVisibility.h"
#include "visibility/core/ParkGeometry.h"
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
  auto live = plat::apps().byPid(pid);
  return live && live->hidden;
}

}  // namespace

void WindowVisibility::settleLate(int64_t seq, const MoveBatch& batch, const MoveResult& result) {
  // The restore at quit owns the records now; a job it held back moved nothing.
  if (restoring) return;
  // A newer layout may have parked these windows again under the same records: reading this old
  // answer back would drop records that the newer moves still need.
  if (seq == switchSeq) settle(batch, result);
  std::vector<WindowID> ids;
  for (const MoveBatch::Park& p : batch.park) ids.push_back(p.id);
  ParkCover::shared().parked(ids);
  persist();
}

void WindowVisibility::slowListAnswered(Pid pid, double took,
                                        const std::vector<WindowEntry>& windows,
                                        const Uuid& claimInto, const Uuid& target) {
  if (took < kListBudget) slowApps.erase(pid);
  lateWindowList(pid, windows, claimInto, target);
}

void WindowVisibility::applyLayout(const Uuid& target,
                                   const std::optional<Uuid>& claimUntrackedInto, bool focus,
                                   bool launching) {
  if (!Engine::running() || restoring) return;
  plat::Clock& clock = plat::clock();
  const double t0 = clock.media();
  const int64_t seq = ++switchSeq;
  WorkspaceManager& wm = WorkspaceManager::shared();
  WindowTracker& tracker = WindowTracker::shared();
  ParkCover& covers = ParkCover::shared();
  const bool perDisplay = wm.perDisplay();
  if (perDisplay) wm.clearFrameCache();

  // Resume the target's paused applications and take the managed ones.
  SmartFreeze& freezer = SmartFreeze::shared();
  freezer.resumeApps(target, "its workspace is being shown");
  const std::vector<plat::AppInfo> running = plat::apps().running();
  MenuBarApps::shared().noteMenuBarApps(running);
  std::vector<plat::AppInfo> apps;
  for (const plat::AppInfo& a : running) {
    if (a.policy != plat::Policy::Regular || a.terminated || freezer.isFrozen(a.pid)) continue;
    if (!a.bundleID || WorkspaceManager::ignoredBundleIDs().contains(*a.bundleID)) continue;
    apps.push_back(a);
  }
  const Uuid claim = claimUntrackedInto.value_or(target);
  std::optional<Uuid> left;
  if (!launching && claimUntrackedInto && *claimUntrackedInto != target) left = claimUntrackedInto;

  // Window lists. An application already known to be slow is not waited for: its list is read
  // in the background and it counts as answering again once that read is quick.
  const std::set<Pid> s0 = slowApps;
  std::vector<Job<Listed>> listJobs;
  for (const plat::AppInfo& a : apps) {
    if (s0.contains(a.pid)) {
      const double queued = clock.media();
      axQueue(a.pid)->async([pid = a.pid, queued, claim, target, alive = weak()] {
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
  std::map<Pid, Listed> lists = perApp<Listed>(
      std::move(listJobs), "", kListBudget, nullptr,
      [alive = weak(), claim, target](Pid pid, Listed listed) {
        if (auto a = alive.lock(); a && *a)
          WindowVisibility::shared().lateWindowList(pid, listed.trackable, claim, target);
      });
  const double t1 = clock.media();

  // Slow applications: every one without an answer, those of the start included.
  std::set<Pid> m;
  for (const plat::AppInfo& a : apps)
    if (!lists.contains(a.pid)) m.insert(a.pid);
  slowApps = m;
  for (const plat::AppInfo& a : apps)
    if (m.contains(a.pid) && !s0.contains(a.pid))
      plat::logf(kLog, plat::Level::Default,
                 "switch: not waiting on %{public}@ (slow to answer); its windows follow when it "
                 "does",
                 a.bundleID.value_or("?"));

  // Plans.
  std::vector<AppPlan> plans;
  for (const plat::AppInfo& a : apps) {
    auto listed = lists.find(a.pid);
    std::optional<AppPlan> p = listed == lists.end() ? plan(a, claim, std::nullopt, true)
                                                     : plan(a, claim, listed->second, false);
    if (p) plans.push_back(std::move(*p));
  }
  const bool unhides = left.has_value();
  slowPlans.clear();
  for (const AppPlan& p : plans) {
    if (!m.contains(p.app.pid)) continue;
    SlowPlan entry{seq, {}, unhides};
    for (const WindowEntry& w : p.windows) entry.windows.insert(w.id);
    slowPlans[p.app.pid] = std::move(entry);
  }

  // Leaving L: its stack goes to the tracker, and the user's hides there are remembered for it.
  std::vector<PinnedWindow> pinned;
  std::vector<plat::AppInfo> rehide;
  std::set<Pid> h;
  if (left) {
    std::vector<WindowID> stack;
    if (auto list = plat::windowServer().list(plat::kListOnScreenOnly | plat::kListExcludeDesktop))
      for (const plat::WinDesc& d : *list)
        if (d.number && d.layer == 0 && wm.owner(*d.number) == *left && !parked.contains(*d.number))
          stack.push_back(*d.number);
    tracker.noteStackAsLeft(stack);
    plat::logf(kLog, plat::Level::Info, "switch: left stacked %{public}@",
               layoutJoined(stack, " > "));
    pinned = pinnedWindowsInFront(plans);
    if (!perDisplay) {
      std::set<Pid> userHides;
      for (const AppPlan& p : plans)
        if (hiddenNow(p.app.pid) && !isOurs(p.app.pid)) userHides.insert(p.app.pid);
      userHidden[*left] = userHides;
      if (auto it = userHidden.find(target); it != userHidden.end()) h = it->second;
      for (const AppPlan& p : plans) {
        if (isPinned(p.bundleID)) continue;
        const Pid pid = p.app.pid;
        if (h.contains(pid)) {
          if (showsHere(p, target)) {
            hiddenApps.erase(pid);
            unhiding.erase(pid);
            rehide.push_back(p.app);
          }
        } else if (hiddenNow(pid) && !isOurs(pid)) {
          hiddenApps[pid] = p.bundleID;  // taken over: from now on a hide of ours
        }
      }
    }
  }

  // Groups.
  std::vector<const AppPlan*> showing, putAway, other;
  for (const AppPlan& p : plans) {
    const bool pin = isPinned(p.bundleID);
    const bool here = perDisplay ? !windowsShown(p, target).empty()
                                 : hasWindows(p, target) && !isHiddenHere(p.bundleID, target);
    if (!pin && !p.axBlind && here)
      showing.push_back(&p);
    else if (!pin && !p.axBlind && !p.windows.empty() &&
             (!hiddenNow(p.app.pid) || isOurs(p.app.pid)))
      putAway.push_back(&p);
    else
      other.push_back(&p);
  }

  // What may move: windows already parked and in the park zone stay, unless forced.
  const std::map<WindowID, Rect> bounds = onScreenBounds();
  const bool repark = reparkAll;
  reparkAll = false;
  std::set<Pid> forced;
  std::vector<AppPlan> reduced, shown;
  for (const AppPlan* p : putAway) {
    const Pid pid = p->app.pid;
    if (repark || isOurs(pid)) forced.insert(pid);
    if (!hiddenNow(pid)) {
      hiddenApps.erase(pid);
      unhiding.erase(pid);
    }
    AppPlan r{p->app, p->bundleID, {}, {}, false};
    for (const WindowEntry& w : p->windows) {
      auto b = bounds.find(w.id);
      if (forced.contains(pid) ||
          (b != bounds.end() && (!parked.contains(w.id) || !isInParkZone(b->second))))
        r.windows.push_back(w);
    }
    for (const WindowEntry& e : p->extras) {
      auto b = bounds.find(e.id);
      if (b != bounds.end() && isMeaningfullyVisible(b->second) && !isInParkZone(b->second))
        r.extras.push_back(e);
    }
    if (!r.windows.empty() || !r.extras.empty()) reduced.push_back(std::move(r));
  }
  for (const AppPlan* p : showing) {
    AppPlan copy{p->app, p->bundleID, p->windows, {}, false};
    for (const WindowEntry& e : p->extras) {
      auto b = bounds.find(e.id);
      if (parked.contains(e.id) ||
          (b != bounds.end() && isMeaningfullyVisible(b->second) && !isInParkZone(b->second)))
        copy.extras.push_back(e);
    }
    shown.push_back(std::move(copy));
  }
  std::vector<AppPlan> now, late;
  std::set<WindowID> slowShown;
  for (AppPlan& p : shown) {
    if (m.contains(p.app.pid)) {
      for (const WindowEntry& w : p.windows) slowShown.insert(w.id);
      late.push_back(std::move(p));
    } else {
      now.push_back(std::move(p));
    }
  }
  for (AppPlan& p : reduced) (m.contains(p.app.pid) ? late : now).push_back(std::move(p));

  // Read the states of the windows that may move.
  std::vector<Job<std::map<WindowID, WindowState>>> readJobs;
  for (const AppPlan& p : now) {
    std::vector<WindowEntry> all = p.windows;
    all.insert(all.end(), p.extras.begin(), p.extras.end());
    readJobs.emplace_back(p.app.pid, [all = std::move(all)] { return readStates(all); });
  }
  auto states = perApp<std::map<WindowID, WindowState>>(std::move(readJobs), "read", kReadBudget,
                                                        nullptr, nullptr);
  const double t2 = clock.media();

  for (const AppPlan* p : other) show(*p, target);

  // Focus choice. A window that was to be read but did not answer is never chosen.
  std::map<WindowID, WindowState> merged;
  for (const auto& [pid, s] : states) merged.insert(s.begin(), s.end());
  MinimizedTest minimized = [merged, slowShown](WindowID wid, const plat::AXElement&) {
    if (auto it = merged.find(wid); it != merged.end()) return it->second.minimized;
    return !slowShown.contains(wid);
  };
  std::optional<FocusChoice> choice;
  std::optional<FocusChoice> lateFocus;
  if (focus) {
    std::vector<AppPlan> candidates;
    for (const AppPlan& p : plans)
      if (!h.contains(p.app.pid)) candidates.push_back(p);
    choice = focusChoice(target, candidates, std::nullopt, minimized);
    if (choice && m.contains(choice->app.pid)) lateFocus = choice;
  }

  // Batches.
  std::map<Pid, MoveBatch> batches;
  std::vector<Pid> batchOrder;
  for (const AppPlan& p : now) {
    const Pid pid = p.app.pid;
    auto read = states.find(pid);
    if (read == states.end()) {
      plat::logf(kLog, plat::Level::Error,
                 "applyLayout: %{public}@ didn't answer; its windows stay as they are", p.bundleID);
      continue;
    }
    MoveBatch b = batch(p, target, read->second, isOurs(pid) || forced.contains(pid) || repark);
    const bool moves = !b.show.empty() || !b.park.empty();
    if (noteUnhide(p.app)) {
      if (moves)
        b.unhide = p.app;
      else
        plat::apps().unhide(pid);
    }
    if (!batches.contains(pid)) batchOrder.push_back(pid);
    batches[pid] = std::move(b);
  }

  // The focus window's batch; the covers may want incoming windows raised before anything moves.
  bool activatedEarly = false;
  if (choice) {
    const Pid pid = choice->app.pid;
    freezer.resume(pid, "focusing one of its windows");
    if (!m.contains(pid)) {
      if (!batches.contains(pid)) {
        batchOrder.push_back(pid);
        batches[pid] = MoveBatch{};
      }
      MoveBatch& fb = batches[pid];
      fb.front = choice->element;
      fb.raise = !isFrontmost(choice->wid, target);
      std::vector<std::pair<WindowID, Rect>> shows;
      for (Pid p : batchOrder)
        for (const MoveBatch::Show& s : batches[p].show) shows.emplace_back(s.id, s.frame);
      std::vector<WindowID> incoming = covers.cornerIncoming(shows, choice->wid);
      if (!incoming.empty()) {
        for (auto& [p, b] : batches) {
          std::vector<plat::AXElement> first;
          for (WindowID id : incoming) {
            if (id == choice->wid) continue;
            for (const MoveBatch::Show& s : b.show)
              if (s.id == id) first.push_back(s.element);
          }
          b.raiseFirst = std::move(first);
        }
        if (std::find(incoming.begin(), incoming.end(), choice->wid) != incoming.end())
          fb.raise = true;
        activateWithoutRaising(pid);
        plat::apps().activate(pid, true);
        activatedEarly = true;
      }
    }
  }

  persist();  // written ahead: from here on a crash is repaired at the next launch
  for (const auto& entry : batches)
    for (const MoveBatch::Park& k : entry.second.park) VEMBLE_ASSERT(parked.contains(k.id));

  std::vector<std::pair<WindowID, Rect>> allShows;
  std::vector<WindowID> allParks;
  for (Pid p : batchOrder) {
    for (const MoveBatch::Show& s : batches[p].show) allShows.emplace_back(s.id, s.frame);
    for (const MoveBatch::Park& k : batches[p].park) allParks.push_back(k.id);
  }
  covers.willShow(allShows, allParks, false);

  // Windows leave only once the incoming ones of the other applications have landed.
  if (!allShows.empty()) {
    auto landed = std::make_shared<plat::Group>();
    for (auto& [pid, b] : batches) {
      if (!b.show.empty()) landed->enter();
      if (!b.show.empty() || !b.park.empty()) b.landed = landed;
    }
  }

  ParkCover* coversPtr = &covers;
  std::vector<Job<MoveResult>> moveJobs;
  for (Pid pid : batchOrder)
    moveJobs.emplace_back(pid, [b = batches[pid], coversPtr] { return perform(b, coversPtr); });
  auto results = perApp<MoveResult>(
      std::move(moveJobs), "moves", kMoveBudget, [coversPtr] { coversPtr->serviceWatch(); },
      [alive = weak(), seq, batches](Pid pid, MoveResult result) {
        auto a = alive.lock();
        auto it = batches.find(pid);
        if (!a || !*a || it == batches.end()) return;
        WindowVisibility::shared().settleLate(seq, it->second, result);
      });
  std::vector<WindowID> answeredParks;
  for (Pid pid : batchOrder) {
    auto r = results.find(pid);
    if (r == results.end()) continue;
    settle(batches[pid], r->second);
    for (const MoveBatch::Park& k : batches[pid].park) answeredParks.push_back(k.id);
  }
  covers.parked(answeredParks);
  covers.refreshNow();
  const double t3 = clock.media();
  if (perDisplay) wm.clearFrameCache();

  // Late moves of the applications the switch did not wait for.
  for (const AppPlan& p : late) {
    std::optional<WindowEntry> front;
    if (lateFocus && lateFocus->app.pid == p.app.pid)
      front = WindowEntry{lateFocus->wid, lateFocus->element};
    lateMove(p, target, front, forced.contains(p.app.pid) || repark);
  }

  // Focus hand-back.
  std::optional<plat::AppInfo> prompt;
  if (focus) {
    if (auto front = plat::apps().frontmost(); front && WindowTracker::isSystemPrompt(*front))
      prompt = front;
    if (choice) {
      for (const plat::AppInfo& a : rehide) rehiding.insert(a.pid);
      primeSwitcher(target, choice->app, minimized);
      activateWithoutRaising(choice->app.pid);
      plat::apps().activate(choice->app.pid, true);
      if (!activatedEarly) covers.raiseIncoming();
      covers.serviceWatch();
      if (choice->recent) {
        keepInFront(choice->wid, choice->element, choice->app, target);
        later(
            0.08, [this, target, wid = choice->wid, seq] { restack(target, wid, seq, true); },
            "restack");
      }
    } else {
      focusNothing(std::nullopt);
    }
  }
  keepPinnedOnTop(pinned, target);
  if (prompt) {
    for (const plat::AppInfo& shows : tracker.promptsShowing())
      if (shows.pid == prompt->pid) {
        showPrompt(*prompt, std::nullopt);
        break;
      }
  }

  // The user's hides of the target are redone.
  for (const plat::AppInfo& a : rehide) {
    plat::apps().hide(a.pid);
    rehiding.insert(a.pid);
    plat::mainLoop().postAfter(
        0.3,
        [a, target] {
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
        1.0, [this, pid = a.pid] { rehiding.erase(pid); }, "rehiding");
  }

  for (const AppPlan* p : other) hide(*p, target);

  if (focus) {
    std::optional<Focused> watched = lastFocused;
    later(
        0.04,
        [this, watched, target] {
          if (watched && watched->workspace == target)
            raiseIfBehind(watched->wid, watched->element, watched->app, watched->workspace, 0.04);
        },
        "raiseIfBehind");
    if (choice) keepFocus(choice->app, target);
  }

  persist();
  const double t4 = clock.media();
  plat::logf(kLog, plat::Level::Info,
             "applyLayout: %{public}d apps, %{public}d parked, %{public}d hidden, %.1fms (lists "
             "%.0f, read %.0f, moves %.0f, rest %.0f)",
             static_cast<int64_t>(plans.size()), static_cast<int64_t>(parked.size()),
             static_cast<int64_t>(hiddenApps.size()), (t4 - t0) * 1000, (t1 - t0) * 1000,
             (t2 - t1) * 1000, (t3 - t2) * 1000, (t4 - t3) * 1000);
  if (perDisplay) wm.clearFrameCache();
}

}  // namespace vemble
