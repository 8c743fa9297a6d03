/*
 * Draws the name card, the capsule plate beneath it and the ring flashed around a moved window.
 * The card follows pieces that are already placed, while the plate builds up layers in a fixed
 * order: glass wash, frost, tint, hairline. All three views have their origin at the top left
 * corner.
 */
#include "pie/draw/CardView.h"

#include <algorithm>

#include "pie/draw/Badges.h"
#include "pie/draw/ItemViews.h"

namespace vemble::piedraw {

gfx::Font cardFont(double size, CardLayout::Weight weight) {
  gfx::Font f;
  f.size = size;
  switch (weight) {
    case CardLayout::Weight::regular:
      f.weight = gfx::Font::Weight::Regular;
      break;
    case CardLayout::Weight::medium:
      f.weight = gfx::Font::Weight::Medium;
      break;
    case CardLayout::Weight::semibold:
      f.weight = gfx::Font::Weight::Semibold;
      break;
  }
  return f;
}

void CardView::draw(gfx::Canvas& c, double) const {
  const gfx::Rgba ink = dark_ ? gfx::kWhite : gfx::Rgba{0, 0, 0, 0.85};
  for (const CardLayout::Piece& p : card_.pieces) {
    switch (p.what) {
      case CardLayout::Piece::What::text:
        // One pixel of slack: the measured advance is rounded up, the drawn text is not cut.
        c.text(p.text, cardFont(p.size, p.weight), {p.rect.x, p.rect.y, p.rect.w + 1, p.rect.h},
               gfx::Align::Left, ink.withAlpha(ink.a * p.opacity));
        break;
      case CardLayout::Piece::What::disc:
        c.save();
        // The badge draws about the origin, so the origin is moved to the middle of the piece.
        c.translate(p.rect.midX(), p.rect.midY());
        NumberBadge{p.number, gfx::Rgba::argb(p.color.argb), false, p.badgeScale, true}.draw(c,
                                                                                             dark_);
        c.restore();
        break;
      case CardLayout::Piece::What::icon:
        // A piece without an image leaves its place empty.
        if (const plat::Image* image = imageOf(p.icon)) c.image(*image, p.rect);
        break;
    }
  }
}

void CardPlateView::draw(gfx::Canvas& c, double) const {
  const double r = size_.h / 2;
  const Rect box{0, 0, size_.w, size_.h};
  const gfx::Path shape = gfx::Path().roundedRect(box, r, r);
  const bool dark = look_.dark;
  if (look_.glassShown)
    c.fill(shape, dark ? gfx::Rgba{0.1, 0.1, 0.12, 0.25} : gfx::Rgba{1, 1, 1, 0.25});
  if (look_.frostAlpha > 0) {
    c.save();
    // Set between save and restore so that the frost's opacity does not carry over to the tint and
    // hairline.
    c.setOpacity(look_.frostAlpha);
    gfx::Material hud;
    hud.tint = dark ? gfx::Rgba{0.12, 0.12, 0.13, 0.78} : gfx::Rgba{0.93, 0.93, 0.94, 0.78};
    c.frost(shape, hud);
    c.restore();
  }
  const double tint = CardLayout::tintAlpha(dark, look_.glass, look_.lightFillAlpha);
  if (tint > 0) c.fill(shape, dark ? gfx::Rgba{0, 0, 0, tint} : gfx::Rgba{1, 1, 1, tint});
  gfx::Stroke hair;
  hair.width = 0.5;
  const Rect in = box.insetBy(0.25, 0.25);
  // The radius shrinks by the same 0.25 as the box, which keeps the hairline parallel to the
  // plate's edge; the floor guards very low plates.
  const double ri = std::max(0.0, r - 0.25);
  c.stroke(gfx::Path().roundedRect(in, ri, ri), hair,
           dark ? gfx::Rgba{1, 1, 1, 0.14} : gfx::Rgba{0, 0, 0, 0.22});
}

void MoveRingView::draw(gfx::Canvas& c, double) const {
  gfx::Stroke line;
  line.width = 4;
  // The window begins at 6 in this panel, so the path at 4 runs 2 outside it. The 4-point line
  // covers 2 to 6: its inner edge touches the window and 2 points stay free outside.
  c.stroke(gfx::Path().roundedRect({4, 4, window_.w + 4, window_.h + 4}, 18, 18), line,
           gfx::Rgba::argb(0xFF0A84FF));
}

}  // namespace vemble::piedraw
