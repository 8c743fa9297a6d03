// The app pie: the workspace's running applications ranked by recency, faded rule applications and
// pinned items; a pick raises (or hides) the application, keys quit, hide, pin, keep and close.
#include <algorithm>
#include <set>

#include "freeze/SmartFreeze.h"
#include "pie/PieMenu.h"
#include "pies/Pies.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/WindowServer.h"
#include "store/SettingsManager.h"
#include "tracking/WindowTracker.h"
#include "visibility/WindowVisibility.h"
#include "windows/WindowHelpers.h"
#include "workspaces/WorkspaceManager.h"
#include "workspaces/core/AppRuleCore.h"

namespace vemble::Pies {

namespace {

// The workspace pointer refers into the manager's own list, so it must not outlive a change to
// that list. Nothing here stores it: the items' callbacks look it up again through active() when
// they run.
struct Active {
  const Workspace* workspace = nullptr;
  int number = 0;
};

// Empty when the active ID matches no workspace in the list; callers then treat the pie as having
// no workspace to act on.
std::optional<Active> active() {
  WorkspaceManager& wm = WorkspaceManager::shared();
  const std::vector<Workspace>& list = wm.workspaces();
  auto at = std::find_if(list.begin(), list.end(),
                         [&](const Workspace& w) { return w.id == wm.activeWorkspaceID(); });
  if (at == list.end()) return std::nullopt;
  // The number counts from 1, so the first workspace in the list is number 1.
  return Active{&*at, static_cast<int>(at - list.begin()) + 1};
}

// Pins are kept by bundle ID, so an application without one is never pinned.
bool isPinned(const std::optional<std::string>& bundleID) {
  if (!bundleID) return false;
  auto list = SettingsManager::shared().pinnedBundleIDs();
  return std::find(list.begin(), list.end(), *bundleID) != list.end();
}

// Hiding within one workspace is kept apart from the system's own `hidden` flag, so callers that
// want to know whether an application is out of sight test both. Without a bundle ID or an active
// workspace the answer is false.
bool hiddenHere(const plat::AppInfo& app, const std::optional<Active>& a) {
  return app.bundleID && a &&
         WindowVisibility::shared().isHiddenHere(*app.bundleID, a->workspace->id);
}

// The application as it is now; the snapshot when it is gone from the running list.
plat::AppInfo fresh(const plat::AppInfo& app) {
  if (auto now = plat::apps().byPid(app.pid)) return *now;
  plat::AppInfo gone = app;
  // Marked so that callers can test `terminated` instead of handling a missing application
  // separately.
  gone.terminated = true;
  return gone;
}

// A failed read or a value of another type counts as not minimised, so such a window stays among
// the preferred candidates.
bool axMinimized(const plat::AXElement& window) {
  auto value = plat::accessibility().copy(window, plat::ax::kMinimized);
  const bool* flag = value.ok() ? std::get_if<bool>(&value.value) : nullptr;
  return flag && *flag;
}

PieText appNameRun(const plat::AppInfo& app) {
  std::string text = app.name.value_or(app.bundleID.value_or("App"));
  PieImage icon = appIcon(app);
  if (!icon) return PieText::name(std::move(text));
  return PieText::name(std::move(text), PieText::Mark::image(icon));
}

// Appends the runs themselves and not just their text, so the icon attached to a name survives
// inside a longer label.
PieText prefixedRun(const char* text, const PieText& name) {
  PieText out(text);
  out.runs.insert(out.runs.end(), name.runs.begin(), name.runs.end());
  return out;
}

// The unprefixed form must stay the same as the key appItem() sets, or the previous and recent
// keys would name no item. Applications with neither a pin nor a bundle ID, such as some prompts,
// share the key "pinned:prompt".
std::string keyOf(const plat::AppInfo& app, const std::set<Pid>& pinnedSide) {
  if (pinnedSide.contains(app.pid)) return "pinned:" + app.bundleID.value_or("prompt");
  return app.bundleID ? *app.bundleID : "pid" + std::to_string(app.pid);
}

// The first candidate in the window focus history, else in the window list, else any.
std::optional<WindowEntry> mostRecent(const std::vector<WindowEntry>& candidates,
                                      const std::vector<WindowID>& onScreen) {
  // The only case without a result; with at least one candidate the last line always supplies one,
  // which is what lets callers dereference the answer.
  if (candidates.empty()) return std::nullopt;
  auto in = [&](WindowID wid) {
    return std::find_if(candidates.begin(), candidates.end(),
                        [&](const WindowEntry& e) { return e.id == wid; });
  };
  // The history is the outer loop, so the most recently focused window wins whatever the order of
  // the candidates.
  for (WindowID wid : WindowTracker::shared().windowMRU())
    if (auto it = in(wid); it != candidates.end()) return *it;
  for (WindowID wid : onScreen)
    if (auto it = in(wid); it != candidates.end()) return *it;
  return candidates.front();
}

// Reads the application again at the moment of the pick, because it may have been hidden, brought
// to the front or quit since the pie was built.
void pick(const plat::AppInfo& built) {
  plat::AppInfo app = fresh(built);
  if (hidesOnClick(app))
    WindowVisibility::shared().toggleHiddenAsUser(app);
  else
    activateMostRecentWindow(app);
}

PieItem appItem(const plat::AppInfo& app, const Active& a, std::optional<Pid> front) {
  // Counts the windows in this workspace only; the closing label and the delete action depend on
  // it.
  int n = static_cast<int>(windows(app, *a.workspace).size());
  PieText name = appNameRun(app);
  PieImage icon = appIcon(app);
  bool dimmed = app.hidden || hiddenHere(app, a);

  PieItem item;
  item.key = app.bundleID ? *app.bundleID : "pid" + std::to_string(app.pid);
  item.label = hidesOnClick(app) ? prefixedRun("Hide ", name) : name;
  item.icon = icon;
  // An application without an icon gets a shared blank image per window, so the number of small
  // icons still tells the number of windows, up to 4.
  static const PieImage kNoIcon = std::make_shared<const plat::Image>();
  for (int i = 0; i < std::min(n, 4); ++i) item.miniIcons.push_back(icon ? icon : kNoIcon);
  item.isCurrent = front == app.pid;
  item.dimmed = dimmed;
  // The mark appears only when the application's rule names this very workspace, not merely
  // because it has windows here.
  if (app.bundleID && SettingsManager::shared().appWorkspace(*app.bundleID) == a.workspace->id)
    item.owner = OwnerMark{a.number, paletteColor(a.workspace->colorIndex)};
  item.isEnabled = true;
  item.reorderable = true;
  item.badgeKeys = {PieKey::hide};
  item.hideLabel = prefixedRun(dimmed ? "Show " : "Hide ", name);
  // The wording names what would be closed: one window gives "Close the", the name and "window";
  // three give "Close 3", the name and "windows". With none, both the label and the delete action
  // stay unset.
  if (n == 1) {
    item.deleteLabel = prefixedRun("Close the ", name);
    item.deleteLabel->runs.push_back({PieText::Run::Kind::plain, " window", std::nullopt});
  } else if (n >= 2) {
    item.deleteLabel = PieText::of("Close ", n, " ");
    item.deleteLabel->runs.insert(item.deleteLabel->runs.end(), name.runs.begin(), name.runs.end());
    item.deleteLabel->runs.push_back({PieText::Run::Kind::plain, " windows", std::nullopt});
  }
  item.closesAppWindows = n >= 1;
  // The callbacks run after this function has returned, so each holds its own copy of the
  // snapshot. pick() and appKey() bring it up to date before acting.
  item.onSelect = [app](PieAction) { pick(app); };
  item.onKey = [app](PieKey key) { appKey(key, app); };
  if (n >= 1) item.onDelete = [app](bool) { closeWindows(app); };
  return item;
}

// The separator goes in only once there is text before it, so empty parts at the start leave no
// stray separator: "", "a", "b" joined by "," gives "a,b".
std::string joined(const std::vector<std::string>& parts, const char* by) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : by) + p;
  return out;
}

}  // namespace

