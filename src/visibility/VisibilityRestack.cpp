// Restack and pinned windows: the target's windows raised into focus order on the restack queue
// and checked once, the focused window watched for a moment after a switch, pinned windows kept
// in front, and the stacking queries over the window server's list.

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Accessibility.h"
#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/RunLoop.h"
#include "platform/WindowServer.h"
#include "store/Engine.h"
#include "tracking/WindowTracker.h"
#include "visibility/VisibilityLog.h"
#include "visibility/WindowVisibility.h"
#include "visibility/core/RestackCore.h"
#include "windows/WindowHelpers.h"
#include "workspaces/PauseCalls.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

using visibility::kLog;

namespace {

// The window server's on-screen list without desktop elements, front to back; empty when it
// cannot be read.
std::vector<plat::WinDesc> restackOnScreen() {
  auto list = plat::windowServer().list(plat::kListOnScreenOnly | plat::kListExcludeDesktop);
  return list ? std::move(*list) : std::vector<plat::WinDesc>{};
}

std::string restackJoined(const std::vector<WindowID>& ids, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) out += sep;
    out += std::to_string(ids[i]);
  }
  return out;
}

// Focusing a window of another application, always the same steps.
void focusWindowOf(const plat::AppInfo& app, const plat::AXElement& element) {
  // Resumed first, because a paused process cannot answer the Accessibility calls that follow.
  PauseCalls::resume(app.pid, "focusing one of its windows");
  plat::Accessibility& ax = plat::accessibility();
  // The window is made main and raised before the application is activated, so that the
  // application comes forward with this window on top.
  ax.set(element, plat::ax::kMain, true);
  ax.perform(element, plat::ax::kRaise);
  activateWithoutRaising(app.pid);
  plat::apps().activate(app.pid, true);
}

// Seconds to wait for one raise to show in the window server's list before going on to the next.
constexpr double kRaiseLandLimit = 1.2;

}  // namespace

