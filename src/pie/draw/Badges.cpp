/*
 * Draws the round marks that sit on pie items, each about the canvas origin, so a caller
 * translates and turns the canvas first. Sizes are multiples of the scale, and strokes are laid on
 * a path shrunk by the line width so that their outer edge meets the stated diameter. The number
 * and letter badges share the text and current-ring helpers, and the pill builds its buttons from
 * orbs with a symbol on top.
 */
#include "pie/draw/Badges.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "pie/draw/RingShapes.h"
#include "platform/Symbols.h"

namespace vemble::piedraw {

namespace {

gfx::Rgba grey(double white) {
  return {white, white, white, 1};
}

void badgeText(gfx::Canvas& c, const std::string& text, double u, gfx::Rgba color) {
  const double size = 12 * u;
  const double shift = inkShift(c, text, size);
  const double d = 20 * u;
  c.text(text, badgeFont(size), centred(d).offsetBy(shift, 0), gfx::Align::Center, color);
}

}  // namespace

gfx::Font badgeFont(double size) {
  gfx::Font f;
  f.size = size;
  f.weight = gfx::Font::Weight::Bold;
  return f;
}

// Text is centred by its advance, so the result is the distance from the ink's middle to the
// advance's middle. With an advance of 10 and ink from 1 to 7, it is 5 - 4 = 1 to the right. Text
// without ink gets no shift.
double inkShift(gfx::Canvas& c, std::string_view text, double size) {
  const gfx::TextMetrics m = c.measure(text, badgeFont(size));
  if (m.ink.w <= 0) return 0;
  return m.advance / 2 - (m.ink.x + m.ink.w / 2);
}

void drawCurrentRing(gfx::Canvas& c, bool dark, double u) {
  const double d = 26 * u, w = 1.5 * u;
  gfx::Stroke pen;
  pen.width = w;
  c.stroke(gfx::Path::ofEllipse(centred(d - w)), pen, ink(dark));
}

void NumberBadge::draw(gfx::Canvas& c, bool dark) const {
  const double u = scale, d = 20 * u;
  // The digits and rim take the disc's own colour darkened towards black, made opaque even if the
  // colour is not.
  const gfx::Rgba inkColor = mix(color, gfx::kBlack, 0.6).withAlpha(1);
  if (shadow)
    cachedShadow(c, "disc:" + std::to_string(d), gfx::Path::ofEllipse({0, 0, d, d}), {d, d},
                 {-d / 2, -d / 2}, gfx::kBlack.withAlpha(0.35), u, u);
  c.fill(gfx::Path::ofEllipse(centred(d)), color);
  const Rect hi = centred(d).insetBy(1.5 * u, 1.5 * u);
  // The highlight starts at the top of the inset disc and is clear by y = 0, so the lower half
  // keeps the plain colour.
  c.fill(gfx::Path::ofEllipse(hi),
         gfx::Paint::linear({0, hi.y}, {0, 0},
                            {{0, gfx::kWhite.withAlpha(0.45)}, {1, gfx::kWhite.withAlpha(0)}}));
  gfx::Stroke rim;
  rim.width = 0.5 * u;
  c.stroke(gfx::Path::ofEllipse(centred(d - rim.width)), rim, inkColor.withAlpha(0.35));
  badgeText(c, std::to_string(static_cast<long long>(number)), u, inkColor);
  if (current) drawCurrentRing(c, dark, u);
}

void LetterBadge::draw(gfx::Canvas& c, bool dark) const {
  const double u = scale, d = 20 * u;
  c.fill(gfx::Path::ofEllipse(centred(d)), grey(dark ? 0.66 : 0.82));
  // A letter outside 0 to 25 is drawn as the nearest end, so 30 gives "Z".
  const char ch = static_cast<char>('A' + std::clamp(letter, 0, 25));
  badgeText(c, std::string(1, ch), u, grey(dark ? 0.24 : 0.36));
  if (current) drawCurrentRing(c, dark, u);
}

void FrozenBadge::draw(gfx::Canvas& c) const {
  const double u = scale, d = 16 * u;
  const gfx::Rgba base = alert ? systemRed() : systemCyan();
  // The suffix keeps this shadow apart from a number disc's of equal diameter. A number badge at u
  // 0.8 and this one at u 1 are both 16 across, but their shadows differ.
  cachedShadow(c, "disc:" + std::to_string(d) + ":frozen", gfx::Path::ofEllipse({0, 0, d, d}),
               {d, d}, {-d / 2, -d / 2}, gfx::kBlack.withAlpha(0.35), 0.75 * u, 0.5 * u);
  // The platform's gradient of a colour: a little lighter at the top, a little darker below.
  c.fill(gfx::Path::ofEllipse(centred(d)),
         gfx::Paint::linear({0, -d / 2}, {0, d / 2},
                            {{0, mix(base, gfx::kWhite, 0.12)}, {1, mix(base, gfx::kBlack, 0.1)}}));
  gfx::Stroke rim;
  rim.width = u;
  c.stroke(gfx::Path::ofEllipse(centred(d - u)), rim, gfx::kWhite.withAlpha(0.8));
  gfx::drawSymbol(c, alert ? "exclamationmark" : "snowflake", centred(0.6 * d),
                  {.weight = gfx::Font::Weight::Bold, .glyph = gfx::kWhite});
}

double BadgeOrb::rimWidth() const {
  // Proportional down to a floor: 13 across gives 1, while 8 across would give 0.62 and gets 0.75.
  return std::max(diameter / 13, 0.75);
}

void BadgeOrb::draw(gfx::Canvas& c) const {
  const double d = diameter;
  const gfx::Rgba light = mix(base, gfx::kWhite, 0.55);
  const gfx::Path disc = gfx::Path::ofEllipse(centred(d));
  c.save();
  // The clip is needed because the softened glow reaches 0.2d + 0.25d * 1.32 = 0.53d below the
  // centre, past the disc's edge at 0.5d.
  c.clip(disc);
  c.fill(disc, base);
  // The glow: an ellipse 0.8d by 0.5d, 0.2d low, its edge softened over 0.08d.
  c.save();
  c.translate(0, 0.2 * d);
  c.scale(0.4 * d, 0.25 * d);
  // After the scale the ellipse is a unit circle, so the softness becomes 0.32. The gradient holds
  // full strength to radius 0.68 and is clear at 1.32, which puts the middle of the fade on the
  // ellipse's edge.
  const double soft = 0.08 * d / (0.25 * d);
  c.fill(gfx::Path::ofEllipse({-1 - soft, -1 - soft, 2 + 2 * soft, 2 + 2 * soft}),
         gfx::Paint::radial({0, 0}, 1 + soft,
                            {{0, gfx::kWhite.withAlpha(0.16)},
                             {std::max(0.0, (1 - soft) / (1 + soft)), gfx::kWhite.withAlpha(0.16)},
                             {1, gfx::kWhite.withAlpha(0)}}));
  c.restore();
  c.restore();
  gfx::Stroke rim;
  rim.width = rimWidth();
  c.stroke(
      gfx::Path::ofEllipse(centred(d - rim.width)), rim,
      gfx::Paint::linear(
          {0, -d / 2}, {0, d / 2},
          {{0, light}, {0.22, light.withAlpha(0.15)}, {0.78, light.withAlpha(0.15)}, {1, light}}));
}

// Gives a button's disc colour, symbol colour and symbol name. The names are string literals, so
// the returned view stays valid; `hidden` matters just to the hide button.
BadgePill::Look BadgePill::look(BadgeButton button, bool hidden) {
  switch (button) {
    case BadgeButton::rename:
      return {{0.36, 0.7, 1.0, 1}, {0.03, 0.2, 0.4, 1}, "pencil.circle.fill"};
    case BadgeButton::hide:
      return {{0.7, 0.52, 1.0, 1},
              {0.25, 0.08, 0.48, 1},
              hidden ? "eye.circle.fill" : "eye.slash.circle.fill"};
    case BadgeButton::minimize:
      return {fromDisplayP3(0.953, 0.723, 0.07), {0.55, 0.32, 0.04, 1}, "minus.circle.fill"};
    case BadgeButton::delete_:
      return {fromDisplayP3(0.893, 0.39, 0.328), {0.49, 0.02, 0.04, 1}, "xmark.circle.fill"};
  }
  return {};
}

Size BadgePill::size() const {
  const double n = static_cast<double>(buttons.size());
  // A button takes 13 plus a gap of 4, and the ends have margins of 3. One button gives 19 by 19,
  // a circle; three give 53 by 19.
  return {(n * 17 + 2) * scale, 19 * scale};
}

void BadgePill::draw(gfx::Canvas& c) const {
  if (buttons.empty()) return;
  const double s = scale;
  const Size box = size();
  c.save();
  if (hot) c.scale(1.12, 1.12);
  c.fill(gfx::Path().continuousRoundedRect({-box.w / 2, -box.h / 2, box.w, box.h}, box.h / 2),
         grey(dark ? 0.18 : 0.92).withAlpha(0.9));
  // The first button's centre: the left margin of 3 plus half of 13. With two buttons the width is
  // 36 and the centres fall at -8.5 and 8.5.
  double x = -box.w / 2 + 3 * s + 6.5 * s;
  for (BadgeButton b : buttons) {
    const Look l = look(b, hidden);
    c.save();
    c.translate(x, 0);
    BadgeOrb{l.fill, 13 * s}.draw(c);
    // The symbol's own circle is made clear so that the orb below serves as its disc.
    gfx::drawSymbol(c, l.symbol, centred(13 * s),
                    {.weight = gfx::Font::Weight::Bold,
                     .glyph = l.ink.withAlpha(hot == b ? 1.0 : 0.7),
                     .circle = gfx::kClear});
    c.restore();
    x += 17 * s;
  }
  c.restore();
}

}  // namespace vemble::piedraw
