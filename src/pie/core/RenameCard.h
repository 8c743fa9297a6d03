#pragma once

#include <algorithm>
#include <optional>
#include <vector>

#include "base/Geometry.h"
#include "pie/core/PieModel.h"

namespace vemble {

// The row of the eight palette dots that recolours a workspace: a dot `size` across every
// size × 1.5, centred in a row `height` high. Points are the row's own (origin top left, y down).
struct ColorDotsLayout {
  double size = 14;
  double height = 16;
  int count = 8;

  Size fitting() const { return {count * size + (count - 1) * size / 2, std::max(size, height)}; }
  Point centre(int index) const { return {index * size * 1.5 + size / 2, height / 2}; }
  // The dot whose circle holds the point.
  std::optional<int> hit(Point at) const {
    for (int i = 0; i < count; ++i) {
      Point c = centre(i);
      double dx = at.x - c.x, dy = at.y - c.y;
      if (dx * dx + dy * dy <= size * size / 4) return i;
    }
    return std::nullopt;
  }
};

// What the rename card shows besides the field's text: the workspace's icons and number badge on
// the left, the colour dots under the name.
struct RenameCardLook {
  bool dark = false;
  std::vector<PieImage> icons;  // at most 4
  int number = 1;
  PieColor color;
  int selected = 0;  // the palette index shown as chosen
};

// The card's parts, in its points (origin top left, y down).
namespace renameCard {
inline constexpr Size kSize{300, 72};
inline constexpr double kRadius = 26;
inline const Rect kHeader{8, 14, 44, 44};
inline const Rect kField{60, 14, 222, 20};
inline const Point kDots{62, 42};
inline const ColorDotsLayout kDotsLayout{14, 16, 8};
}  // namespace renameCard

}  // namespace vemble
