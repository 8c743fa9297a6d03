#pragma once

// Displays and their Spaces, the Dock's place and the pointer: the geometry windows are measured
// against (visible frames, what shows on a display, where a moved window is clamped).

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Types.h"
#include "platform/sim/DesktopContext.h"
#include "platform/sim/DesktopEvents.h"

namespace vemble::plat::sim {

inline constexpr double kMenuBarHeight = 24;
// What an auto-hiding Dock keeps of the visible frame (the strip that reveals it).
inline constexpr double kAutoHideDockStrip = 4;

struct DisplaySpec {
  DisplayID id = 1;
  Rect bounds{0, 0, 1440, 900};  // window-server space; the first display is the primary
  // Missing: the display has no UUID. Default: derived from the id ("5A1D0000-0000-4000-8000-…").
  std::optional<std::string> uuid = std::string();
  bool hasScreenNumber = true;  // false: the screen object lacks "NSScreenNumber"
  double scale = 2;
  bool hasColorSpace = true;
};

enum class DockEdge { Bottom, Left, Right };
struct DockSpec {
  DisplayID display = 0;  // 0: the primary
  DockEdge edge = DockEdge::Bottom;
  double size = 64;
  bool autoHide = false;
};

// A new layout has one display (id 1, 1440 × 900 pt, scale 2) with one Space and a 64 pt Dock at
// its bottom. Every display has a menu bar of kMenuBarHeight.
//
// Rules:
// - Every display has at least one Space. A display that goes away takes its Spaces with it.
// - A full-screen window has a Space of its own on its display, made active when it enters; when
//   that Space goes, its display returns to the Space it came from (or its first one).
// - Moves: a frame is clamped so that at least 1 × 1 pt stays on the union of displays, to the
//   display whose clamped position is nearest (first on a tie).
// - A frame shows on a display when it shares some area with it.
//
// Display changes return the journal's description of the change; the desktop then settles what
// depends on them (windows, system windows) and posts the screen-parameters event.
class DisplayLayout {
 public:
  struct Display {
    DisplaySpec spec;
    std::vector<SpaceID> spaces;
    SpaceID active = 0;
  };

  DisplayLayout(DesktopContext& ctx, DesktopEvents& events);

  // ---- Displays ----
  const std::vector<Display>& all() const { return displays_; }
  const Display* primary() const { return displays_.empty() ? nullptr : &displays_.front(); }
  const Display* find(DisplayID id) const;
  std::vector<DisplaySpec> specs() const;
  DisplayID displayOf(const Rect& frame) const;  // most overlap; the primary when none
  Rect visibleFrame(DisplayID id) const;         // window-server space; null for no display
  // The Dock's display (its own, or the primary when that one is gone) and its frame there.
  const Display* dockDisplay() const;
  Rect dockFrame(const Display& d) const;

  std::string replace(std::vector<DisplaySpec> displays);
  std::string add(DisplaySpec display);
  std::string remove(DisplayID id);
  std::string move(DisplayID id, Rect bounds);
  std::string setScale(DisplayID id, double scale);
  std::string setDock(DockSpec dock);
  // After a change: every display has a Space; the Spaces of displays that went away are gone.
  void settleSpaces();

  // ---- Spaces ----
  SpaceID addSpace(DisplayID display);
  // Makes the Space active on its display; posts the active-Space event.
  void switchSpace(SpaceID space);
  SpaceID activeSpace(DisplayID display) const;
  bool exists(SpaceID space) const { return spaces_.count(space) != 0; }
  bool isActive(SpaceID space) const;
  // A full-screen window's own Space on the display, made active (no event: the caller posts it).
  SpaceID enterFullScreen(DisplayID display);
  struct FullScreenExit {
    SpaceID back = 0;        // where the window goes back to (0: nowhere)
    bool wasActive = false;  // the display showed the full-screen Space
  };
  FullScreenExit leaveFullScreen(SpaceID space);

  // ---- Geometry ----
  bool showsArea(const Rect& frame) const;       // some area on some display
  bool showsMoreThan3(const Rect& frame) const;  // more than 3 × 3 pt on some display
  Rect clamp(Rect frame) const;

  // ---- Pointer ----
  Point pointer() const { return pointer_; }
  void setPointer(Point windowServerPoint);

 private:
  struct SpaceInfo {
    DisplayID display = 0;
    SpaceID returnTo = 0;  // full-screen Spaces: the Space their display came from
  };
  Display* findMutable(DisplayID id);
  Display& need(DisplayID id, const char* verb);
  SpaceID newSpace(DisplayID display);

  DesktopContext& ctx_;
  DesktopEvents& events_;
  std::vector<Display> displays_;
  DockSpec dock_;
  Point pointer_{720, 450};
  SpaceID nextSpace_ = 1;
  std::map<SpaceID, SpaceInfo> spaces_;
};

}  // namespace vemble::plat::sim