// Groups the workspace's windows by process and keeps their order within each group. A window
// whose process the tracker does not know is left out.
std::map<Pid, std::vector<WindowID>> windowsByPID(const Workspace& workspace) {
  WindowTracker& tracker = WindowTracker::shared();
  std::map<Pid, std::vector<WindowID>> out;
  for (WindowID wid : workspace.windowIDs)
    if (auto pid = tracker.pid(wid)) out[*pid].push_back(wid);
  return out;
}

// Ranks applications from 0, the most recent, by merging the focus history of windows with that of
// applications. Applications found in neither history get no rank, and callers must allow for
// that.
std::map<Pid, int> appRanks(const Workspace& in) {
  WindowTracker& tracker = WindowTracker::shared();
  std::set<WindowID> here(in.windowIDs.begin(), in.windowIDs.end());
  std::set<Pid> herePids;
  for (WindowID wid : in.windowIDs)
    if (auto pid = tracker.pid(wid)) herePids.insert(*pid);
  std::vector<Pid> list;
  auto listed = [&](Pid pid) { return std::find(list.begin(), list.end(), pid) != list.end(); };
  // The first window that counts decides an application's place. If it has a window elsewhere
  // focused first and one here focused fifth, the fifth place counts.
  for (WindowID wid : tracker.windowMRU()) {
    auto owner = tracker.pid(wid);
    if (!owner || listed(*owner)) continue;
    // An application with windows here counts by those only.
    if (!here.contains(wid) && herePids.contains(*owner)) continue;
    list.push_back(*owner);
  }
  const std::vector<Pid>& history = tracker.appMRU();
  for (size_t j = 0; j < history.size(); ++j) {
    Pid pid = history[j];
    // Applications that have windows but were not placed by the first pass wait for the last loop;
    // here only those without windows are placed.
    if (listed(pid) || tracker.windowCount(pid) > 0) continue;
    // Just after the leading run of applications that the history puts before it.
    size_t k = 0;
    // With the list A, B, C and the history B, A, D, C, the windowless D comes after A and B,
    // which precede it in the history, and before C, giving A, B, D, C. The scan stops at the
    // first application that does not precede it, even if later ones do.
    while (k < list.size() && std::find(history.begin(), history.begin() + static_cast<long>(j),
                                        list[k]) != history.begin() + static_cast<long>(j))
      ++k;
    list.insert(list.begin() + static_cast<long>(k), pid);
  }
  // What is left has windows, but none in the window history that counted, so it goes to the end
  // in the order of the application history.
  for (Pid pid : history)
    if (!listed(pid)) list.push_back(pid);
  std::map<Pid, int> ranks;
  for (size_t i = 0; i < list.size(); ++i) ranks[list[i]] = static_cast<int>(i);
  return ranks;
}