// Compares the current stacking with the focus order and raises what is out of place. The
// comparison runs on the calling thread, the raises on the restack queue, and the check afterwards
// on the main loop. The flag again allows that check to start one more pass.
void WindowVisibility::restack(const Uuid& target, WindowID front, int64_t seq, bool again) {
  WorkspaceManager& wm = WorkspaceManager::shared();
  // A newer switch or another active workspace makes this request stale; the repeated pass goes
  // through the same test.
  if (seq != switchSeq_ || wm.activeWorkspaceID() != std::optional<Uuid>(target)) return;
  WindowTracker& tracker = WindowTracker::shared();
  const std::vector<WindowID>& mru = tracker.windowMRU();
  std::unordered_map<WindowID, size_t> rank;
  // Rank 0 is the most recent window. emplace keeps the first, more recent place if a window were
  // listed twice.
  for (size_t i = 0; i < mru.size(); ++i) rank.emplace(mru[i], i);

  std::vector<WindowID> live;
  // Only ranked windows get in, which is what makes rank.at() in the sort below valid. Parked
  // windows are left out because raising them serves no visible order.
  for (const plat::WinDesc& d : restackOnScreen())
    if (d.number && d.layer == 0 && wm.owner(*d.number) == target && !parks_.contains(*d.number) &&
        rank.contains(*d.number))
      live.push_back(*d.number);
  std::vector<WindowID> wanted = live;
  std::stable_sort(wanted.begin(), wanted.end(),
                   [&](WindowID a, WindowID b) { return rank.at(a) < rank.at(b); });
  // Also covers an empty list, so wanted.front() below has an element.
  if (live == wanted) return;

  // When the focused window already heads the wanted order, the comparison starts behind it. If it
  // is on screen but not the most recent, the two orders disagree and nothing is raised. If it is
  // not among the live windows, the whole list is compared.
  size_t start = 0;
  if (wanted.front() == front) {
    start = 1;
  } else if (std::find(live.begin(), live.end(), front) != live.end()) {
    plat::logf(kLog, plat::Level::Info, "restack: skipped, %u isn't the most recent here", front);
    return;
  }
  std::vector<WindowID> r = RestackCore::toRaise(live, wanted, start);
  const std::optional<Pid> frontPid = tracker.pid(front);
  std::vector<WindowID> same, others;
  // Walked backwards so that windows further back are raised earlier and later raises land above
  // them. Windows of the front window's process go before it and those of other processes after
  // it. With r of 2, 5, 8, front 1 and only 5 sharing its process, the order becomes 5, 1, 8, 2.
  for (auto it = r.rbegin(); it != r.rend(); ++it) {
    if (*it == front) continue;
    (tracker.pid(*it) == frontPid ? same : others).push_back(*it);
  }
  std::vector<WindowID> order = same;
  order.push_back(front);
  order.insert(order.end(), others.begin(), others.end());

  // Elements are looked up before the job is queued, so the job itself does not touch the tracker.
  // A window without an element is not raised but still counts in wanted.
  std::vector<std::pair<WindowID, plat::AXElement>> pairs;
  for (WindowID w : order)
    if (auto e = tracker.element(w)) pairs.emplace_back(w, *e);
  plat::logf(kLog, plat::Level::Default,
             "restack: was %{public}@, now %{public}@ (raising %{public}@)",
             restackJoined(live, " > "), restackJoined(wanted, " > "), restackJoined(order, " "));

  restackQueue_->async([pairs, wanted, target, front, seq, again, alive = weak()] {
    plat::Accessibility& ax = plat::accessibility();
    plat::Clock& clock = plat::clock();
    std::vector<std::string> notes;
    for (const auto& [wid, element] : pairs) {
      const double t = clock.media();
      const plat::AXError err = ax.perform(element, plat::ax::kRaise);
      const int64_t ms = static_cast<int64_t>((clock.media() - t) * 1000);
      if (err != plat::AXError::Success) {
        notes.push_back(std::to_string(wid) + " " + std::to_string(ms) + "ms err " +
                        std::to_string(static_cast<int32_t>(err)));
        continue;
      }
      if (ms > 100) notes.push_back(std::to_string(wid) + " " + std::to_string(ms) + "ms");
      // Only windows meant to lie behind this one matter. With wanted 4, 7, 9 and window 7 just
      // raised, below holds 9, and window 4 may still be anywhere.
      std::vector<WindowID> below;
      if (auto at = std::find(wanted.begin(), wanted.end(), wid); at != wanted.end())
        below.assign(at + 1, wanted.end());
      // A raise may return before the window server shows its effect, so the next one waits for
      // this one to land. If the limit passes, the loop simply goes on, without a note.
      if (auto waited = waitUntilAbove(wid, below, kRaiseLandLimit); waited && *waited > 0.1)
        notes.push_back(std::to_string(wid) + " landed after " +
                        std::to_string(static_cast<int64_t>(*waited * 1000)) + "ms");
    }
    if (!notes.empty()) {
      std::string text;
      for (size_t i = 0; i < notes.size(); ++i) text += (i ? ", " : "") + notes[i];
      plat::logf(kLog, plat::Level::Default, "restack: slow raises %{public}@", text);
    }
    // Goes back to the main loop and tests the alive flag before reaching for the shared object,
    // which may be gone by then.
    plat::mainLoop().postAfter(
        0.3,
        [wanted, target, front, seq, again, alive] {
          if (auto a = alive.lock(); a && *a)
            WindowVisibility::shared().restackFollowUp(target, front, seq, again, wanted);
        },
        "restack follow-up");
  });
}

// Reads the stacking again and compares it with the wanted order. A window that has left the
// screen since also makes the lists differ. The repeat passes false for again, so there is at most
// one.
void WindowVisibility::restackFollowUp(const Uuid& target, WindowID front, int64_t seq, bool again,
                                       const std::vector<WindowID>& wanted) {
  std::vector<WindowID> now;
  for (const plat::WinDesc& d : restackOnScreen())
    if (d.number && std::find(wanted.begin(), wanted.end(), *d.number) != wanted.end())
      now.push_back(*d.number);
  plat::logf(kLog, plat::Level::Default, "restack: %{public}@ (%{public}@)",
             std::string(now == wanted ? "landed" : "still off"), restackJoined(now, " > "));
  if (again && now != wanted) restack(target, front, seq, false);
}

// Polls the on-screen list about every 15 ms and returns the seconds waited, or nothing once the
// limit has passed. The list runs front to back, so whichever comes first, the window or one from
// below, decides. With below empty, it is enough that the window is listed. The sleep blocks the
// calling thread, so this belongs on a background queue.
std::optional<double> WindowVisibility::waitUntilAbove(WindowID wid,
                                                       const std::vector<WindowID>& below,
                                                       double limit) {
  const std::set<WindowID> b(below.begin(), below.end());
  plat::Clock& clock = plat::clock();
  const double start = clock.media();
  for (;;) {
    bool above = false;
    for (const plat::WinDesc& d : restackOnScreen()) {
      if (!d.number) continue;
      if (*d.number == wid) {
        above = true;
        break;
      }
      if (b.contains(*d.number)) break;
    }
    if (above) return clock.media() - start;
    if (clock.media() - start > limit) return std::nullopt;
    plat::dispatch().sleep(0.015);
  }
}

