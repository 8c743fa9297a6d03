// The window pie: the front application's windows in the active workspace, most recently focused
// first; bring one forward, minimise or bring it back, close it; and the switcher's quick tap.
#include <algorithm>

#include "base/Text.h"
#include "freeze/SmartFreeze.h"
#include "pies/Pies.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "store/SoundManager.h"
#include "tracking/WindowTracker.h"
#include "windows/WindowHelpers.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble::Pies {

namespace {

// `workspace` points into the manager's own list, so a Front holds only as long as that list is
// not changed; use it at once and do not store it. `number` counts from 1.
struct Front {
  const Workspace* workspace = nullptr;
  int number = 0;
  plat::AppInfo app;
};

// The active workspace and a front application the pies manage; none otherwise.
std::optional<Front> front() {
  WorkspaceManager& wm = WorkspaceManager::shared();
  const std::vector<Workspace>& list = wm.workspaces();
  auto at = std::find_if(list.begin(), list.end(),
                         [&](const Workspace& w) { return w.id == wm.activeWorkspaceID(); });
  if (at == list.end()) return std::nullopt;
  auto app = plat::apps().frontmost();
  // Turning away an application without a bundle identifier here is what lets windowPie and
  // cycleWindows dereference `bundleID` unchecked.
  if (!app || !app->bundleID || WorkspaceManager::ignoredBundleIDs().contains(*app->bundleID))
    return std::nullopt;
  return Front{&*at, static_cast<int>(at - list.begin()) + 1, *app};
}

bool minimized(const plat::AXElement& window) {
  // A failed read, or a value that is not a bool, counts as not minimised.
  auto value = plat::accessibility().copy(window, plat::ax::kMinimized);
  const bool* flag = value.ok() ? std::get_if<bool>(&value.value) : nullptr;
  return flag && *flag;
}

// Windows by focus recency; those never focused after all others, in their given order.
std::vector<WindowEntry> byRecency(std::vector<WindowEntry> wins) {
  const std::vector<WindowID>& mru = WindowTracker::shared().windowMRU();
  // A window missing from the history ranks as the history's length, so all such windows tie and
  // the stable sort keeps their order. With history 7, 3 the windows 5, 3, 9, 7 become 7, 3, 5, 9.
  auto rank = [&](WindowID wid) { return std::find(mru.begin(), mru.end(), wid) - mru.begin(); };
  std::stable_sort(wins.begin(), wins.end(), [&](const WindowEntry& a, const WindowEntry& b) {
    return rank(a.id) < rank(b.id);
  });
  return wins;
}

// Shared by the pie's pick and by cycleWindows. The minimised state is read afresh, since a pick
// can come well after the pie was built. The window is made main and raised before its application
// is activated, so the application comes forward with this window already chosen.
void bringForward(WindowID wid, const plat::AXElement& window, const plat::AppInfo& app) {
  plat::Accessibility& ax = plat::accessibility();
  if (minimized(window)) ax.set(window, plat::ax::kMinimized, plat::AXValue(false));
  SmartFreeze::shared().resume(app.pid, "focusing one of its windows");
  ax.set(window, plat::ax::kMain, plat::AXValue(true));
  ax.perform(window, plat::ax::kRaise);
  activateWithoutRaising(app.pid);
  plat::apps().activate(app.pid, true);
  WindowTracker::shared().noteFocused(wid, app.pid);
}

// The one spelling of a window's key: items, `recentKeys` and `unrankedKeys` must agree on it to
// mean the same window.
std::string key(WindowID wid) {
  return "w" + std::to_string(wid);
}

}  // namespace