// An application belongs to the workspace if it has a window there or if the workspace lists its
// bundle ID, so one without windows can appear too.
std::vector<plat::AppInfo> apps(const Workspace& in) {
  const std::map<Pid, plat::AppInfo>& managed = managedApps();
  // A set, as both rules can name the same process. It also starts the result in process ID order,
  // which the stable sort keeps when rank and name are equal.
  std::set<Pid> candidates;
  for (const auto& [pid, wids] : windowsByPID(in)) candidates.insert(pid);
  for (const auto& [pid, app] : managed)
    if (app.bundleID &&
        std::find(in.bundleIDs.begin(), in.bundleIDs.end(), *app.bundleID) != in.bundleIDs.end())
      candidates.insert(pid);
  std::vector<plat::AppInfo> out;
  // Processes that are not managed are dropped, and so are pinned applications, which appPie()
  // adds as items of their own.
  for (Pid pid : candidates)
    if (auto it = managed.find(pid); it != managed.end() && !isPinned(it->second.bundleID))
      out.push_back(it->second);
  std::map<Pid, int> ranks = appRanks(in);
  // Unranked applications get the largest value, so they follow all ranked ones and are ordered by
  // name among themselves.
  auto rank = [&](Pid pid) {
    auto it = ranks.find(pid);
    return it == ranks.end() ? std::numeric_limits<int>::max() : it->second;
  };
  std::stable_sort(out.begin(), out.end(), [&](const plat::AppInfo& a, const plat::AppInfo& b) {
    if (rank(a.pid) != rank(b.pid)) return rank(a.pid) < rank(b.pid);
    return a.name.value_or("") < b.name.value_or("");
  });
  return out;
}

