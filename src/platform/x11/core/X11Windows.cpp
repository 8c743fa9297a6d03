/*
 * Translates window-manager facts about X11 windows into subroles, levels, frames and a stacking
 * order, using only its arguments. Atom names become a WinType or WinStates first, and subroleFor
 * and levelFor then decide from those. frameAround and clientSizeFor convert between client and
 * frame geometry in opposite directions. frontToBack merges the server's stacking with the window
 * manager's list, working bottom to top and reversing at the end.
 */
#include "platform/x11/core/X11Windows.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace vemble::X11Core {

namespace {
// Suffixes are compared whole after the prefix is cut off, so "MENU" cannot match "DROPDOWN_MENU"
// and the order of entries does not matter.
constexpr std::pair<std::string_view, WinType> kTypeNames[] = {
    {"NORMAL", WinType::Normal},
    {"DIALOG", WinType::Dialog},
    {"UTILITY", WinType::Utility},
    {"TOOLBAR", WinType::Toolbar},
    {"MENU", WinType::Menu},
    {"SPLASH", WinType::Splash},
    {"DOCK", WinType::Dock},
    {"DESKTOP", WinType::Desktop},
    {"DROPDOWN_MENU", WinType::DropdownMenu},
    {"POPUP_MENU", WinType::PopupMenu},
    {"TOOLTIP", WinType::Tooltip},
    {"NOTIFICATION", WinType::Notification},
    {"COMBO", WinType::Combo},
    {"DND", WinType::Dnd},
};
constexpr std::string_view kTypePrefix = "_NET_WM_WINDOW_TYPE_";
constexpr std::string_view kStatePrefix = "_NET_WM_STATE_";
}  // namespace

WinType typeNamed(std::string_view name) {
  if (!name.starts_with(kTypePrefix)) return WinType::None;
  name.remove_prefix(kTypePrefix.size());
  for (const auto& [suffix, type] : kTypeNames)
    if (name == suffix) return type;
  return WinType::None;
}

WinType firstKnownType(std::span<const std::string> names) {
  for (const std::string& n : names)
    if (WinType t = typeNamed(n); t != WinType::None) return t;
  return WinType::None;
}

WinStates statesNamed(std::span<const std::string> names) {
  WinStates s;
  // Pairs each suffix with the flag it sets, so a new state needs a field in WinStates and a row
  // here.
  const std::pair<std::string_view, bool WinStates::*> table[] = {
      {"MODAL", &WinStates::modal},
      {"STICKY", &WinStates::sticky},
      {"MAXIMIZED_VERT", &WinStates::maximizedVert},
      {"MAXIMIZED_HORZ", &WinStates::maximizedHorz},
      {"SHADED", &WinStates::shaded},
      {"SKIP_TASKBAR", &WinStates::skipTaskbar},
      {"SKIP_PAGER", &WinStates::skipPager},
      {"HIDDEN", &WinStates::hidden},
      {"FULLSCREEN", &WinStates::fullscreen},
      {"ABOVE", &WinStates::above},
      {"BELOW", &WinStates::below},
      {"DEMANDS_ATTENTION", &WinStates::demandsAttention},
  };
  for (std::string_view n : names) {
    // Names outside the prefix are skipped one by one; the rest of the list still counts.
    if (!n.starts_with(kStatePrefix)) continue;
    n.remove_prefix(kStatePrefix.size());
    for (const auto& [suffix, member] : table)
      if (n == suffix) s.*member = true;
  }
  return s;
}

std::string subroleFor(WinType type, bool transient) {
  // A missing type is settled before the switch, so None with a transient hint ends as a dialog
  // and None without one as a standard window.
  if (type == WinType::None) type = transient ? WinType::Dialog : WinType::Normal;
  switch (type) {
    case WinType::Normal:
      // Being transient changes only a normal window here; a transient toolbar still floats and a
      // transient dock is still unknown.
      return transient ? "AXDialog" : "AXStandardWindow";
    case WinType::Dialog:
      return "AXDialog";
    case WinType::Utility:
    case WinType::Toolbar:
      return "AXFloatingWindow";
    default:
      return "AXUnknown";
  }
}

