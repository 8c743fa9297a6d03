#pragma once

// The small round marks: a workspace's number on its colour, an item's letter key, the frozen and
// alert marks, the glassy orb, and the pill of quick-action buttons beside the hovered item. Each
// draws centred on the canvas's origin; sizes are multiples of its unit u.

#include <optional>
#include <string_view>
#include <vector>

#include "pie/core/PieModel.h"
#include "platform/Canvas.h"

namespace vemble::piedraw {

// The bold face the badges write in (the system's rounded bold where it has one).
gfx::Font badgeFont(double size);

// How far to move `text` right so that its ink, not its advance box, is centred.
double inkShift(gfx::Canvas& c, std::string_view text, double size);

// A workspace's number on a disc of its colour, 20u across.
struct NumberBadge {
  int number = 0;
  gfx::Rgba color;
  bool current = false;
  double scale = 1;
  bool shadow = true;
  void draw(gfx::Canvas& c, bool dark) const;
};

// The ring around a current badge: the 20u square grown by 3u, stroked 1.5u inside its edge.
void drawCurrentRing(gfx::Canvas& c, bool dark, double scale);

// An item's letter key (0 "A" … 25 "Z") on a grey disc, 20u across.
struct LetterBadge {
  int letter = 0;
  bool current = false;
  double scale = 1;
  void draw(gfx::Canvas& c, bool dark) const;
};

// A snowflake on cyan (frozen) or an exclamation mark on red (alert), 16u across.
struct FrozenBadge {
  double scale = 1;
  bool alert = false;
  void draw(gfx::Canvas& c) const;
};

// A glassy sphere of `base`, `diameter` across.
struct BadgeOrb {
  gfx::Rgba base;
  double diameter = 13;
  void draw(gfx::Canvas& c) const;
  // The rim's line width.
  double rimWidth() const;
};

// The capsule of quick-action buttons of the hovered item.
struct BadgePill {
  std::vector<BadgeButton> buttons;
  std::optional<BadgeButton> hot;
  bool hidden = false;  // the item is dimmed: its hide button shows an open eye
  double scale = 1;
  bool dark = false;

  struct Look {
    gfx::Rgba fill, ink;
    std::string_view symbol;
  };
  static Look look(BadgeButton button, bool hidden);
  // Its size before the swell of a hot button.
  Size size() const;
  void draw(gfx::Canvas& c) const;
};

}  // namespace vemble::piedraw