// Asked both for the label when an item is built and again when it is picked. It holds only for
// the front application while it is visible here; a missing setting counts as off.
bool hidesOnClick(const plat::AppInfo& app) {
  auto stored = SettingsManager::shared().defaults().get("clickFrontAppHides");
  if (!stored || asBool(*stored) != true) return false;
  auto front = plat::apps().frontmost();
  if (!front || front->pid != app.pid || app.hidden) return false;
  return !hiddenHere(app, active());
}

// Builds the items in the order running applications, faded ones, pinned ones beyond the gap, and
// then works out which application a switch back would go to and the order of recent use.
PieContent appPie() {
  PieContent content;
  content.style = PieStyle::icons;
  content.emptyLabel = "No windows in this workspace";
  std::optional<Active> a = active();
  // Without an active workspace the pie is empty, showing just its label, and its context carries
  // no workspace ID.
  if (!a) {
    content.context = "app";
    return content;
  }
  const Workspace& w = *a->workspace;
  std::optional<Pid> front;
  if (auto f = plat::apps().frontmost()) front = f->pid;

  std::vector<plat::AppInfo> listed = apps(w);
  for (const plat::AppInfo& app : listed) content.items.push_back(appItem(app, *a, front));

  // Two sets, because a running application need not be listed: a pinned one, for example, is
  // running but left out of `listed`.
  std::set<std::string> shown, running;
  for (const plat::AppInfo& app : listed)
    if (app.bundleID) shown.insert(*app.bundleID);
  for (const plat::AppInfo& app : plat::apps().running())
    if (app.bundleID) running.insert(*app.bundleID);
  std::vector<std::string> pinnedList = SettingsManager::shared().pinnedBundleIDs();
  OwnerMark owner{a->number, paletteColor(w.colorIndex)};
  for (const std::string& id :
       AppRuleCore::fadedApps(SettingsManager::shared().apps(w.id), running, shown,
                              std::set<std::string>(pinnedList.begin(), pinnedList.end())))
    if (auto faded = fadedItem(id, owner)) content.items.push_back(std::move(*faded));

  // The first three pinned items go into the gap and the rest to the end of the ring: five pinned
  // items make three in the gap and two on the ring.
  std::vector<PieItem> pinned = pinnedItems();
  for (size_t i = 0; i < pinned.size(); ++i)
    (i < 3 ? content.gap : content.items).push_back(std::move(pinned[i]));

  // The workspace ID is part of the context, so the pies of two workspaces have different
  // contexts.
  content.context = "app|" + w.id.string();
  content.reordersInBook = true;
  // A command without a key is left out of the tip, which therefore always has at least its part
  // about dragging.
  std::vector<std::string> tip;
  if (auto hide = SettingsManager::shared().pieKeyName(PieCommand::hide))
    tip.push_back(*hide + " hides");
  if (auto quit = SettingsManager::shared().pieKeyName(PieCommand::quit))
    tip.push_back(*quit + " quits");
  tip.push_back("drag to reorder");
  content.tip = PieTip{"app", joined(tip, " · ")};
  content.nameTag = NameTag{a->number, paletteColor(w.colorIndex), w.name,      nullptr,
                            0,         PieColor{0x00000000},       std::nullopt};

  std::map<Pid, int> ranks = appRanks(w);
  // Collects the processes whose keys take the "pinned:" prefix. `all` keeps the listed
  // applications first, which matters where the first match wins below.
  std::set<Pid> pinnedSide;
  std::vector<plat::AppInfo> all = listed;
  for (const plat::AppInfo& app : pinnedRunning()) {
    pinnedSide.insert(app.pid);
    all.push_back(app);
  }
  for (const plat::AppInfo& app : WindowTracker::shared().promptsShowing()) {
    pinnedSide.insert(app.pid);
    all.push_back(app);
  }
  plat::SelfApp& self = plat::apps().self();
  // This program counts as an application to switch to only while it runs as a regular one.
  if (self.policy() == plat::Policy::Regular)
    if (auto me = plat::apps().byPid(self.pid())) {
      pinnedSide.insert(me->pid);
      all.push_back(*me);
    }

  auto rankOf = [&](Pid pid) -> std::optional<int> {
    auto it = ranks.find(pid);
    if (it == ranks.end()) return std::nullopt;
    return it->second;
  };
  auto away = [&](const plat::AppInfo& app) { return app.hidden || hiddenHere(app, a); };
  // Both point into `all`, which must not grow from here on.
  const plat::AppInfo* previous = nullptr;
  const plat::AppInfo* firstLeft = nullptr;
  // Looks for the best-ranked application that is neither in front nor hidden. If none of those
  // has a rank, the first of them in `all` is taken; if there are none, no previous key is set.
  for (const plat::AppInfo& app : all) {
    if (app.pid == front || away(app)) continue;
    if (!firstLeft) firstLeft = &app;
    auto r = rankOf(app.pid);
    if (r && (!previous || !rankOf(previous->pid) || *r < *rankOf(previous->pid))) previous = &app;
  }
  if (!previous) previous = firstLeft;
  if (previous) {
    content.previousKey = keyOf(*previous, pinnedSide);
    std::vector<std::string> order;
    // In the log an asterisk marks the front application, and a question mark stands for a missing
    // bundle ID.
    for (const plat::AppInfo& app : listed)
      order.push_back((app.pid == front ? "*" : "") + app.bundleID.value_or("?"));
    plat::logf(kLog, plat::Level::Info, "app pie: previous app %{public}@, order %{public}@",
               *content.previousKey, joined(order, " "));
  }

  // Keeps the first place of a key, since one application can be in `all` twice and two processes
  // can share a bundle ID and so a key.
  auto addRecent = [&](const std::string& key) {
    if (std::find(content.recentKeys.begin(), content.recentKeys.end(), key) ==
        content.recentKeys.end())
      content.recentKeys.push_back(key);
  };
  // The order of recent use begins with the front application, whether or not it is ranked or
  // hidden.
  for (const plat::AppInfo& app : all)
    if (app.pid == front) addRecent(keyOf(app, pinnedSide));
  // Two rounds: first the visible applications by rank, then the hidden ones by rank, so a hidden
  // application comes after every visible one even if it was used later.
  for (bool hidden : {false, true}) {
    std::vector<const plat::AppInfo*> group;
    for (const plat::AppInfo& app : all)
      if (app.pid != front && rankOf(app.pid) && away(app) == hidden) group.push_back(&app);
    std::stable_sort(group.begin(), group.end(),
                     [&](auto* x, auto* y) { return *rankOf(x->pid) < *rankOf(y->pid); });
    for (const plat::AppInfo* app : group) addRecent(keyOf(*app, pinnedSide));
  }
  // Applications without a rank are named separately. A key already among the recent ones is
  // skipped, as another process with the same key may have a rank.
  for (const plat::AppInfo& app : all) {
    std::string key = keyOf(app, pinnedSide);
    if (app.pid != front && !rankOf(app.pid) &&
        std::find(content.recentKeys.begin(), content.recentKeys.end(), key) ==
            content.recentKeys.end())
      content.unrankedKeys.insert(key);
  }
  return content;
}