void WindowVisibility::keepInFront(WindowID wid, const plat::AXElement& element,
                                   const plat::AppInfo& app, const Uuid& target) {
  // The checks read Accessibility attributes synchronously, so a slow application is not watched,
  // and the previous record is dropped rather than left pointing at another window.
  if (slowApps_.contains(app.pid)) {
    lastFocused_.reset();
    return;
  }
  lastFocused_ = Focused{wid, element, app, target};
  // The delays all count from now, not from one another, so the last check comes after 0.6 s.
  for (double d : {0.03, 0.1, 0.25, 0.4, 0.6}) checkInFront(wid, element, app, target, d);
}

void WindowVisibility::checkInFront(WindowID wid, const plat::AXElement& element,
                                    const plat::AppInfo& app, const Uuid& target, double after) {
  later(
      after,
      [this, wid, element, app, target, after] { raiseIfBehind(wid, element, app, target, after); },
      "checkInFront");
}

// Handles two cases: the window still has the focus but lies behind another window of the
// workspace, or its application has moved the focus to another of its windows. Returns true only
// when it raised or focused something.
bool WindowVisibility::raiseIfBehind(WindowID wid, const plat::AXElement& element,
                                     const plat::AppInfo& app, const Uuid& target, double at) {
  WorkspaceManager& wm = WorkspaceManager::shared();
  if (wm.activeWorkspaceID() != std::optional<Uuid>(target)) return false;
  auto front = plat::apps().frontmost();
  // Once another application is in front, the focus is no longer this window's to reclaim.
  if (!front || front->pid != app.pid) return false;
  plat::Accessibility& ax = plat::accessibility();
  auto v = ax.copy(ax.application(app.pid), plat::ax::kFocusedWindow);
  const plat::AXElement* focused = v.ok() ? std::get_if<plat::AXElement>(&v.value) : nullptr;
  std::optional<WindowID> f = focused ? axWindowNumber(*focused) : std::nullopt;
  if (!f) return false;
  if (*f == wid) {
    // The scan below looks at layer 0 only, so a window on another layer could not be found there
    // and would seem covered. A layer that cannot be read counts as 0.
    if (windowLayer(wid).value_or(0) != 0) return false;
    std::optional<WindowID> top;
    for (const plat::WinDesc& d : restackOnScreen())
      if (d.number && d.layer == 0 && wm.owner(*d.number) == target) {
        top = *d.number;
        break;
      }
    if (!top || *top == wid) return false;
    plat::logf(kLog, plat::Level::Default,
               "focused window %u came back behind %u: raising it (at %.2fs)", wid, *top, at);
    ax.perform(element, plat::ax::kRaise);
    return true;
  }
  // Focus on a window outside the target workspace is left alone.
  if (wm.owner(*f) != std::optional<Uuid>(target)) return false;
  WindowTracker& tracker = WindowTracker::shared();
  if (tracker.pid(*f) != std::optional<Pid>(app.pid)) return false;
  // A recent click may mean that the user chose the other window, so the focus is not taken back.
  if (tracker.clickedRecently()) return false;
  plat::logf(kLog, plat::Level::Default,
             "focus moved from %u to %u by its app after the switch: focusing %u again (at %.2fs)",
             wid, *f, wid, at);
  focusWindowOf(app, element);
  return true;
}

// Gives the pinned windows that lie in front of the planned applications' windows, front to back,
// and nothing unless a pinned application is frontmost. With P1, X, P2, A, P3 on screen, where A
// belongs to a planned unpinned application and X to one without a plan, the result is P1, P2.
std::vector<WindowVisibility::PinnedWindow> WindowVisibility::pinnedWindowsInFront(
    const std::vector<AppPlan>& plans) {
  auto front = plat::apps().frontmost();
  if (!front || !front->bundleID || !isPinned(*front->bundleID)) return {};
  std::map<WindowID, PinnedWindow> candidates;
  std::set<Pid> stoppers;
  for (const AppPlan& p : plans) {
    if (!isPinned(p.bundleID)) {
      stoppers.insert(p.app.pid);
      continue;
    }
    if (p.axBlind) continue;
    for (const WindowEntry& w : p.windows)
      candidates.insert_or_assign(w.id, PinnedWindow{w.id, w.element, p.app});
  }
  if (candidates.empty()) return {};
  std::vector<PinnedWindow> out;
  for (const plat::WinDesc& d : restackOnScreen()) {
    if (!d.number || d.layer != 0 || parks_.contains(*d.number)) continue;
    if (auto c = candidates.find(*d.number); c != candidates.end()) {
      out.push_back(c->second);
      continue;
    }
    // The first window of an unpinned planned application ends the scan, since pinned windows
    // behind it were not in front.
    if (d.owner && stoppers.contains(*d.owner)) break;
  }
  return out;
}