// Builds two orders from one list: `items` holds every window by recency, while `recentKeys` names
// a subset with minimised windows last and the focused one first. Without a usable front
// application the result has no items, just the empty label and a bare context.
PieContent windowPie() {
  PieContent content;
  content.style = PieStyle::icons;
  content.emptyLabel = "No windows";
  std::optional<Front> f = front();
  if (!f) {
    content.context = "window";
    return content;
  }
  const plat::AppInfo& app = f->app;
  std::string appName = app.name.value_or("Window");
  // None when no focused window is known; the comparisons with a window's id below are then false,
  // and no item is current.
  std::optional<WindowID> focused = focusedWindowID(app);
  std::vector<WindowEntry> wins = byRecency(windows(app, *f->workspace));
  PieImage icon = appIcon(app);
  const std::vector<WindowID>& mru = WindowTracker::shared().windowMRU();
  auto inHistory = [&](WindowID wid) {
    return std::find(mru.begin(), mru.end(), wid) != mru.end();
  };

  plat::Accessibility& ax = plat::accessibility();
  for (const WindowEntry& win : wins) {
    auto read = ax.copy(win.element, plat::ax::kTitle);
    const std::string* raw = read.ok() ? std::get_if<std::string>(&read.value) : nullptr;
    // A failed read, an empty title and one of blanks alone all end up as the application's name,
    // so the labels below have something to show.
    std::string title = raw ? text::trimmed(*raw) : "";
    if (title.empty()) title = appName;
    bool isMinimized = minimized(win.element);

    PieItem item;
    item.key = key(win.id);
    item.label = PieText(title);
    item.icon = icon;
    item.isCurrent = focused == win.id;
    item.dimmed = isMinimized;
    item.deleteLabel = PieText::of("Close ", title);
    item.minimizeLabel = PieText((isMinimized ? "Bring Back " : "Minimize ") + title);
    item.badgeKeys = {PieKey::minimize, PieKey::close};
    item.reorderable = true;
    // The handlers outlive this function, while `win` refers into the local `wins`; they must
    // capture copies.
    WindowID wid = win.id;
    plat::AXElement element = win.element;
    item.onSelect = [wid, element, app](PieAction) { bringForward(wid, element, app); };
    // `isMinimized` is the state at build time, so the key does what the item's label offered,
    // even if the window has changed since.
    item.onKey = [element, isMinimized](PieKey k) {
      if (k == PieKey::minimize) {
        if (isMinimized)
          plat::accessibility().set(element, plat::ax::kMinimized, plat::AXValue(false));
        else
          minimize(element);
      } else if (k == PieKey::close) {
        axClose(element);
      }
    };
    content.items.push_back(std::move(item));
  }

  // The recent windows: shown before minimised, the focused one first.
  std::vector<WindowEntry> recent, recentMinimized;
  for (const WindowEntry& win : wins) {
    // A window neither in the focus history nor focused now has no place in the recent order; it
    // goes to `unrankedKeys` but keeps its item.
    if (!inHistory(win.id) && focused != win.id) {
      content.unrankedKeys.insert(key(win.id));
      continue;
    }
    (minimized(win.element) ? recentMinimized : recent).push_back(win);
  }
  recent.insert(recent.end(), recentMinimized.begin(), recentMinimized.end());
  auto first = std::find_if(recent.begin(), recent.end(),
                            [&](const WindowEntry& w) { return focused == w.id; });
  // Moves the focused window to the front and shifts those before it by one: A, B, C with C
  // focused becomes C, A, B. It is needed because the focused window may be missing from the
  // history, and so sorted late, or be minimised.
  if (first != recent.end()) std::rotate(recent.begin(), first, first + 1);
  for (const WindowEntry& win : recent) content.recentKeys.push_back(key(win.id));

  // Workspace and application are both part of the context, so the same application in two
  // workspaces gets two different contexts.
  content.context = "window|" + f->workspace->id.string() + "|" + *app.bundleID;
  content.reordersInBook = true;
  content.letters = true;
  content.nameTag = NameTag{0,
                            PieColor{0x00000000},
                            appName,
                            icon,
                            f->number,
                            paletteColor(f->workspace->colorIndex),
                            f->workspace->name};
  return content;
}

// Steps through the order windows() gives, not byRecency: each step focuses a window, so a recency
// order would shift between steps. Minimised windows are left out, and with fewer than two others
// nothing happens.
void cycleWindows(bool backward) {
  std::optional<Front> f = front();
  if (!f) return;
  std::vector<WindowEntry> list;
  for (const WindowEntry& win : windows(f->app, *f->workspace))
    if (!minimized(win.element)) list.push_back(win);
  if (list.size() < 2) return;
  std::optional<WindowID> focused = focusedWindowID(f->app);
  // Stays 0 when the focused window is unknown or was left out as minimised; a forward step then
  // lands on the second window.
  size_t cur = 0;
  for (size_t i = 0; i < list.size(); ++i)
    if (focused == list[i].id) cur = i;
  // Going back adds size − 1 because the indices are unsigned and 0 − 1 would wrap: with 4
  // windows, from 0, (0 + 3) % 4 is 3.
  size_t step = backward ? list.size() - 1 : 1;
  const WindowEntry& target = list[(cur + step) % list.size()];
  plat::logf(kLog, plat::Level::Default, "Cmd+` cycle %{public}@: %{public}d windows, → %{public}u",
             *f->app.bundleID, static_cast<int>(list.size()), target.id);
  bringForward(target.id, target.element, f->app);
  SoundManager::shared().play("Tink");
}

}  // namespace vemble::Pies