// Keeps the order of the window server's list, where the position serves as depth, 0 being the
// front. If the list cannot be read the result is empty, and every window then counts as off
// screen.
std::vector<WindowID> frontToBack() {
  std::vector<WindowID> out;
  auto list = plat::windowServer().list(plat::kListOnScreenOnly | plat::kListExcludeDesktop);
  if (!list) return out;
  for (const plat::WinDesc& d : *list)
    if (d.number) out.push_back(*d.number);
  return out;
}

// Chooses one window, brings it and its application forward, then restacks the application's other
// windows in this workspace beneath it. The restacking waits until the application is really
// active.
void activateMostRecentWindow(const plat::AppInfo& built) {
  plat::AppInfo app = fresh(built);
  std::optional<Active> a = active();
  if (app.terminated || !a) return;
  // Comes before the windows are collected, so that an application hidden in this workspace is
  // shown again first.
  WindowVisibility::shared().showHere(app, true);
  std::vector<WindowEntry> wins = windows(app, *a->workspace);
  // Minimised windows are considered only when the application has no others here.
  std::vector<WindowEntry> visible;
  for (const WindowEntry& e : wins)
    if (!axMinimized(e.element)) visible.push_back(e);
  const std::vector<WindowEntry>& candidates = visible.empty() ? wins : visible;
  plat::Apps& apps = plat::apps();
  // With no window in this workspace there is nothing to raise, so only the application itself is
  // activated.
  if (candidates.empty()) {
    apps.activate(app.pid, true);
    return;
  }
  std::vector<WindowID> onScreen = frontToBack();
  WindowEntry target = *mostRecent(candidates, onScreen);

  plat::Accessibility& ax = plat::accessibility();
  // True only when all its windows here are minimised, because otherwise the target comes from the
  // visible ones.
  if (axMinimized(target.element))
    ax.set(target.element, plat::ax::kMinimized, plat::AXValue(false));
  SmartFreeze::shared().resume(app.pid, "focusing one of its windows");
  ax.set(target.element, plat::ax::kMain, plat::AXValue(true));
  ax.perform(target.element, plat::ax::kRaise);
  activateWithoutRaising(app.pid);
  apps.activate(app.pid, true);
  WindowTracker::shared().noteFocused(target.id, app.pid);

  // The others from back to front, so the front-most of them ends just under the target; one
  // not on screen counts as furthest back.
  std::vector<WindowEntry> others;
  // Drawn from the visible windows only, so the restacking leaves minimised ones where they are.
  for (const WindowEntry& e : visible)
    if (e.id != target.id) others.push_back(e);
  auto depth = [&](WindowID wid) {
    auto it = std::find(onScreen.begin(), onScreen.end(), wid);
    return it == onScreen.end() ? -1L : static_cast<long>(it - onScreen.begin());
  };
  std::stable_sort(others.begin(), others.end(), [&](const WindowEntry& x, const WindowEntry& y) {
    long dx = depth(x.id), dy = depth(y.id);
    // Each raise puts a window on top, so the deepest must go first: depths 0, 3, 5 and off screen
    // are raised as off screen, 5, 3, 0. Two windows that are both off screen compare as equal and
    // keep their order.
    if (dx < 0 || dy < 0) return dx < 0 && dy >= 0;
    return dx > dy;
  });
  std::vector<std::string> numbers;
  for (const WindowEntry& e : others) numbers.push_back(std::to_string(e.id));
  plat::logf(kLog, plat::Level::Info, "app pick %{public}@: %{public}u on top, raising %{public}@",
             app.bundleID.value_or("?"), target.id, joined(numbers, ","));
  if (others.empty()) return;
  // Holds copies, as it may run after this function has returned. The target is raised once more
  // at the end because each of the others has just gone above it.
  auto raise = [others, target] {
    plat::Accessibility& x = plat::accessibility();
    for (const WindowEntry& e : others) x.perform(e.element, plat::ax::kRaise);
    x.perform(target.element, plat::ax::kRaise);
  };
  // Activation may not have taken effect yet, so the state is read again; the windows are
  // restacked now or once a later check finds the application active.
  plat::AppInfo now = fresh(app);
  if (now.active) {
    raise();
    return;
  }
  if (now.terminated) return;
  // The first check comes after 0.02 s with 24 more allowed, so the wait ends after 25 checks,
  // about half a second.
  plat::mainLoop().postAfter(
      0.02, [app, raise] { raiseWhenActive(app, 24, raise); }, "Pies.raiseWhenActive");
}

