/*
 * Draws the centre caption and the tip bubble, along with the small pictures a caption can hold.
 * Unlike the badges, these views have their origin at the top left corner. The layout arrives
 * finished: the caption view walks its lines and pieces and places them on a shared baseline, and
 * measures text again just to find each font's ascent. A material, when there is one, is painted
 * first and lies under everything else.
 */
#include "pie/draw/Captions.h"

#include <cmath>

#include "platform/Symbols.h"

namespace vemble::piedraw {

namespace {

gfx::Font font(double size, gfx::Font::Weight weight) {
  gfx::Font f;
  f.size = size;
  f.weight = weight;
  return f;
}

}  // namespace

gfx::Rgba labelColor(bool dark) {
  return dark ? gfx::Rgba{1, 1, 1, 0.85} : gfx::Rgba{0, 0, 0, 0.85};
}
gfx::Rgba secondaryColor(bool dark) {
  return dark ? gfx::Rgba{1, 1, 1, 0.55} : gfx::Rgba{0, 0, 0, 0.5};
}
gfx::Rgba tertiaryColor(bool dark) {
  return dark ? gfx::Rgba{1, 1, 1, 0.25} : gfx::Rgba{0, 0, 0, 0.26};
}

void LetterTile::draw(gfx::Canvas& c, double) const {
  const Rect box{0, 0, side_, side_};
  const double r = side_ * 0.28;
  // The half-point inset leaves a thin margin around the tile. At a side of 20 the corner radius
  // is 5.6 and the letter's size 12.4.
  c.fill(gfx::Path().roundedRect(box.insetBy(0.5, 0.5), r, r),
         dark_ ? gfx::Rgba{1, 1, 1, 0.18} : gfx::Rgba{0, 0, 0, 0.1});
  const std::string s(1, static_cast<char>('A' + letter_));
  c.text(s, font(side_ * 0.62, gfx::Font::Weight::Bold), box, gfx::Align::Center,
         labelColor(dark_));
}

void NumberDisc::draw(gfx::Canvas& c, double) const {
  const double d = side_;
  const Rect disc{0, 0, d, d};
  const gfx::Rgba ink{color_.r * 0.4, color_.g * 0.4, color_.b * 0.4, 1};
  c.fill(gfx::Path::ofEllipse(disc), color_.withAlpha(1));
  // The inset scales with the disc: 1.5 at a side of 20, or 0.75 at a side of 10. The gloss itself
  // is a rectangle, cut round by the clip.
  const Rect gloss = disc.insetBy(1.5 * d / 20, 1.5 * d / 20);
  c.save();
  c.clip(gfx::Path::ofEllipse(gloss));
  c.fill(gfx::Path::ofRect(gloss), gfx::Paint::linear({0, gloss.y}, {0, gloss.y + gloss.h},
                                                      {{0, gfx::Rgba{1, 1, 1, 0.45}},
                                                       {0.5, gfx::Rgba{1, 1, 1, 0}},
                                                       {1, gfx::Rgba{1, 1, 1, 0}}}));
  c.restore();
  gfx::Stroke rim;
  rim.width = 0.5;
  // Insetting by half of the 0.5 line width keeps the rim within the disc.
  c.stroke(gfx::Path::ofEllipse(disc.insetBy(0.25, 0.25)), rim, ink.withAlpha(0.35));
  const std::string text = std::to_string(number_);
  const gfx::Font f = font(0.6 * d, gfx::Font::Weight::Bold);
  gfx::TextMetrics m = c.measure(text, f);
  // Digits centred on their cap height, their ink centred on the disc.
  const double baseline = d / 2 + m.capHeight / 2;
  const double shift = m.advance / 2 - m.ink.midX();
  // The box's top is the baseline less the ascent. With a side of 20, a cap height of 8 and an
  // ascent of 11, the baseline is 14 and the top 3.
  c.text(text, f, {shift, baseline - m.ascent, d, m.ascent + m.descent}, gfx::Align::Center, ink);
}

plat::Image squarePicture(std::shared_ptr<const gfx::View> view, double side, std::string tag) {
  plat::Image image;
  image.tag = std::move(tag);
  image.scale = 3;
  // Rounded up so that a fractional size loses no edge: a side of 13.5 needs 41 pixels.
  image.pixelWidth = image.pixelHeight = static_cast<int>(std::ceil(side * 3));
  image.view = std::move(view);
  return image;
}

void CaptionView::draw(gfx::Canvas& c, double now) const {
  if (material_) material_->draw(c, now);
  const Rect& tf = layout_.textFrame;
  double y = tf.y;
  for (const CaptionLayout::Line& line : layout_.lines) {
    // Each line is centred by its own width, so short and long lines share the frame's middle.
    double x = tf.x + (tf.w - line.width) / 2;
    const double baseline = y + layout_.ascent;
    for (const CaptionLayout::Piece& p : line.pieces) {
      if (!p.image.isNull()) {
        // The picture's bottom edge stands imageRise above the baseline.
        c.image(p.image, {x, baseline - p.imageRise - p.imageSide, p.imageSide, p.imageSide});
      } else {
        gfx::TextMetrics m = c.measure(p.text, p.font);
        // The box is one point wider than the piece so that rounding cannot cut the text; x still
        // advances by the plain width.
        c.text(p.text, p.font, {x, baseline - m.ascent, p.width + 1, m.ascent + m.descent},
               gfx::Align::Left, labelColor(dark_));
      }
      x += p.width;
    }
    y += layout_.lineHeight;
  }
}

void TipView::draw(gfx::Canvas& c, double now) const {
  const Spec& s = spec_;
  if (material_) material_->draw(c, now);
  c.text(s.text, s.font, s.textBox, gfx::Align::Left, secondaryColor(s.dark));
  // Filled before the cross so that the lit disc lies under it.
  if (s.hot)
    c.fill(gfx::Path::ofEllipse(s.close),
           s.dark ? gfx::Rgba{1, 1, 1, 0.2} : gfx::Rgba{0, 0, 0, 0.08});
  gfx::SymbolStyle style;
  style.weight = gfx::Font::Weight::Bold;
  style.glyph = s.hot ? labelColor(s.dark) : tertiaryColor(s.dark);
  const double glyph = 9 * s.scale;
  gfx::drawSymbol(c, "xmark",
                  {s.close.midX() - glyph / 2, s.close.midY() - glyph / 2, glyph, glyph}, style);
}

}  // namespace vemble::piedraw
