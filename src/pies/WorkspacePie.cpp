// The workspace pie: one item per workspace and the "+" item in the gap; switch, move the window
// the user works in (following it or staying), make, rename, delete, open apps and reorder.
#include <algorithm>

#include "pies/Pies.h"
#include "pies/RenameField.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "tracking/WindowTracker.h"
#include "workspaces/AutoNamerLive.h"
#include "workspaces/Displays.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble::Pies {

namespace {

// What every item of one build shares.
struct Build {
  // The active workspace as the pie was built; it decides which items accept a window. `current`
  // decides which item is marked, and differs from this only when each display has its own
  // workspace.
  std::optional<Uuid> active;
  std::optional<Uuid> current;
  // Set only per display, and passed on when a pick switches workspace.
  std::optional<std::string> display;
  // The window seen at build time. It decides the labels and whether a move is offered; the pick
  // itself prefers a live answer.
  std::optional<Movable> movable;
};

PieText nameRun(const Workspace& w, int number) {
  return PieText::name(w.name, PieText::Mark::badge(number, paletteColor(w.colorIndex)));
}

// Appends the name's runs instead of joining strings, so the badge with its number and colour
// survives in the longer label.
PieText prefixed(const char* text, const PieText& name) {
  PieText out(text);
  out.runs.insert(out.runs.end(), name.runs.begin(), name.runs.end());
  return out;
}

// The window a move takes at the pick: asked live now, else the one seen when the pie was built.
std::optional<Movable> movableNow(const std::optional<Movable>& built) {
  if (auto live = movableWindow(false, std::nullopt)) return live;
  return built;
}

// Moves a window only for a pick other than plain, on a workspace that was not active at build
// time, and with a window to take. Otherwise it falls through to a switch, so a pick with a
// modifier and no window still goes there.
void pickWorkspace(const Uuid& id, const Build& b, PieAction action) {
  WorkspaceManager& wm = WorkspaceManager::shared();
  if (action != PieAction::plain && b.active != id) {
    if (auto window = movableNow(b.movable)) {
      wm.moveWindow(window->wid, id, action == PieAction::move, true);
      return;
    }
  }
  wm.switchToWorkspace(id, true, b.display);
}

// The window seen at build time decides the branch: without one the workspace is made blank, even
// if a movable window has turned up since.
void pickNew(const std::optional<Movable>& builtMovable, PieAction action) {
  WorkspaceManager& wm = WorkspaceManager::shared();
  if (!builtMovable || action == PieAction::plain) {
    std::string name = wm.nextNewWorkspaceName();
    Workspace made = wm.createWorkspace(name);
    plat::logf("Workspaces", plat::Level::Default, "blank workspace %{private}@", name);
    wm.switchToWorkspace(made.id, true, std::nullopt);
    return;
  }
  // Cannot be none here: movableNow falls back to `builtMovable`, which was checked above. That is
  // why it is dereferenced unchecked.
  std::optional<Movable> window = movableNow(builtMovable);
  std::string name = wm.uniqueName(AutoNamer::name(
      window->element, window->app, WindowTracker::shared().windowCount(window->app.pid)));
  // The workspace must exist before the move, which needs its id. Only `move` follows the window
  // there; the other action leaves the user where they are.
  Workspace made = wm.createWorkspace(name);
  wm.moveWindow(window->wid, made.id, action == PieAction::move, true);
}

PieItem workspaceItem(const Workspace& w, const Build& b) {
  WorkspaceManager& wm = WorkspaceManager::shared();
  const std::vector<Workspace>& list = wm.workspaces();
  auto at =
      std::find_if(list.begin(), list.end(), [&](const Workspace& x) { return x.id == w.id; });
  // Counts from 1, and falls back to 1 for a workspace that is not in the list.
  int number = at == list.end() ? 1 : static_cast<int>(at - list.begin()) + 1;
  bool isMain = wm.mainWorkspaceID() == w.id;
  // The same test on the active workspace as in pickWorkspace, so an item that would merely switch
  // also shows its bare name under the move and send labels.
  bool accepts = b.movable.has_value() && b.active != w.id;
  PieText name = nameRun(w, number);
  std::vector<StackIcon> icons = stackIcons(w);

  PieItem item;
  item.key = w.id.string();
  item.label = name;
  item.shiftLabel = accepts ? prefixed("Move window to ", name) : name;
  item.stayLabel = accepts ? prefixed("Send window to ", name) : name;
  item.color = paletteColor(w.colorIndex);
  // Three parallel lists, one entry per icon in the same order; always add to them together.
  for (const StackIcon& icon : icons) {
    item.miniIcons.push_back(icon.icon);
    item.frozenCards.push_back(icon.frozen);
    item.dimmedCards.push_back(icon.hidden);
  }
  item.number = number;
  item.isCurrent = b.current == w.id;
  item.acceptsMove = accepts;
  item.confirmDelete = !icons.empty();
  item.reorderable = !isMain;
  // The handlers run after the build, so they take the id by value, and `onOpenApps` a copy of the
  // whole workspace, rather than the reference `w`.
  Uuid id = w.id;
  item.onSelect = [id, b](PieAction action) { pickWorkspace(id, b, action); };
  item.onOpenApps = [w] { return openApps(w); };
  // The main workspace gets no rename or delete handlers or labels, and is not reorderable either.
  if (!isMain) {
    int closeCount = static_cast<int>(wm.closableWindows(w).size());
    item.renameLabel = prefixed("Rename ", name);
    item.deleteLabel = prefixed("Delete ", name);
    item.closeCount = closeCount;
    // With 0 windows to close the label is the plain delete one; 1 gives "Close 1 window and
    // delete", 3 gives "Close 3 windows and delete".
    if (closeCount == 0)
      item.closeLabel = item.deleteLabel;
    else
      item.closeLabel = PieText::of(
          "Close ", closeCount == 1 ? "1 window" : std::to_string(closeCount) + " windows",
          " and delete");
    item.onDelete = [id](bool closeWindows) {
      WorkspaceManager& m = WorkspaceManager::shared();
      if (closeWindows)
        m.closeWindowsAndDelete(id);
      else
        m.deleteWorkspace(id);
    };
    item.onRename = [id](ScreenPoint point) { RenameField::shared().show(id, point); };
  }
  return item;
}

PieItem newWorkspaceItem(const Build& b) {
  PieItem item;
  item.key = "+";
  item.label = PieText("New blank workspace");
  if (b.movable) {
    item.shiftLabel = PieText("Move window to a new workspace");
    item.stayLabel = PieText("Send window to a new workspace");
  }
  item.acceptsMove = b.movable.has_value();
  std::optional<Movable> movable = b.movable;
  item.onSelect = [movable](PieAction action) { pickNew(movable, action); };
  return item;
}

}  // namespace