// Checks, then posts itself again with one try fewer, so the main loop is not blocked. The action
// runs at most once; if the tries run out or the application quits, it is dropped silently.
void raiseWhenActive(const plat::AppInfo& app, int tries, std::function<void()> action) {
  plat::AppInfo now = fresh(app);
  if (now.active) {
    action();
    return;
  }
  if (tries < 1 || now.terminated) return;
  plat::mainLoop().postAfter(
      0.02, [app, tries, action = std::move(action)] { raiseWhenActive(app, tries - 1, action); },
      "Pies.raiseWhenActive");
}

// ---- Keys ----

void appKey(PieKey key, const plat::AppInfo& built) {
  // The key acts on the application's present state. Without an active workspace, keep and close
  // do nothing, while quit, hide and pin still work.
  plat::AppInfo app = fresh(built);
  std::optional<Active> a = active();
  switch (key) {
    case PieKey::quit: {
      // An unpinned application that is also open in another workspace is not quit; only its
      // windows here are closed, so the others survive. A pinned one is always quit.
      if (!isPinned(app.bundleID) && a && openElsewhere(app, *a->workspace)) {
        plat::logf(kLog, plat::Level::Default,
                   "Q on %{public}@: open in other workspaces, closing its %d windows here",
                   app.bundleID.value_or("?"),
                   static_cast<int>(windows(app, *a->workspace).size()));
        closeWindows(app);
        return;
      }
      // Resumed before the request, so that a frozen application is able to act on it.
      SmartFreeze::shared().resume(app.pid, "quit from the app pie");
      plat::apps().terminate(app.pid);
      return;
    }
    case PieKey::hide: {
      // Read before the toggle, which changes it. Showing an application also brings its latest
      // window forward; hiding one ends with the toggle.
      bool wasHidden = app.hidden || hiddenHere(app, a);
      WindowVisibility::shared().toggleHiddenAsUser(app);
      if (wasHidden) activateMostRecentWindow(app);
      return;
    }
    case PieKey::pin:
      // Turns the pin around; an application without a bundle ID cannot be pinned and is left
      // alone.
      if (app.bundleID)
        WorkspaceManager::shared().setPinned(*app.bundleID, !isPinned(app.bundleID));
      return;
    case PieKey::keep:
      if (app.bundleID && a) keepHere(*app.bundleID, *a->workspace);
      return;
    case PieKey::close: {
      if (!a) return;
      // Closes a single window, unlike closeWindows(): the most recently focused one that is not
      // minimised, or a minimised one when there is no other.
      std::vector<WindowEntry> wins = windows(app, *a->workspace);
      std::vector<WindowEntry> candidates;
      for (const WindowEntry& e : wins)
        if (!axMinimized(e.element)) candidates.push_back(e);
      if (candidates.empty()) candidates = wins;
      if (candidates.empty()) return;
      std::optional<WindowEntry> target = mostRecent(candidates, frontToBack());
      axClose(target->element);
      return;
    }
    default:
      return;
  }
}

