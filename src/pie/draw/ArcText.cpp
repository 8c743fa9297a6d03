/*
 * Sets text along a circle and marks a window move with an icon and an arrow on one ray outside
 * the ring. Angles are radians with y up while the canvas has y down, so positions negate the sine
 * and turns are measured from the top of the circle. Text is split into characters, measured into
 * letters and then drawn; the hint first asks ray() for its angle and draws nothing without one.
 * Both draws need the canvas origin at the pie's centre.
 */
#include "pie/draw/ArcText.h"

#include <cmath>

#include "pie/draw/ItemViews.h"
#include "pie/draw/RingShapes.h"
#include "platform/Symbols.h"

namespace vemble::piedraw {

namespace {

// The text split into characters: a base code point and the combining marks and joiners that
// follow it stay together.
std::vector<std::string> characters(std::string_view text) {
  std::vector<std::string> out;
  size_t i = 0;
  bool join = false;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The UTF-8 lead byte gives the length, so 0xE2 means three bytes. A stray continuation byte
    // counts as one, which keeps the loop moving.
    const size_t len = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    const std::string cp(text.substr(i, len));
    uint32_t code = lead;
    if (len > 1) {
      // The shifted mask keeps the lead byte's payload bits: for a length of 3 it is 0x0F.
      code = lead & (0x7F >> len);
      for (size_t k = 1; k < len && i + k < text.size(); ++k)
        code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    const bool mark = (code >= 0x300 && code <= 0x36F) || (code >= 0xFE00 && code <= 0xFE0F) ||
                      (code >= 0x1F3FB && code <= 0x1F3FF) || code == 0x200D;
    if ((mark || join) && !out.empty())
      out.back() += cp;
    else
      out.push_back(cp);
    // A zero-width joiner also pulls in the code point after it, so a joined emoji stays one
    // letter.
    join = code == 0x200D;
    i += len;
  }
  return out;
}

gfx::Font curvedFont(double size) {
  gfx::Font f;
  f.size = size;
  f.weight = gfx::Font::Weight::Medium;
  return f;
}

}  // namespace

std::vector<CurvedText::Letter> CurvedText::letters(gfx::Canvas& c) const {
  std::vector<Letter> out;
  // Written as a negation so that a NaN radius is turned away too; the angles below divide by it.
  if (text.empty() || !(radius > 0)) return out;
  const gfx::Font font = curvedFont(size);
  double total = 0;
  for (std::string& ch : characters(text)) {
    const double w = c.measure(ch, font).advance;
    out.push_back({std::move(ch), 0, w});
    total += w;
  }
  double before = 0;
  for (Letter& l : out) {
    // Arc length over radius gives the angle from the top. Two letters 10 wide at radius 100 have
    // a total of 20 and sit at +0.05 and -0.05 radians from π/2, the first on the left.
    l.angle = kPi / 2 + (total / 2 - before - l.width / 2) / radius;
    before += l.width;
  }
  return out;
}

void CurvedText::draw(gfx::Canvas& c) const {
  const gfx::Font font = curvedFont(size);
  const gfx::Rgba color = ink(dark).withAlpha(ink(dark).a * 0.55);
  for (const Letter& l : letters(c)) {
    c.save();
    c.translate(radius * std::cos(l.angle), -radius * std::sin(l.angle));
    c.rotate((kPi / 2 - l.angle) * kRadToDeg);
    const double h = 2 * size;
    // The box has `size` of slack on both sides and stays centred on the origin, so the letter's
    // place does not change.
    c.text(l.text, font, {-l.width / 2 - size, -h / 2, l.width + 2 * size, h}, gfx::Align::Center,
           color);
    c.restore();
  }
}

std::optional<double> MoveHint::ray() const {
  if (!movingIcon || !slots || !hovered) return std::nullopt;
  if (action != PieAction::move && action != PieAction::moveAndStay) return std::nullopt;
  const int h = *hovered;
  if (h < 0 || h >= static_cast<int>(slots->size())) return std::nullopt;
  if (!(*slots)[static_cast<size_t>(h)].acceptsMove) return std::nullopt;
  const int ring = static_cast<int>(angles.size());
  // Slots past the ring's angles lie in the gaps: with 8 angles, slot 9 takes gapAngle(1).
  return h < ring ? angles[static_cast<size_t>(h)] : layout.gapAngle(h - ring);
}

void MoveHint::draw(gfx::Canvas& c) const {
  const std::optional<double> a = ray();
  if (!a) return;
  const double s = layout.scale;
  // The arrow, pointing at the centre, 22 outside the ring.
  {
    const double r = 166 * s, side = 15 * s;
    c.save();
    c.translate(r * std::cos(*a), -r * std::sin(*a));
    c.rotate((kPi / 2 - *a) * kRadToDeg);
    const gfx::Rgba shade = dark ? gfx::kBlack.withAlpha(0.5) : gfx::kWhite.withAlpha(0.7);
    // After the turn, local +y runs along the ray towards the centre, which is why a plain down
    // arrow points at the pie.
    const Rect box{-side / 2, -side / 2, side, side};
    // A soft copy of the arrow below it, from a picture.
    const double m = 4 * s;
    const plat::Image* pic =
        Pictures::get(c, "hint-arrow:" + std::to_string(side) + (dark ? ":dark" : ":light"),
                      {side + 2 * m, side + 2 * m}, [&](gfx::Canvas& p) {
                        Pictures::countBlur();
                        gfx::drawSymbol(p, "arrow.down", {m, m, side, side},
                                        {.weight = gfx::Font::Weight::Heavy, .glyph = shade});
                        p.blur({0, 0, side + 2 * m, side + 2 * m}, s);
                      });
    // The picture is larger than the arrow by m on each side to leave room for the blur, so its
    // corner moves back by m; the extra s is the shadow's drop.
    if (pic) c.image(*pic, {box.x - m, box.y - m + s, side + 2 * m, side + 2 * m});
    gfx::drawSymbol(c, "arrow.down", box, {.weight = gfx::Font::Weight::Heavy, .glyph = ink(dark)});
    c.restore();
  }
  // The icon, 56 outside the ring, upright.
  {
    const double r = 200 * s, side = 36 * s;
    c.save();
    c.translate(r * std::cos(*a), -r * std::sin(*a));
    Faded fade(c, action == PieAction::moveAndStay ? 0.75 : 1);
    const double body = side * 824 / 1024;
    cachedShadow(c, "hint-icon:" + std::to_string(body),
                 gfx::Path::ofContinuous({0, 0, body, body}, body * 214 / 824), {body, body},
                 {-body / 2, -body / 2}, gfx::kBlack.withAlpha(0.4), 2 * s, 2 * s);
    if (const plat::Image* img = imageOf(movingIcon))
      c.image(*img, {-side / 2, -side / 2, side, side});
    c.restore();
  }
}

}  // namespace vemble::piedraw
