#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Geometry.h"
#include "base/Ids.h"

// Displays as RandR and the window manager describe them: a monitor's usable part from the
// panels' struts and the work area, a display's stable UUID from its EDID or its output's name,
// and the platform's order of monitors. Rectangles are in root coordinates.
namespace vemble::X11Core {

// One panel's reservation (_NET_WM_STRUT_PARTIAL, or _NET_WM_STRUT over whole edges).
struct Strut {
  double left = 0, right = 0, top = 0, bottom = 0;
  double leftStartY = 0, leftEndY = 0, rightStartY = 0, rightEndY = 0;
  double topStartX = 0, topEndX = 0, bottomStartX = 0, bottomEndX = 0;
  friend bool operator==(const Strut&, const Strut&) = default;
};
// From the property's cardinals: 12 (partial) or 4 (whole edges of a root of `root` size); none
// for another count.
std::optional<Strut> strutFrom(std::span<const uint32_t> values, Size root);

// The monitor without what the struts reserve on it, clipped by the work area when that leaves
// something; the monitor itself when nothing is left.
Rect visibleFrame(const Rect& monitor, Size root, std::span<const Strut> struts,
                  std::optional<Rect> workArea);

// A display's UUID text: a hash of the EDID's base block when it is one (valid header), else of
// the output's name. The same display gives the same UUID in every run and on every machine.
std::string displayUuid(std::span<const uint8_t> edid, std::string_view outputName);

// A display number from a name, for a monitor without an output; never 0.
DisplayID displayNumberFromName(std::string_view name);

struct Monitor {
  std::string name;
  bool primary = false;
  Rect bounds;
  std::vector<uint32_t> outputs;
  friend bool operator==(const Monitor&, const Monitor&) = default;
};
// The primary monitor first, the others in RandR's order. Without a primary, the monitor at the
// root's origin comes first, else the first one.
std::vector<Monitor> platformOrder(std::vector<Monitor> monitors);

}  // namespace vemble::X11Core