// Closes all of the application's windows in the active workspace, minimised ones included, and
// leaves those in other workspaces open.
void closeWindows(const plat::AppInfo& app) {
  std::optional<Active> a = active();
  if (!a) return;
  WindowTracker::shared().forgetIntent();
  for (const WindowEntry& e : windows(app, *a->workspace)) axClose(e.element);
}

void keepHere(const std::string& bundleID, const Workspace& in) {
  SettingsManager& settings = SettingsManager::shared();
  WorkspaceManager& wm = WorkspaceManager::shared();
  // The decision depends on the present rule, this workspace and the pin: a rule is set, cleared
  // or refused. A refusal changes no setting and is only signalled by the pie.
  switch (AppRuleCore::keep(settings.appWorkspace(bundleID), in.id, isPinned(bundleID))) {
    case AppRuleCore::Keep::setRule:
      wm.setAppWorkspace(bundleID, in.id);
      break;
    case AppRuleCore::Keep::clearRule:
      wm.setAppWorkspace(bundleID, std::nullopt);
      break;
    case AppRuleCore::Keep::refuse:
      PieMenu::shared().reject();
      break;
  }
  // Reads the setting again after the change, so the log tells the outcome and not the intention,
  // also after a refusal.
  plat::logf(kLog, plat::Level::Info, "K on %{public}@: now %{public}@", bundleID,
             settings.appWorkspace(bundleID) == in.id ? "kept here" : "free");
}

// Counts an application as open elsewhere if another workspace holds one of its windows, matched
// by process, or lists its bundle ID, even with no window there. The quit key relies on this to
// choose between quitting and closing.
bool openElsewhere(const plat::AppInfo& app, const Workspace& besides) {
  const std::map<WindowID, Pid>& owners = WindowTracker::shared().windowPIDs();
  for (const Workspace& w : WorkspaceManager::shared().workspaces()) {
    if (w.id == besides.id) continue;
    for (WindowID wid : w.windowIDs)
      if (auto it = owners.find(wid); it != owners.end() && it->second == app.pid) return true;
    if (app.bundleID &&
        std::find(w.bundleIDs.begin(), w.bundleIDs.end(), *app.bundleID) != w.bundleIDs.end())
      return true;
  }
  return false;
}

}  // namespace vemble::Pies
