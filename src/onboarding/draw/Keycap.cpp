// The key cap: glyph, face, rim and base, and the press spring.
#include "onboarding/draw/Keycap.h"

#include <cmath>

#include "platform/Symbols.h"

namespace vemble::tourdraw {

// Draws a key cap as a fixed base with a face that slides down over it when pressed. The sizes
// come from one set of metrics worked out in the constructor, which both measuring and drawing
// use, so the two agree. Only the face's travel is animated, through a spring kept in the frame's
// motion store under the cap's id. The gradients for face and rim are plain functions, so other
// pictures can share them.
gfx::Paint faceEdge(bool dark, double top, double bottom) {
  const gfx::Rgba a = dark ? gfx::kWhite.withAlpha(0.16) : gfx::kBlack.withAlpha(0.05);
  const gfx::Rgba b = dark ? gfx::kWhite.withAlpha(0.03) : gfx::kBlack.withAlpha(0.07);
  return gfx::Paint::linear({0, top}, {0, bottom}, {{0, a}, {1, b}});
}

// `top` and `bottom` are heights in the canvas's current coordinates, so they must match the shape
// being filled; otherwise only part of the gradient falls on it.
gfx::Paint faceFill(bool dark, double top, double bottom) {
  const gfx::Rgba a = dark ? gfx::Rgba{0.227, 0.227, 0.239, 1} : gfx::kWhite;
  const gfx::Rgba b = dark ? gfx::Rgba{0.204, 0.204, 0.216, 1} : gfx::Rgba{0.975, 0.975, 0.97, 1};
  return gfx::Paint::linear({0, top}, {0, bottom}, {{0, a}, {1, b}});
}

namespace {

class Keycap final : public Block {
 public:
  // The metrics read `symbol_` because `symbol` has already been moved from. This relies on
  // `symbol_` being declared before `m_`, since members are initialised in the order of
  // declaration.
  Keycap(std::string symbol, bool pressed, bool small, double scale, std::string id)
      : symbol_(std::move(symbol)),
        small_(small),
        id_(std::move(id)),
        m_(tour::keycapMetrics(symbol_, pressed, small, scale)) {}

  Size measure(gfx::Canvas& c, double) const override { return m_.size(glyphWidth(c)); }

  void draw(gfx::Canvas& c, Size size, const Frame& f) const override {
    const bool dark = f.look.dark;
    // The face is m_.side high, not size.h, because the base is the same shape moved down by
    // m_.depth and needs that room below.
    const Rect face{0, 0, size.w, m_.side};
    // The face sinks with the press spring; small caps never travel.
    const double drop =
        small_ || f.look.reduceMotion
            ? m_.faceDrop()
            : f.motion.follow(
                  "keycap:" + id_, m_.faceDrop(), f.now,
                  anim::Timing::springResponse(tour::kPressResponse, tour::kPressDamping), 0);
    // The base, lowered by the depth, with its shadow.
    const Rect base = face.offsetBy(0, m_.depth);
    const gfx::Path baseShape = gfx::Path::ofContinuous(base, m_.radius);
    softShadow(c, base, m_.radius, gfx::kBlack.withAlpha(dark ? 0.55 : 0.12), m_.shadowRadius / 2,
               m_.shadowOffset);
    c.fill(baseShape, dark ? gfx::Rgba{0.118, 0.118, 0.125, 1} : gfx::Rgba{0.894, 0.894, 0.886, 1});
    insideStroke(c, base, dark ? gfx::kWhite.withAlpha(0.11) : gfx::kBlack.withAlpha(0.1));
    // The face, its rim and the glyph.
    c.save();
    // The shift carries face, rim and glyph together while the base, already drawn, stays put;
    // that difference is what reads as a press.
    c.translate(0, drop);
    const gfx::Path faceShape = gfx::Path::ofContinuous(face, m_.radius);
    c.fill(faceShape, faceFill(dark, face.y, face.maxY()));
    const Rect rim = face.insetBy(m_.stroke / 2, m_.stroke / 2);
    // Half the stroke comes off the radius to keep the rim parallel to the face, and the floor of
    // 0 stops a small radius under a thick stroke from going negative.
    c.stroke(gfx::Path::ofContinuous(rim, std::max(0.0, m_.radius - m_.stroke / 2)),
             gfx::Stroke{m_.stroke}, faceEdge(dark, face.y, face.maxY()));
    const gfx::Rgba glyph = dark ? gfx::kWhite.withAlpha(0.6) : gfx::kBlack.withAlpha(0.48);
    if (tour::isPictureCap(symbol_)) {
      const double s = m_.fontSize * 1.1;
      gfx::SymbolStyle style;
      style.glyph = glyph;
      // A picture cap other than "click" gets the plain cursor. Its square is 1.1 times the font
      // size and centred, so at size 20 it is 22 wide while glyphWidth counts 20.
      gfx::drawSymbol(c, symbol_ == "click" ? "cursorarrow.rays" : "cursorarrow",
                      {face.midX() - s / 2, face.midY() - s / 2, s, s}, style);
    } else {
      c.text(symbol_, font(), face, gfx::Align::Center, glyph);
    }
    c.restore();
  }

 private:
  gfx::Font font() const {
    return cardFont(m_.fontSize,
                    m_.medium ? gfx::Font::Weight::Medium : gfx::Font::Weight::Regular);
  }
  double glyphWidth(gfx::Canvas& c) const {
    if (tour::isPictureCap(symbol_)) return m_.fontSize;
    // Measured with the same font() that draws the text, so a medium weight gets its full width,
    // and rounded up so the glyph is never short of room: 14.2 becomes 15.
    return std::ceil(c.measure(symbol_, font()).advance);
  }
  void insideStroke(gfx::Canvas& c, const Rect& r, gfx::Rgba colour) const {
    const Rect in = r.insetBy(m_.stroke / 2, m_.stroke / 2);
    c.stroke(gfx::Path::ofContinuous(in, std::max(0.0, m_.radius - m_.stroke / 2)),
             gfx::Stroke{m_.stroke}, colour);
  }

  std::string symbol_;
  bool small_;
  std::string id_;
  tour::KeycapMetrics m_;
};

}  // namespace

// Pass the same id when a card is built again: the spring is looked up by it, so a cap with a new
// id would have no earlier position to move from.
BlockPtr keycap(std::string symbol, bool pressed, bool small, double scale, std::string id) {
  return std::make_shared<Keycap>(std::move(symbol), pressed, small, scale, std::move(id));
}

}  // namespace vemble::tourdraw
