#pragma once

// The label written along the ring of a pie with no items, and the hint that shows, while a window
// is being moved with the workspace pie, its app's icon outside the ring next to the hovered
// workspace with an arrow pointing at it. Both draw about the pie centre at the canvas's origin.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pie/core/PieGeometry.h"
#include "pie/core/PieModel.h"
#include "platform/Canvas.h"

namespace vemble::piedraw {

// `text` letter by letter along the circle of `radius` (to the letters' centres), centred on its
// top and reading left to right, at `size` points.
struct CurvedText {
  std::string text;
  double radius = 103;
  double size = 13;
  bool dark = false;

  struct Letter {
    std::string text;
    double angle = 0;  // radians, y up
    double width = 0;
  };
  // Where each user-perceived character sits.
  std::vector<Letter> letters(gfx::Canvas& c) const;
  void draw(gfx::Canvas& c) const;
};

// The move hint's inputs.
struct MoveHint {
  PieImage movingIcon;
  const std::vector<PieItem>* slots = nullptr;
  std::vector<double> angles;
  RingLayout layout;
  std::optional<int> hovered;
  PieAction action = PieAction::plain;
  bool dark = false;

  // The angle of the ray it is drawn on; none when it shows nothing.
  std::optional<double> ray() const;
  void draw(gfx::Canvas& c) const;
};

}  // namespace vemble::piedraw
