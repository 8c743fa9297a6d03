#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Geometry.h"

// Which display a URL command's "display" value names: "main", "secondary", a 1-based number or a
// display UUID, over the active displays as the window server lists them.
namespace vemble::DisplayParam {

// One active display.
struct Entry {
  uint32_t id = 0;   // the window server's display number
  std::string uuid;  // as the window server spells it
  Rect frame;        // window-server space
  bool isMain = false;
  friend bool operator==(const Entry&, const Entry&) = default;
};

// The UUID of the display `param` names, or none. Numbers count the main display first, then the
// others from left to right; "secondary" is the leftmost other display; a UUID matches in any
// case and is answered as the window server spells it.
std::optional<std::string> resolve(std::string_view param, const std::vector<Entry>& entries);

// A decimal integer: an optional sign, then digits only, within the 64-bit range.
std::optional<int64_t> parseDecimal(std::string_view text);

}  // namespace vemble::DisplayParam
