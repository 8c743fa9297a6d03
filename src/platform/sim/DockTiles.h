#pragma once

// The Dock's application tiles as Accessibility shows them: the Dock application's first child is
// an "AXList" whose children are the tiles, each with its application's title, bundle location
// ("AXURL") and frame.

#include <optional>
#include <string>
#include <vector>

#include "base/Geometry.h"
#include "platform/Types.h"
#include "platform/sim/AXTree.h"

namespace vemble::plat::sim {

class AppTable;
class WindowStack;

struct DockTile {
  Pid pid = 0;
  std::string title;
  std::string url;  // "file://<bundle path>/"
  Rect frame;
};
struct DockTileList {
  Rect frame;
  std::vector<DockTile> tiles;
};

// Rules: the list lies inside the Dock window, 4 pt in from each side; its tiles are squares as
// thick as the list, side by side from the list's start (left, or top for a Dock at a side): the
// Finder, then every running regular application with a bundle location, in launch order. Tiles
// that do not fit are left out. No Dock window on screen: no list.
std::optional<DockTileList> dockTileList(const WindowStack& windows, const AppTable& apps);
// The list as an Accessibility item with a tile item ("AXDockItem") per tile.
AXItemSpec dockListItem(const DockTileList& list);

}  // namespace vemble::plat::sim