// Goes from back to front so that the first entry ends on top. An application is activated only
// when the process changes: for A1, A2, B1 the steps are activate B, raise B1, activate A, raise
// A2, raise A1.
void WindowVisibility::raisePinned(const std::vector<PinnedWindow>& pinned) {
  plat::Accessibility& ax = plat::accessibility();
  std::optional<Pid> previous;
  for (auto it = pinned.rbegin(); it != pinned.rend(); ++it) {
    if (!previous || *previous != it->app.pid) plat::apps().activate(it->app.pid, true);
    previous = it->app.pid;
    ax.perform(it->element, plat::ax::kRaise);
  }
}

void WindowVisibility::keepPinnedOnTop(const std::vector<PinnedWindow>& pinned,
                                       const Uuid& target) {
  // Counted up before the empty test, so a call without pinned windows also cancels the checks
  // still pending from an earlier switch.
  const int64_t g = ++pinnedOnTopSwitch_;
  pinnedOnTop_.clear();
  if (pinned.empty()) return;
  for (const PinnedWindow& p : pinned) pinnedOnTop_.insert(p.id);
  raisePinned(pinned);
  for (double d : {0.03, 0.1, 0.25, 0.4})
    later(
        d,
        [this, g, pinned, target, d] {
          if (pinnedOnTopSwitch_ != g) return;
          if (WorkspaceManager::shared().activeWorkspaceID() != std::optional<Uuid>(target)) return;
          auto front = plat::apps().frontmost();
          // raisePinned activates the first entry's application last, so another one in front
          // means the focus has moved on since.
          if (!front || front->pid != pinned.front().app.pid) return;
          if (!workspaceWindowAbovePinned(target)) return;
          plat::logf(kLog, plat::Level::Default,
                     "pinned window fell behind the switch: raising it (at %.2fs)", d);
          raisePinned(pinned);
        },
        "keepPinnedOnTop");
}

// Scans front to back for a pinned window that comes after a window of the target. With A from the
// target and P pinned, the order A, P gives true and P, A gives false.
bool WindowVisibility::workspaceWindowAbovePinned(const Uuid& target) {
  std::set<WindowID> p = pinnedOnTop_;
  bool seen = false;
  WorkspaceManager& wm = WorkspaceManager::shared();
  for (const plat::WinDesc& d : restackOnScreen()) {
    if (!d.number || d.layer != 0) continue;
    // Each pinned window found is removed from the copy; once none is left, windows further back
    // cannot change the answer.
    if (p.erase(*d.number) > 0) {
      if (seen) return true;
      if (p.empty()) return false;
    } else if (wm.owner(*d.number) == std::optional<Uuid>(target)) {
      seen = true;
    }
  }
  return false;
}

// Frontmost means within the workspace: the first of its layer 0 windows decides, and windows of
// other owners above it are passed over. A caller with several questions can pass one list and
// spare the repeated reads.
bool WindowVisibility::isFrontmost(WindowID wid, const Uuid& in,
                                   const std::vector<plat::WinDesc>* onScreen) {
  WorkspaceManager& wm = WorkspaceManager::shared();
  std::vector<plat::WinDesc> read;
  if (!onScreen) {
    read = restackOnScreen();
    onScreen = &read;
  }
  for (const plat::WinDesc& d : *onScreen)
    if (d.number && d.layer == 0 && wm.owner(*d.number) == std::optional<Uuid>(in))
      return *d.number == wid;
  return false;
}

// Gives the pinned applications with a layer 0 window on screen, most recently used first. The set
// of owners keeps an application with several windows from appearing twice.
std::vector<plat::AppInfo> WindowVisibility::shownPinnedApps(Pid except) {
  std::set<Pid> owners;
  for (const plat::WinDesc& d : restackOnScreen())
    if (d.number && d.layer == 0 && d.owner && *d.owner != except) owners.insert(*d.owner);
  std::vector<plat::AppInfo> out;
  for (Pid pid : owners) {
    auto app = plat::apps().byPid(pid);
    if (!app || app->hidden || !app->bundleID || !isPinned(*app->bundleID)) continue;
    out.push_back(*app);
  }
  const std::vector<Pid>& mru = WindowTracker::shared().appMRU();
  auto rankOf = [&](Pid pid) {
    auto it = std::find(mru.begin(), mru.end(), pid);
    return static_cast<size_t>(it - mru.begin());  // missing: after every one listed
  };
  // Applications missing from the recent list share one rank, and the stable sort leaves them in
  // the ascending process order of the set.
  std::stable_sort(out.begin(), out.end(), [&](const plat::AppInfo& a, const plat::AppInfo& b) {
    return rankOf(a.pid) < rankOf(b.pid);
  });
  return out;
}

}  // namespace vemble
