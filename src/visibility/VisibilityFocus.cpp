// Focus hand-back: which window of a workspace gets focus, moving focus away from an application
// that should not hold it, the desktop or this program when there is nothing to focus, and the
// checks that keep the front where a switch put it.

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Accessibility.h"
#include "platform/Apps.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/WindowServer.h"
#include "store/Engine.h"
#include "tracking/WindowTracker.h"
#include "visibility/FocusSink.h"
#include "visibility/VisibilityLog.h"
#include "visibility/WindowVisibility.h"
#include "visibility/core/WindowOrder.h"
#include "windows/WindowHelpers.h"
#include "workspaces/Displays.h"
#include "workspaces/PauseCalls.h"
#include "workspaces/WorkspaceManager.h"
#include "workspaces/core/PerDisplayCore.h"

namespace vemble {

using visibility::kLog;

namespace {

// Finder owns the desktop, so bringing it forward is how the desktop itself gets focus.
constexpr std::string_view kFinder = "com.apple.finder";

std::string focusName(const plat::AppInfo& app) {
  return app.bundleID.value_or("?");
}

// With per-display switching, a window counts only when shown, and while one display switches,
// only on that display.
bool onRightDisplay(WorkspaceManager& wm, WindowID wid) {
  if (!wm.perDisplay()) return true;
  if (!wm.isShown(wid)) return false;
  const std::optional<std::string>& switching = wm.switchingDisplay();
  if (!switching) return true;
  // Loaded only while a single display switches; the tests above settle the other cases without
  // it.
  Displays::Loaded displays = Displays::load();
  std::optional<std::string> display;
  if (auto frame = wm.windowFrame(wid)) display = PerDisplayCore::display(*frame, displays.all);
  // A window whose frame can't be read, or that lies on no known display, counts as being on the
  // main display. Without a main display either, it doesn't count at all.
  if (!display) display = displays.main;
  return display && *display == *switching;
}

}  // namespace

FocusSink& FocusSink::shared() {
  return plat::services().get<FocusSink>();
}

// Tries the desktop first and falls back to this program's own sink. `except` is the application
// focus is being taken from: when that is Finder the desktop is skipped, or focus would go
// straight back to it. An empty `except` excludes nobody.
void FocusSink::take(std::optional<Pid> except) {
  std::vector<plat::AppInfo> finders = plat::apps().byBundleID(kFinder);
  if (!finders.empty() && finders.front().pid != except && focusDesktop(finders.front().pid)) {
    plat::logf(kLog, plat::Level::Info, "empty workspace: the desktop has focus");
    return;
  }
  // The sink is key before this program comes forward, so that coming forward leaves the keyboard
  // with it and not with a window parked away.
  plat::apps().focusSink();
  plat::SelfApp& self = plat::apps().self();
  activateWithoutRaising(self.pid());
  self.activate(true);
}

// Filters the plans down to windows that could take focus in `target`, then picks in three passes:
// the most recently used, the frontmost on screen, the first in plan order. Only the first pass
// sets `recent`, which callers need before they hold the window in front. Returns nothing when no
// window qualifies. Candidates point into `plans`, so these must stay unchanged during the call.
std::optional<WindowVisibility::FocusChoice> WindowVisibility::focusChoice(
    const Uuid& target, const std::vector<const AppPlan*>& plans, std::optional<Pid> except,
    const MinimizedTest& minimized, const std::vector<plat::WinDesc>* onScreen) {
  WorkspaceManager& wm = WorkspaceManager::shared();
  // Where each candidate is in the plans; only the chosen one is copied out.
  struct Candidate {
    const AppPlan* plan;
    const WindowEntry* window;
  };
  // In plan order while collected; then sorted by window, the first of a window kept.
  std::vector<Candidate> candidates;
  auto choice = [](const Candidate& c, bool recent) {
    return FocusChoice{c.window->id, c.window->element, c.plan->app, recent};
  };
  for (const AppPlan* plan : plans) {
    const AppPlan& p = *plan;
    if (p.axBlind || isPinned(p.bundleID) || p.app.pid == except) continue;
    // The live flag wins over the one in the plan, which may be older by now. A hide of ours
    // doesn't rule the application out; one by the user does.
    auto live = plat::apps().flagsByPid(p.app.pid);
    if ((live ? live->hidden : p.app.hidden) && !isOurs(p.app.pid)) continue;
    if (isHiddenHere(p.bundleID, target)) continue;
    for (const WindowEntry& w : p.windows) {
      if (wm.owner(w.id) != std::optional<Uuid>(target) || !onRightDisplay(wm, w.id)) continue;
      // Tested last because it can cost an Accessibility read per window, as it does when
      // focusAway calls.
      if (minimized(w.id, w.element)) continue;
      candidates.push_back({&p, &w});
    }
  }
  if (candidates.empty()) return std::nullopt;
  // Each candidate by window, the first of a window kept: a key per candidate is sorted rather
  // than the candidates.
  std::vector<uint64_t> keys, scratch;
  keys.reserve(candidates.size());
  // The candidate's index is the low part of its key, so equal windows sort by plan order. With
  // window 7 at indices 2 and 5, a search for (7, 0) lands on (7, 2), the first one collected.
  for (size_t i = 0; i < candidates.size(); ++i)
    keys.push_back(WindowOrder::key(candidates[i].window->id, static_cast<uint32_t>(i)));
  WindowOrder::sortByWindow(keys, scratch);
  auto find = [&candidates, &keys](WindowID wid) -> const Candidate* {
    auto it = std::lower_bound(keys.begin(), keys.end(), WindowOrder::key(wid, 0));
    return it != keys.end() && WindowOrder::window(*it) == wid ? &candidates[WindowOrder::low(*it)]
                                                               : nullptr;
  };
  for (WindowID w : WindowTracker::shared().windowMRU())
    if (const Candidate* c = find(w)) return choice(*c, true);
  // Declared outside the branch because `onScreen` may point into it until the search below is
  // done. If the list can't be read, the pointer stays null and the choice falls through to plan
  // order.
  std::optional<std::vector<plat::WinDesc>> read;
  if (!onScreen) {
    read = plat::windowServer().list(plat::kListOnScreenOnly | plat::kListExcludeDesktop);
    if (read) onScreen = &*read;
  }
  if (onScreen)
    for (const plat::WinDesc& d : *onScreen)
      if (d.number)
        if (const Candidate* c = find(*d.number)) return choice(*c, false);
  // Only the keys were sorted, so the front of `candidates` is still the first in plan order.
  return choice(candidates.front(), false);
}

// Plans the running applications afresh, since no layout need be under way, and focuses the best
// window outside `from`. When there is none, focus goes to a pinned application already in front,
// the desktop or the sink, by way of focusNothing.
void WindowVisibility::focusAway(const plat::AppInfo& from) {
  const std::optional<Uuid> target = WorkspaceManager::shared().activeWorkspaceID();
  if (!target) return;
  std::vector<AppPlan> plans;
  for (const plat::AppInfo& a : plat::apps().running())
    if (auto p = plan(a, *target, std::nullopt, slowApps_.contains(a.pid)))
      plans.push_back(std::move(*p));
  // Pointers are taken only once `plans` is complete; adding to it later could move its elements
  // and leave them dangling.
  std::vector<const AppPlan*> candidates;
  for (const AppPlan& p : plans) candidates.push_back(&p);
  auto choice = focusChoice(*target, candidates, from.pid, [](WindowID, const plat::AXElement& e) {
    return axBool(e, plat::ax::kMinimized);
  });
  if (!choice) {
    focusNothing(from.pid);
    return;
  }
  // Resumed first, because a paused process can't answer the Accessibility calls that follow.
  PauseCalls::resume(choice->app.pid, "focusing one of its windows");
  plat::Accessibility& ax = plat::accessibility();
  // The window is made main and raised before its application is activated, so that the
  // application comes forward with this window and not another of its own.
  ax.set(choice->element, plat::ax::kMain, true);
  ax.perform(choice->element, plat::ax::kRaise);
  activateWithoutRaising(choice->app.pid);
  plat::apps().activate(choice->app.pid, true);
  // A window found only by screen or plan order is a fallback, so it isn't held in front.
  if (choice->recent) keepInFront(choice->wid, choice->element, choice->app, *target);
}

// A pinned application in front may keep focus, as it belongs to no single workspace, unless it is
// the very one focus is leaving.
void WindowVisibility::focusNothing(std::optional<Pid> except) {
  auto front = plat::apps().frontmost();
  if (front && front->pid != except && front->bundleID && isPinned(*front->bundleID)) return;
  FocusSink::shared().take(except);
}

// Posts two independent checks, 0.1 and 0.25 seconds from now, so that an application taking the
// front after the first is still caught by the second. The closures hold copies, because the
// caller's data is gone by the time they run.
void WindowVisibility::keepFocus(const plat::AppInfo& app, const Uuid& target) {
  for (double d : {0.1, 0.25})
    plat::mainLoop().postAfter(
        d,
        [app, target] {
          if (!Engine::running()) return;
          WindowVisibility::shared().keepFocusCheck(app, target);
        },
        "keepFocus");
}

// Gives the front back to `app` only if the application now there is a regular, unpinned one with
// nothing in `target`, and no launch or switcher choice accounts for it. The cheap tests come
// first, and the window list is read only when they leave the question open.
void WindowVisibility::keepFocusCheck(const plat::AppInfo& app, const Uuid& target) {
  WorkspaceManager& wm = WorkspaceManager::shared();
  if (wm.isSwitching() || wm.activeWorkspaceID() != std::optional<Uuid>(target)) return;
  auto live = plat::apps().byPid(app.pid);
  if (!live || live->terminated) return;
  auto front = plat::apps().frontmost();
  if (!front || front->pid == app.pid || front->pid == plat::apps().self().pid()) return;
  if (front->policy != plat::Policy::Regular) return;
  if (front->bundleID && isPinned(*front->bundleID)) return;
  WindowTracker& tracker = WindowTracker::shared();
  // Either of these means the user may have asked for the new front application, so taking focus
  // back would undo that choice.
  if (tracker.hasLaunchIntent() || tracker.switcherChosenRecently()) return;
  bool giveBack = front->bundleID && isHiddenHere(*front->bundleID, target);
  if (!giveBack) {
    std::vector<WindowEntry> windows;
    // A slow application is judged by the windows already known, as listing them here would hold
    // up the main thread. A frozen one isn't asked: its list stays empty, so it counts as having
    // nothing here and loses the front.
    if (slowApps_.contains(front->pid))
      windows = tracker.knownWindows(front->pid);
    else if (!PauseCalls::isFrozen(front->pid))
      windows = trackableWindowList(front->pid);
    bool here = false;
    for (const WindowEntry& w : windows) {
      // With per-display switching several workspaces can be visible at once, so a window shown on
      // any display is enough. Otherwise it must belong to `target`.
      if (wm.perDisplay() ? wm.isShown(w.id) : wm.owner(w.id) == std::optional<Uuid>(target)) {
        here = true;
        break;
      }
    }
    giveBack = !here;
  }
  if (!giveBack) return;
  plat::logf(kLog, plat::Level::Default,
             "focus: %{public}@ took the front after a switch, giving it back to %{public}@",
             focusName(*front), focusName(app));
  activateWithoutRaising(app.pid);
  plat::apps().activate(app.pid, true);
}

void WindowVisibility::keepFocusHere(const plat::AppInfo& app) {
  if (!Engine::running()) return;
  // The front is read again, since it may have moved on since the hand-over; focus is then left
  // alone.
  auto front = plat::apps().frontmost();
  if (!front || front->pid != app.pid) return;
  plat::logf(kLog, plat::Level::Default,
             "%{public}@ was handed the front (an app hid or quit), focus stays here",
             focusName(app));
  focusAway(app);
}

void WindowVisibility::keepHiddenHere(const plat::AppInfo& app) {
  // Hides per workspace are kept by bundle ID, so an application without one can't be hidden here.
  if (!Engine::running() || !app.bundleID) return;
  const std::optional<Uuid> active = WorkspaceManager::shared().activeWorkspaceID();
  if (!active || !isHiddenHere(*app.bundleID, *active)) return;
  auto front = plat::apps().frontmost();
  if (!front || front->pid != app.pid) return;
  plat::logf(kLog, plat::Level::Default,
             "hidden here: %{public}@ was handed the front, moving focus here", *app.bundleID);
  focusAway(app);
}

// Without a particular window, all windows of the application are raised, so the prompt comes up
// whichever one it is. An application that has ended meanwhile is skipped.
void WindowVisibility::showPrompt(const plat::AppInfo& app,
                                  const std::optional<plat::AXElement>& window) {
  auto live = plat::apps().byPid(app.pid);
  if (!live || live->terminated) return;
  plat::Accessibility& ax = plat::accessibility();
  if (window)
    ax.perform(*window, plat::ax::kRaise);
  else
    for (const plat::AXElement& w : axWindowList(app.pid)) ax.perform(w, plat::ax::kRaise);
  activateWithoutRaising(app.pid);
  plat::apps().activate(app.pid, true);
  // Only the process is reported, as no window number is known here.
  WindowTracker::shared().noteFocused(std::nullopt, app.pid);
}

}  // namespace vemble
