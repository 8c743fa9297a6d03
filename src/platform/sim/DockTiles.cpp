/*
 * Works out the Dock's application tiles and turns them into an Accessibility item. dockTileList()
 * takes the first Dock window on screen, insets its frame and lays out square tiles along the
 * longer side; dockListItem() copies the result into a parent item with one child per tile.
 */
#include "platform/sim/DockTiles.h"

#include "platform/sim/AppTable.h"
#include "platform/sim/WindowStack.h"

namespace vemble::plat::sim {

namespace {
constexpr double kDockListInset = 4;
}  // namespace

std::optional<DockTileList> dockTileList(const WindowStack& windows, const AppTable& apps) {
  const SimWindow* dock = nullptr;
  for (const SimWindow* w : windows.stacked()) {
    if (w->system == SimWindow::System::Dock && windows.onScreen(*w)) {
      dock = w;
      break;
    }
  }
  if (!dock) return std::nullopt;
  DockTileList list;
  list.frame = dock->frame.insetBy(kDockListInset, kDockListInset);
  bool across = list.frame.w >= list.frame.h;
  double side = across ? list.frame.h : list.frame.w;
  double length = across ? list.frame.w : list.frame.h;
  // Without thickness the tiles would have no size and the fit test below would not limit them.
  if (side <= 0) return list;

  std::vector<Pid> pids{apps.finderPid()};
  for (Pid pid : apps.running()) {
    const SimApp* a = apps.find(pid);
    if (pid != apps.finderPid() && a && a->policy == Policy::Regular) pids.push_back(pid);
  }
  double at = 0;
  for (Pid pid : pids) {
    const SimApp* a = apps.find(pid);
    // Skipped before the position advances, so an application without a bundle path leaves no gap.
    if (!a || !a->bundlePath) continue;
    // A 720 by 64 Dock window gives a 712 by 56 list, which holds twelve tiles of 56; a thirteenth
    // would need 728.
    if (at + side > length) break;
    Rect frame = across ? Rect{list.frame.x + at, list.frame.y, side, side}
                        : Rect{list.frame.x, list.frame.y + at, side, side};
    list.tiles.push_back({pid, a->name.value_or(""), "file://" + *a->bundlePath + "/", frame});
    at += side;
  }
  return list;
}

AXItemSpec dockListItem(const DockTileList& list) {
  AXItemSpec item;
  item.role = "AXList";
  item.frame = list.frame;
  for (const DockTile& t : list.tiles) {
    AXItemSpec tile;
    tile.role = "AXDockItem";
    tile.subrole = "AXApplicationDockItem";
    tile.title = t.title;
    tile.url = t.url;
    tile.frame = t.frame;
    item.children.push_back(std::move(tile));
  }
  return item;
}

}  // namespace vemble::plat::sim