PieContent workspacePie() {
  WorkspaceManager& wm = WorkspaceManager::shared();
  Build b;
  b.active = wm.activeWorkspaceID();
  b.current = b.active;
  if (wm.perDisplay()) {
    // The display is read once and kept in the build, so the marked item and a later switch refer
    // to the same display even if the pointer has moved.
    b.display = Displays::underPointer();
    b.current = wm.currentWorkspace(b.display);
  }
  // Asked once for the whole pie, so that all items, the "+" item and the moving icon agree on
  // whether there is a window to move.
  b.movable = movableWindow(true, std::nullopt);
  auto front = plat::apps().frontmost();
  std::string moving = "none";
  if (b.movable)
    moving = std::to_string(b.movable->wid) + " " + b.movable->app.bundleID.value_or("?");
  plat::logf(kLog, plat::Level::Info, "workspace pie: window to move %{public}@ (front %{public}@)",
             moving, front && front->bundleID ? *front->bundleID : std::string("?"));

  PieContent content;
  for (const Workspace& w : wm.workspaces()) content.items.push_back(workspaceItem(w, b));
  content.context = "workspace";
  // Kept out of `items`, which therefore matches the workspace list one to one, in the same order.
  content.gap.push_back(newWorkspaceItem(b));
  content.style = PieStyle::workspaces;
  if (b.movable) content.movingIcon = appIcon(b.movable->app);
  content.onReorder = [](int from, int to) { WorkspaceManager::shared().moveWorkspace(from, to); };
  content.tip = PieTip{"workspace", "⇧ click moves your window there · drag to reorder"};
  return content;
}

}  // namespace vemble::Pies