int64_t levelFor(WinType type, const WinStates& states, bool overrideRedirect,
                 std::optional<int64_t> declared) {
  // Tested before the type: an override-redirect window typed as a dock gets its declared level or
  // 101, not 20.
  if (overrideRedirect) return declared.value_or(kLevelPopUpMenu);
  switch (type) {
    case WinType::Desktop:
      return kLevelDesktopPicture;
    case WinType::Dock:
      return kLevelDock;
    case WinType::DropdownMenu:
    case WinType::PopupMenu:
    case WinType::Tooltip:
    case WinType::Notification:
    case WinType::Combo:
    case WinType::Dnd:
      return kLevelPopUpMenu;
    default:
      // The above state lifts only the types that reach this case. A dock that is also above stays
      // at 20.
      return states.above ? kLevelFloating : kLevelNormal;
  }
}

Rect frameAround(const Rect& client, const Extents& e) {
  // With extents of 1 left, 1 right, 30 top and 1 bottom, a client at (100, 130) of 800 × 600 has
  // its frame at (99, 100), 802 × 631.
  return {client.x - e.left, client.y - e.top, client.w + e.left + e.right,
          client.h + e.top + e.bottom};
}

Size clientSizeFor(Size frame, const Extents& e) {
  // The inverse for sizes: a frame of 802 × 631 with those extents gives 800 × 600. A frame
  // smaller than its borders would give a negative size, hence the floor of 1.
  return {std::max(1.0, frame.w - e.left - e.right), std::max(1.0, frame.h - e.top - e.bottom)};
}

bool onScreen(bool viewable, bool hidden, std::optional<uint32_t> desktop, uint32_t current) {
  if (!viewable || hidden) return false;
  // A window that names no desktop counts as being on the current one.
  return !desktop || *desktop == kAllDesktops || *desktop == current;
}

std::vector<WindowID> eachOnce(std::span<const uint32_t> windows) {
  std::vector<WindowID> out;
  out.reserve(windows.size());
  std::set<WindowID> seen;
  // insert reports whether the id was new, so a repeat is dropped and the first place stands: 5,
  // 7, 5 becomes 5, 7.
  for (uint32_t w : windows)
    if (seen.insert(w).second) out.push_back(w);
  return out;
}

std::vector<WindowID> frontToBack(std::span<const WindowID> rootChildren,
                                  const std::map<WindowID, WindowID>& frameOf,
                                  std::span<const WindowID> managed,
                                  std::span<const WindowID> overlays) {
  // Hashed: every list of the windows orders them all.
  std::unordered_set<WindowID> managedSet(managed.begin(), managed.end());
  // The map is turned round because the walk below meets frames, not clients. If two managed
  // clients name the same frame, the one with the higher id keeps it and the other goes through
  // the fallback.
  std::unordered_map<WindowID, WindowID> clientIn;  // frame → client
  clientIn.reserve(frameOf.size());
  for (const auto& [client, frame] : frameOf)
    if (managedSet.count(client)) clientIn[frame] = client;
  std::unordered_set<WindowID> overlaySet(overlays.begin(), overlays.end());

  std::vector<WindowID> up;  // bottom to top
  up.reserve(managed.size() + overlays.size());
  // Holds exactly the ids in `up`, so a window reached both by its frame and by itself is listed
  // once.
  std::unordered_set<WindowID> placed;
  placed.reserve(managed.size() + overlays.size());
  for (WindowID child : rootChildren) {
    // The frame lookup comes first, so a child that frames a client stands for that client even if
    // it is in the overlays too. Children in none of the three sets are left out.
    if (auto it = clientIn.find(child); it != clientIn.end()) {
      if (placed.insert(it->second).second) up.push_back(it->second);
    } else if (managedSet.count(child)) {
      // A client that is a root child itself (no frame).
      if (placed.insert(child).second) up.push_back(child);
    } else if (overlaySet.count(child)) {
      if (placed.insert(child).second) up.push_back(child);
    }
  }
  // Clients whose frame the root did not show: above their nearest lower neighbour.
  for (size_t i = 0; i < managed.size(); ++i) {
    WindowID c = managed[i];
    if (placed.count(c)) continue;
    // The start of `up` is the bottom of the stack, the place of a first client with nothing below
    // it.
    auto at = up.begin();
    // Clients are handled in ascending order, so those before i are in `up` by now. With managed
    // A, B, C and `up` holding A, C, the missing B goes in after A, and the result reads C, B, A.
    for (size_t j = i; j-- > 0;) {
      auto below = std::find(up.begin(), up.end(), managed[j]);
      if (below != up.end()) {
        at = below + 1;
        break;
      }
    }
    up.insert(at, c);
    placed.insert(c);
  }
  return {up.rbegin(), up.rend()};
}

}  // namespace vemble::X11Core
