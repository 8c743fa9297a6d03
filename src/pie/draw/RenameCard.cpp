/*
 * Paints the rename card's face in one pass: header icons, the badge over their corner, the frame
 * behind the name and the row of dots. Positions come from the shared renameCard constants, and
 * the parts that move the canvas's origin restore it afterwards, so no part depends on another's
 * offset. The name's text isn't drawn here.
 */
#include "pie/draw/RenameCard.h"

#include "pie/draw/Badges.h"
#include "pie/draw/ItemViews.h"
#include "platform/Image.h"

namespace vemble::piedraw {

namespace {

gfx::Rgba dotColor(int index) {
  // The palette's light-look colours, in palette order.
  static constexpr uint32_t kColors[8] = {0xFF007AFF, 0xFFFF9500, 0xFF34C759, 0xFFAF52DE,
                                          0xFFFF2D55, 0xFF30B0C7, 0xFFFFCC00, 0xFF5856D6};
  // The double modulo wraps indexes past either end: 9 gives 1, and -1 gives 7, where a plain
  // remainder would stay negative.
  return gfx::Rgba::argb(kColors[((index % 8) + 8) % 8]);
}

}  // namespace

void drawColorDots(gfx::Canvas& c, const ColorDotsLayout& layout, int selected) {
  const double r = layout.size / 2;
  for (int i = 0; i < layout.count; ++i) {
    const Point at = layout.centre(i);
    const Rect disc{at.x - r, at.y - r, layout.size, layout.size};
    c.fill(gfx::Path::ofEllipse(disc), dotColor(i));
    gfx::Stroke edge;
    edge.width = 0.5;
    c.stroke(gfx::Path::ofEllipse({disc.x + 0.25, disc.y + 0.25, disc.w - 0.5, disc.h - 0.5}), edge,
             gfx::Rgba{0, 0, 0, 0.18});
    // A selected index outside 0 to count - 1 marks no dot. The 0.31 inset on both sides leaves a
    // white centre 0.38 of the dot's size.
    if (i == selected) {
      const double inset = 0.31 * layout.size;
      c.fill(gfx::Path::ofEllipse(
                 {disc.x + inset, disc.y + inset, disc.w - 2 * inset, disc.h - 2 * inset}),
             gfx::Rgba{1, 1, 1, 1});
    }
  }
}

void RenameCardView::draw(gfx::Canvas& c, double) const {
  const bool dark = look_.dark;
  // The header: the icons fanned in a 44-point square, the number badge at its bottom right.
  const Rect& h = renameCard::kHeader;
  std::vector<const plat::Image*> icons;
  for (const PieImage& icon : look_.icons)
    if (icon) icons.push_back(static_cast<const plat::Image*>(icon.get()));
  // Null icons are dropped before this cut, so they don't use up one of the fan's four places.
  if (icons.size() > 4) icons.resize(4);
  c.save();
  c.translate(h.x + h.w / 2, h.y + h.h / 2);
  AppStack stack;
  stack.icons = icons;
  stack.size = 30;
  stack.scale = 0.75;
  stack.draw(c, ItemLook{dark, gfx::Rgba::argb(look_.color.argb)});
  c.restore();
  NumberBadge badge;
  badge.number = look_.number;
  badge.color = gfx::Rgba::argb(look_.color.argb);
  badge.scale = 0.75;
  const double half = 10 * badge.scale;
  c.save();
  // At scale 0.75 half is 7.5, so the badge's origin lands 8.5 points in from the header's right
  // and bottom edges.
  c.translate(h.x + h.w - half - 1, h.y + h.h - half - 1);
  badge.draw(c, dark);
  c.restore();

  // A faint frame behind the name, so the field reads as editable.
  const Rect& f = renameCard::kField;
  const Rect frame{f.x - 5, f.y - 4, f.w + 10, f.h + 8};
  c.fill(gfx::Path::ofContinuous(frame, 7),
         dark ? gfx::Rgba{1, 1, 1, 0.08} : gfx::Rgba{0, 0, 0, 0.05});

  c.save();
  c.translate(renameCard::kDots.x, renameCard::kDots.y);
  drawColorDots(c, renameCard::kDotsLayout, look_.selected);
  c.restore();
}

}  // namespace vemble::piedraw
