// The layout of a switch, as far as moving windows goes: every managed application is planned,
// the windows that may move are read in parallel, one move batch per application is recorded
// ahead and carried out on its queue, and what cannot be moved is shown or hidden directly.
// Focus hand-back, restack, the user's hides and the late paths of slow applications come with
// the full switch layout.

#include <string>
#include <vector>

#include "app/Engine.h"
#include "covers/ParkCover.h"
#include "freeze/SmartFreeze.h"
#include "platform/Platform.h"
#include "platform/Sync.h"
#include "tracking/WindowHelpers.h"
#include "visibility/VisibilityFanOut.h"
#include "visibility/WindowVisibility.h"
#include "visibility/core/ParkGeometry.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

namespace {

constexpr double kListBudget = 0.08;
constexpr double kReadBudget = 0.5;
constexpr double kMoveBudget = 0.5;

}  // namespace

void WindowVisibility::settleLate(int64_t seq, const MoveBatch& batch, const MoveResult& result) {
  // A newer layout may have parked these windows again under the same records: reading this old
  // answer back would drop records that the newer moves still need.
  if (seq == switchSeq) settle(batch, result);
  persist();
}

void WindowVisibility::applyLayout(const Uuid& target,
                                   const std::optional<Uuid>& claimUntrackedInto, bool focus,
                                   bool launching) {
  if (layoutWatch) layoutWatch({target, claimUntrackedInto, focus, launching});
  if (!Engine::running() || restoring) return;
  ++switchSeq;
  const int64_t seq = switchSeq;
  SmartFreeze& freezer = SmartFreeze::shared();
  freezer.resumeApps(target, "its workspace is being shown");
  const Uuid claim = claimUntrackedInto.value_or(target);

  std::vector<plat::AppInfo> apps;
  for (const plat::AppInfo& a : plat::apps().running()) {
    if (a.policy != plat::Policy::Regular || a.terminated || freezer.isFrozen(a.pid)) continue;
    if (!a.bundleID || WorkspaceManager::ignoredBundleIDs().contains(*a.bundleID)) continue;
    apps.push_back(a);
  }

  std::vector<Job<Listed>> listJobs;
  for (const plat::AppInfo& a : apps)
    listJobs.emplace_back(a.pid, [pid = a.pid] {
      SplitWindows split = splitWindowList(pid);
      return Listed{std::move(split.trackable), std::move(split.extras)};
    });
  // A late list is not laid out here: the application is laid out again by its next refresh.
  std::map<Pid, Listed> lists =
      perApp<Listed>(std::move(listJobs), "", kListBudget, nullptr, [](Pid, Listed) {});

  std::vector<AppPlan> plans;
  for (const plat::AppInfo& a : apps) {
    auto listed = lists.find(a.pid);
    std::optional<AppPlan> p = listed == lists.end() ? plan(a, claim, std::nullopt, true)
                                                     : plan(a, claim, listed->second, false);
    if (p) plans.push_back(std::move(*p));
  }

  std::vector<AppPlan> moving, other;
  const std::map<WindowID, Rect> bounds = onScreenBounds();
  const bool repark = reparkAll;
  reparkAll = false;
  std::set<Pid> forced;
  for (const AppPlan& p : plans) {
    const Pid pid = p.app.pid;
    if (!lists.contains(pid)) continue;  // planned from the registry: not moved now
    if (isPinned(p.bundleID) || p.axBlind) {
      other.push_back(p);
      continue;
    }
    const bool hereSomething = hasWindows(p, target) && !isHiddenHere(p.bundleID, target);
    if (hereSomething) {
      AppPlan copy = p;
      copy.extras.clear();
      for (const WindowEntry& e : p.extras) {
        auto b = bounds.find(e.id);
        if (parked.contains(e.id) ||
            (b != bounds.end() && isMeaningfullyVisible(b->second) && !isInParkZone(b->second)))
          copy.extras.push_back(e);
      }
      moving.push_back(std::move(copy));
      continue;
    }
    auto live = plat::apps().byPid(pid);
    const bool hidden = live && live->hidden;
    if (p.windows.empty() || (hidden && !isOurs(pid))) {
      other.push_back(p);
      continue;
    }
    if (repark || isOurs(pid)) forced.insert(pid);
    if (!hidden) {
      hiddenApps.erase(pid);
      unhiding.erase(pid);
    }
    AppPlan reduced{p.app, p.bundleID, {}, {}, false};
    for (const WindowEntry& w : p.windows) {
      auto b = bounds.find(w.id);
      if (forced.contains(pid) ||
          (b != bounds.end() && (!parked.contains(w.id) || !isInParkZone(b->second))))
        reduced.windows.push_back(w);
    }
    for (const WindowEntry& e : p.extras) {
      auto b = bounds.find(e.id);
      if (b != bounds.end() && isMeaningfullyVisible(b->second) && !isInParkZone(b->second))
        reduced.extras.push_back(e);
    }
    if (!reduced.windows.empty() || !reduced.extras.empty()) moving.push_back(std::move(reduced));
  }

  std::vector<Job<std::map<WindowID, WindowState>>> readJobs;
  for (const AppPlan& p : moving) {
    std::vector<WindowEntry> all = p.windows;
    all.insert(all.end(), p.extras.begin(), p.extras.end());
    readJobs.emplace_back(p.app.pid, [all = std::move(all)] {
      std::map<WindowID, WindowState> states;
      for (const WindowEntry& w : all)
        if (auto s = readState(w.element)) states[w.id] = *s;
      return states;
    });
  }
  auto states = perApp<std::map<WindowID, WindowState>>(std::move(readJobs), "read", kReadBudget,
                                                        nullptr, nullptr);

  for (const AppPlan& p : other) show(p, target);

  std::map<Pid, MoveBatch> batches;
  for (const AppPlan& p : moving) {
    const Pid pid = p.app.pid;
    auto read = states.find(pid);
    if (read == states.end()) continue;  // no state read in time: its windows stay as they are
    MoveBatch b = batch(p, target, read->second, isOurs(pid) || forced.contains(pid) || repark);
    const bool moves = !b.show.empty() || !b.park.empty();
    if (noteUnhide(p.app)) {
      if (moves)
        b.unhide = p.app;
      else
        plat::apps().unhide(pid);
    }
    batches[pid] = std::move(b);
  }

  persist();  // written ahead: from here on a crash is repaired at the next launch

  bool anyShows = false;
  for (const auto& [pid, b] : batches) anyShows |= !b.show.empty();
  if (anyShows) {
    auto landed = std::make_shared<plat::Group>();
    for (auto& [pid, b] : batches) {
      if (!b.show.empty()) landed->enter();
      if (!b.show.empty() || !b.park.empty()) b.landed = landed;
    }
  }

  ParkCover* covers = &ParkCover::shared();
  std::vector<Job<MoveResult>> moveJobs;
  for (const auto& [pid, b] : batches)
    moveJobs.emplace_back(pid, [b, covers] { return perform(b, covers); });
  auto results = perApp<MoveResult>(
      std::move(moveJobs), "moves", kMoveBudget, [covers] { covers->serviceWatch(); },
      [alive = weak(), seq, batches](Pid pid, MoveResult result) {
        auto a = alive.lock();
        auto it = batches.find(pid);
        if (!a || !*a || it == batches.end()) return;
        WindowVisibility::shared().settleLate(seq, it->second, result);
      });
  for (const auto& [pid, result] : results) settle(batches[pid], result);

  for (const AppPlan& p : other) hide(p, target);
  persist();
}

}  // namespace vemble
