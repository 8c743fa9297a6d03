#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Geometry.h"
#include "base/Ids.h"

// How an X11 client window reads as an Accessibility window and a window-server entry: its EWMH
// type and state as a subrole and a level, its frame from the client's geometry and the window
// manager's frame extents, whether it shows, and the stacking of managed and override-redirect
// windows. Atoms come in by name, so nothing here needs an X server.
namespace vemble::X11Core {

enum class WinType : uint8_t {
  None,  // no known type listed
  Normal,
  Dialog,
  Utility,
  Toolbar,
  Menu,
  Splash,
  Dock,
  Desktop,
  DropdownMenu,
  PopupMenu,
  Tooltip,
  Notification,
  Combo,
  Dnd,
};

// "_NET_WM_WINDOW_TYPE_NORMAL" → Normal; None for a name that is no window type.
WinType typeNamed(std::string_view atomName);
// The first type of the list we know (the list is in order of preference); None when none is.
WinType firstKnownType(std::span<const std::string> atomNames);

struct WinStates {
  bool modal = false, sticky = false, maximizedVert = false, maximizedHorz = false, shaded = false,
       skipTaskbar = false, skipPager = false, hidden = false, fullscreen = false, above = false,
       below = false, demandsAttention = false;
  friend bool operator==(const WinStates&, const WinStates&) = default;
};
// The states of a _NET_WM_STATE list; unknown names are ignored.
WinStates statesNamed(std::span<const std::string> atomNames);

// Levels the window server reports, as the program's own panels and the platform number them.
inline constexpr int64_t kLevelDesktopPicture = -2147483628;
inline constexpr int64_t kLevelNormal = 0;
inline constexpr int64_t kLevelFloating = 3;
inline constexpr int64_t kLevelDock = 20;
inline constexpr int64_t kLevelPopUpMenu = 101;

// The Accessibility subrole of a managed window: a normal window is standard, a dialog or a
// window transient for another is a dialog, utility and toolbar windows float, everything else
// is unknown (never trackable). A window with no known type follows EWMH: transient windows are
// dialogs, the others normal.
std::string subroleFor(WinType type, bool transient);

// The window-server level. An override-redirect window (a pop-up or one of the program's own
// panels) has the level it declares, else the pop-up menu level.
int64_t levelFor(WinType type, const WinStates& states, bool overrideRedirect,
                 std::optional<int64_t> declared);

// The window manager's frame around a client: left, right, top, bottom (_NET_FRAME_EXTENTS).
struct Extents {
  double left = 0, right = 0, top = 0, bottom = 0;
  friend bool operator==(const Extents&, const Extents&) = default;
};
// The frame of a client whose inside is `client` (both in the same space).
Rect frameAround(const Rect& client, const Extents& e);
// The client size that gives a frame of `frame`'s size; never below 1 × 1.
Size clientSizeFor(Size frame, const Extents& e);

// Shown on screen: viewable, not hidden (iconic), and on the current desktop or on all of them.
inline constexpr uint32_t kAllDesktops = 0xFFFFFFFFu;
bool onScreen(bool viewable, bool hidden, std::optional<uint32_t> desktop, uint32_t current);

// A window list any client may write (_NET_CLIENT_LIST_STACKING, bottom to top) with each window
// once, at its first place; the order is kept.
std::vector<WindowID> eachOnce(std::span<const uint32_t> windows);

// Front-to-back order of the windows the window server lists. `rootChildren` is the root's
// children bottom to top (the server's own stacking); `frameOf` maps a managed client to the
// root child that frames it; `managed` is the window manager's client stacking, bottom to top;
// `overlays` are the shown override-redirect root children. Managed clients follow their frames'
// places; one whose frame is unknown goes just above the client below it in `managed`.
std::vector<WindowID> frontToBack(std::span<const WindowID> rootChildren,
                                  const std::map<WindowID, WindowID>& frameOf,
                                  std::span<const WindowID> managed,
                                  std::span<const WindowID> overlays);

}  // namespace vemble::X11Core
