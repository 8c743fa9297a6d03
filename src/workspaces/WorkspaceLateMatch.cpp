// Late matching, reopen waits and the restore settle: live windows that may still match saved ones,
// applications awaited after a restart, and saved frames put back where the user cannot see them.

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/Accessibility.h"
#include "platform/Apps.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "store/SettingsManager.h"
#include "windows/WindowHelpers.h"
#include "workspaces/LayoutCalls.h"
#include "workspaces/ManagerShared.h"
#include "workspaces/RegistryCalls.h"
#include "workspaces/WorkspaceManager.h"
#include "workspaces/core/FrameReach.h"

namespace vemble {

using namespace manager;

namespace {
// A late candidate that has not matched this long after it was seen stays where it is.
constexpr double kCandidateLifetime = 10;
// A lone window pairs with a lone saved one only while the quit record is this young.
constexpr double kSingleReopenAge = 60;
}  // namespace

void WorkspaceManager::putBackFrame(WindowID wid, const Rect& frame) {
  std::vector<Rect> displays = displayBounds();
  // Written as a negation so that a width that is not a number is refused along with zero and
  // negative ones.
  if (!(frame.w > 0)) return;
  std::optional<plat::AXElement> element = RegistryCalls::element(wid);
  if (!element) return;
  std::optional<Rect> current = axFrame(*element);
  if (!current) return;
  // Where the user can see it, the window stays.
  if (!LayoutCalls::isInParkZone(*current) && FrameReach::isReachable(*current, displays)) return;
  // A saved frame may lie in the park zone or on a display no longer connected; moving the window
  // there would leave it as hidden as before.
  if (LayoutCalls::isInParkZone(frame) || !FrameReach::isReachable(frame, displays)) return;
  // The size first: a move to the saved origin must not be clamped by the old size.
  plat::Accessibility& ax = plat::accessibility();
  (void)ax.set(*element, plat::ax::kSize, Size{frame.w, frame.h});
  (void)ax.set(*element, plat::ax::kPosition, Point{frame.x, frame.y});
}

// ---- The restart wait ----

void WorkspaceManager::armLateMatching(std::vector<PendingWindow> pending, const Date& until,
                                       const std::vector<PrintedWindow>& candidates) {
  // Starts a wait from scratch: the awaited windows, the candidates and the end timer of an
  // earlier wait are all replaced.
  pendingWindows_ = std::move(pending);
  pendingUntil_ = until;
  lateCandidates_.clear();
  // All these candidates share one seen time, so their ten seconds run from the arming. If a
  // window is given twice, its first print is kept.
  const double seen = mediaNow();
  for (const auto& [wid, print] : candidates)
    lateCandidates_.try_emplace(wid, LateCandidate{print, seen});
  if (pendingEndWork_) pendingEndWork_->cancel();
  // The end is a wall-clock date while the timer takes a delay. A date 170 s ahead gives a delay
  // of 170, and one already past is raised to 0 below.
  const double left = until.since2001 - Date::fromWall(plat::clock().wall()).since2001;
  pendingEndWork_ = plat::mainLoop().postAfter(
      std::max(0.0, left),
      [this, alive = std::weak_ptr<bool>(alive_)] {
        if (auto live = alive.lock(); live && *live) endLateMatching();
      },
      "endLateMatching");
}

// Ends the wait for the awaited windows only; the quit records stay, so applications that quit
// later can still get their windows back.
void WorkspaceManager::endLateMatching() {
  if (pendingEndWork_) pendingEndWork_->cancel(), pendingEndWork_.reset();
  // Counted before the list is cleared, for the log line at the end.
  const int64_t missing = static_cast<int64_t>(pendingWindows_.size());
  pendingWindows_.clear();
  pendingUntil_.reset();
  lateCandidates_.clear();

  // An application that is listed but already terminated does not count as running.
  std::set<std::string> running;
  for (const plat::AppInfo& app : plat::apps().running())
    if (app.bundleID && !app.terminated) running.insert(*app.bundleID);
  // Applications assigned whole that did not come back during the wait are unassigned.
  for (size_t i = 0; i < workspaces_.size(); ++i) {
    // This reference points into the current list and must not be used after setWorkspaces below.
    // The loop goes by index for the same reason; the assignment changes members, not the number
    // of workspaces.
    const std::vector<std::string>& ids = workspaces_[i].bundleIDs;
    // True for an empty list as well, so the list is assigned only where something is removed.
    // With a and b assigned and only a running, a stays and b goes.
    if (std::all_of(ids.begin(), ids.end(), [&](const auto& b) { return running.contains(b); }))
      continue;
    std::vector<Workspace> list = workspaces_;
    std::erase_if(list[i].bundleIDs, [&](const auto& b) { return !running.contains(b); });
    setWorkspaces(std::move(list));
  }
  scheduleSave();
  plat::logf(kLog, plat::Level::Default, "restart wait over: %{public}d saved windows not found",
             missing);
}

bool WorkspaceManager::awaitsWindows(std::string_view of) const {
  // The quit records are read when the manager is created, so without this check they would
  // already count before the session is restored.
  if (!sessionLoaded_) return false;
  if (quitRecords_.contains(std::string(of))) return true;
  return std::any_of(pendingWindows_.begin(), pendingWindows_.end(),
                     [&](const PendingWindow& p) { return p.print.bundleID == of; });
}

std::vector<WindowID> WorkspaceManager::lateWindowAppeared(WindowID wid, const WindowPrint& print,
                                                           bool asked) {
  if (!sessionLoaded_ || pendingWindows_.empty()) return {};
  // A window that appears again gets a new print and a new ten seconds, unlike a title change,
  // which keeps the first seen time.
  lateCandidates_.insert_or_assign(wid, LateCandidate{print, mediaNow()});
  // A window of an application the user launched during the wait is not taken for a saved one.
  if (asked)
    restoreOnlyLate_.insert(wid);
  else
    restoreOnlyLate_.erase(wid);
  // The run considers every eligible candidate, so the answer can name other windows than this
  // one.
  return runLateMatch(wid);
}

std::vector<WindowID> WorkspaceManager::lateTitleChanged(WindowID wid, const WindowPrint& print) {
  // With only quit records left the run matches nothing, but it still drops their windows whose
  // workspace is gone.
  if (!sessionLoaded_ || (pendingWindows_.empty() && quitRecords_.empty())) return {};
  auto it = lateCandidates_.find(wid);
  if (it == lateCandidates_.end()) return {};
  // A generic first title may have kept the window from matching; its seen time stays.
  it->second.print = print;
  return runLateMatch(std::nullopt);
}

// Prunes first, then matches all remaining candidates against all awaited windows at once, and
// finally takes the matched ones off both lists.
std::vector<WindowID> WorkspaceManager::runLateMatch(std::optional<WindowID> newWindow) {
  const double now = mediaNow();
  // At 100, a candidate seen at 91 stays and one seen at 90 goes. An untracked window goes too,
  // except the new one, which may be offered before it belongs to a workspace.
  std::erase_if(lateCandidates_, [&](const auto& e) {
    return !(now - e.second.seen < kCandidateLifetime) ||
           (e.first != newWindow && !isWindowTracked(e.first));
  });

  // Windows of workspaces deleted meanwhile are no longer awaited.
  std::set<Uuid> ids;
  for (const Workspace& w : workspaces_) ids.insert(w.id);
  auto gone = [&](const PendingWindow& p) { return !ids.contains(p.workspace); };
  std::erase_if(pendingWindows_, gone);
  bool changed = false;
  // The compound assignment does not short-circuit, so every record is pruned even after one has
  // changed.
  for (auto& [bundle, record] : quitRecords_) changed |= std::erase_if(record.windows, gone) > 0;

  std::erase_if(restoreOnlyLate_, [&](WindowID wid) { return !lateCandidates_.contains(wid); });
  std::vector<WindowID> candidates;
  for (const auto& [wid, candidate] : lateCandidates_)
    if (!restoreOnlyLate_.contains(wid)) candidates.push_back(wid);
  if (candidates.empty() || pendingWindows_.empty()) {
    // Needed on this early way out too, or a record emptied just above would remain.
    if (changed) dropEmptyQuitRecords();
    return {};
  }

  // The pairs hold positions in this copy and in candidates. Both must stay unchanged while the
  // loop assigns windows and erases late candidates.
  const std::vector<PendingWindow> awaited = pendingWindows_;
  std::vector<WindowPrint> saved, live;
  for (const PendingWindow& p : awaited) saved.push_back(p.print);
  for (WindowID wid : candidates) live.push_back(lateCandidates_.at(wid).print);
  std::vector<SessionMatch::Pair> pairs = SessionMatch::match(saved, live);

  std::vector<WindowID> placed;
  std::vector<size_t> matched;
  for (const SessionMatch::Pair& pair : pairs) {
    const WindowID wid = candidates[pair.live];
    const PendingWindow& p = awaited[pair.saved];
    assignWindow(wid, p.workspace);
    lateCandidates_.erase(wid);
    putBackFrame(wid, p.print.frame);
    placed.push_back(wid);
    matched.push_back(static_cast<size_t>(pair.saved));
    plat::logf(kLog, plat::Level::Default,
               "late window %{public}u matched by %{public}@ to %{private}@ (%{private}@)", wid,
               std::string(SessionMatch::name(pair.rule)), nameOf(p.workspace), p.print.title);
  }
  // Highest position first: for 1 and 3, removing 3 leaves 1 in place, while removing 1 first
  // would shift the other to 2.
  std::sort(matched.rbegin(), matched.rend());
  for (size_t index : matched) pendingWindows_.erase(pendingWindows_.begin() + index);
  if (changed) dropEmptyQuitRecords();
  if (!placed.empty()) {
    plat::logf(kLog, plat::Level::Default, "late matching: %{public}d saved windows still awaited",
               static_cast<int64_t>(pendingWindows_.size()));
    postChanged();
  }
  return placed;
}

// ---- Reopen waits and the restore settle ----

void WorkspaceManager::noteLaunch(const std::string& of) {
  // The first snapshot of a launch stands until restoreSettled or endLaunch removes it, so later
  // windows of the same launch do not alter what is expected.
  if (launchSnapshots_.contains(of)) return;
  std::vector<PendingWindow> expected;
  if (auto it = quitRecords_.find(of); it != quitRecords_.end()) expected = it->second.windows;
  for (const PendingWindow& p : pendingWindows_)
    if (p.print.bundleID == of) expected.push_back(p);
  launchSnapshots_[of] = std::move(expected);
}

void WorkspaceManager::endLaunch(const std::string& of) {
  launchSnapshots_.erase(of);
}

// Tries three outcomes in turn: the windows pair with the snapshot and go home, the app rule takes
// them, or they stay where they opened.
std::vector<WindowID> WorkspaceManager::restoreSettled(const std::string& bundleID,
                                                       const std::vector<PrintedWindow>& live) {
  auto taken = launchSnapshots_.find(bundleID);
  if (taken == launchSnapshots_.end()) return {};
  // Taken out before anything else, so a launch is settled once and a second call finds no
  // snapshot.
  const std::vector<PendingWindow> snapshot = std::move(taken->second);
  launchSnapshots_.erase(taken);

  bool single = false;
  // One window for one is accepted without matching prints only under further conditions: a quit
  // 45 s ago passes, one 60 s ago does not, and the application must not be frontmost.
  if (snapshot.size() == 1 && live.size() == 1) {
    auto record = quitRecords_.find(bundleID);
    const double now = plat::clock().wall();
    std::optional<plat::AppInfo> front = plat::apps().frontmost();
    single = record != quitRecords_.end() &&
             now - record->second.quitAt.wall() < kSingleReopenAge &&
             !(front && front->bundleID == bundleID);
  }
  std::vector<SessionMatch::SavedPrint> saved;
  for (const PendingWindow& p : snapshot) saved.push_back({p.id, p.print});
  std::optional<std::map<int, int>> pairs = SessionMatch::restorePairs(saved, live);
  // Pairs the only saved window with the only live one, at position 0 on both sides, and only when
  // the regular pairing gave no answer.
  if (!pairs && single) pairs = std::map<int, int>{{0, 0}};

  std::vector<WindowID> moved;
  if (!pairs) {
    // Not the set it quit with: its app rule may still take the windows.
    std::optional<Uuid> rule = SettingsManager::shared().appWorkspace(bundleID);
    if (rule && find(*rule) && !isPinned(bundleID)) {
      for (const auto& [wid, print] : live) {
        // Windows the user placed, windows not in a workspace and windows already in the rule's
        // workspace are left alone and not counted as moved.
        if (userPlaced_.contains(wid) || !isWindowTracked(wid) || owner(wid) == rule) continue;
        assignWindow(wid, *rule);
        lateCandidates_.erase(wid);
        moved.push_back(wid);
      }
      plat::logf(kLog, plat::Level::Default,
                 "%{public}@ opened %{public}d windows, quit with %{public}d: not its set, "
                 "%{public}d moved to its app's workspace",
                 bundleID, static_cast<int64_t>(live.size()), static_cast<int64_t>(snapshot.size()),
                 static_cast<int64_t>(moved.size()));
      if (!moved.empty()) postChanged();
      return moved;
    }
    plat::logf(kLog, plat::Level::Default,
               "%{public}@ opened %{public}d windows, quit with %{public}d: not its set, left "
               "where they opened",
               bundleID, static_cast<int64_t>(live.size()), static_cast<int64_t>(snapshot.size()));
    return {};
  }

  // The key is a position in the snapshot, the value one in the live windows.
  for (const auto& [s, l] : *pairs) {
    const PendingWindow& w = snapshot[s];
    const WindowID wid = live[l].first;
    if (!find(w.workspace) || userPlaced_.contains(wid) || !isWindowTracked(wid)) continue;
    // A window already in its workspace keeps its current frame; it only stops being a late
    // candidate.
    if (owner(wid) != w.workspace) {
      assignWindow(wid, w.workspace);
      putBackFrame(wid, w.print.frame);
      moved.push_back(wid);
    }
    lateCandidates_.erase(wid);
  }
  // The set is back, so nothing more of this application is awaited, paired or not. Otherwise late
  // matching could later move another of its windows. The ways out above keep these entries and
  // the quit record.
  std::erase_if(pendingWindows_,
                [&](const PendingWindow& p) { return p.print.bundleID == bundleID; });
  if (quitRecords_.erase(bundleID) > 0) saveQuitRecords();
  plat::logf(kLog, plat::Level::Default,
             "%{public}@ restored its %{public}d windows (%{public}d paired): %{public}d moved",
             bundleID, static_cast<int64_t>(live.size()), static_cast<int64_t>(pairs->size()),
             static_cast<int64_t>(moved.size()));
  if (!moved.empty()) postChanged();
  return moved;
}

}  // namespace vemble
