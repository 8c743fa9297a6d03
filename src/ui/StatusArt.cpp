#include "ui/StatusArt.h"

#include <string>

namespace vemble::ui::StatusArt {

namespace {

// A bold face that draws the same on every machine when it is installed (tests compare pixels).
gfx::Font boldFont(double pointSize) {
  gfx::Font f;
  f.family = "DejaVu Sans";
  f.weight = gfx::Font::Weight::Bold;
  f.size = pointSize;
  return f;
}

gfx::Rgba blend(const gfx::Rgba& c, const gfx::Rgba& towards, double fraction) {
  auto mix = [&](double a, double b) { return a + (b - a) * fraction; };
  return {mix(c.r, towards.r), mix(c.g, towards.g), mix(c.b, towards.b), c.a};
}

// The horizontal shift that centres a text's ink on its advance box: w/2 − the middle of the ink.
double inkShift(gfx::Canvas& c, const std::string& s, const gfx::Font& font) {
  gfx::TextMetrics m = c.measure(s, font);
  return m.advance / 2 - m.ink.midX();
}

class ArtView final : public gfx::View {
 public:
  ArtView(const StatusLook::Art& art, const gfx::Rgba& ink) : art_(art), ink_(ink) {}
  void draw(gfx::Canvas& c, double) const override {
    if (art_.kind == StatusLook::Art::Kind::glyph) {
      drawGlyph(c, art_.number, ink_);
    } else {
      double u = art_.ringRoom ? 0.72 : 0.85;
      drawBadge(c, art_.number.value_or(0), art_.colorIndex, art_.current, u, art_.ringRoom,
                art_.dark, art_.side());
    }
  }
  Size idealSize(double) const override { return {art_.side(), art_.side()}; }

 private:
  StatusLook::Art art_;
  gfx::Rgba ink_;
};

}  // namespace

gfx::Rgba workspaceColor(int64_t colorIndex, bool dark) {
  // The system colours of the workspace palette: blue, orange, green, purple, pink, teal, yellow,
  // indigo; grey for Main.
  struct Pair {
    gfx::Rgba light, dark;
  };
  using gfx::Rgba;
  static const Pair palette[8] = {{Rgba::rgb8(0, 122, 255), Rgba::rgb8(10, 132, 255)},
                                  {Rgba::rgb8(255, 149, 0), Rgba::rgb8(255, 159, 10)},
                                  {Rgba::rgb8(52, 199, 89), Rgba::rgb8(48, 209, 88)},
                                  {Rgba::rgb8(175, 82, 222), Rgba::rgb8(191, 90, 242)},
                                  {Rgba::rgb8(255, 45, 85), Rgba::rgb8(255, 55, 95)},
                                  {Rgba::rgb8(48, 176, 199), Rgba::rgb8(64, 200, 224)},
                                  {Rgba::rgb8(255, 204, 0), Rgba::rgb8(255, 214, 10)},
                                  {Rgba::rgb8(88, 86, 214), Rgba::rgb8(94, 92, 230)}};
  static const Pair grey = {Rgba::rgb8(142, 142, 147), Rgba::rgb8(152, 152, 157)};
  const Pair& c = colorIndex < 0 ? grey : palette[colorIndex % 8];
  return dark ? c.dark : c.light;
}

void drawGlyph(gfx::Canvas& c, std::optional<int64_t> number, const gfx::Rgba& ink) {
  c.save();
  const Point centre{9, 9};
  const double r = 7.6;
  const Rect box{centre.x - r, centre.y - r, 2 * r, 2 * r};
  // From −55° counter-clockwise to 235°: the ring is open by 70° at the bottom.
  gfx::Path ring;
  ring.arcMoveTo(box, -55).arcTo(box, -55, 290);
  gfx::Stroke pen;
  pen.width = 2.4;
  pen.cap = gfx::Stroke::Cap::Round;
  pen.join = gfx::Stroke::Join::Bevel;
  c.stroke(ring, pen, ink);
  if (number) {
    const std::string text = std::to_string(*number);
    const gfx::Font font = boldFont(StatusLook::glyphFontSize(*number));
    gfx::TextMetrics m = c.measure(text, font);
    // Centred, then raised by half a point.
    const Rect at{centre.x - m.advance / 2, centre.y - m.height / 2 - 0.5, m.advance, m.height};
    c.text(text, font, at, gfx::Align::Center, ink);
  }
  c.restore();
}

void drawBadge(gfx::Canvas& c, int64_t number, int64_t colorIndex, bool current, double u,
               bool shadow, bool dark, double side) {
  c.save();
  const double d = 20 * u;
  const Point centre{side / 2, side / 2};
  const Rect disc{centre.x - d / 2, centre.y - d / 2, d, d};
  const gfx::Rgba color = workspaceColor(colorIndex, dark);
  const gfx::Rgba ink = blend(color, gfx::kBlack, 0.6);

  // Black at 0.35, blur radius 2u, u downward.
  if (shadow) c.shadow(gfx::Path::ofEllipse(disc.offsetBy(0, u)), gfx::kBlack.withAlpha(0.35), u);

  c.fill(gfx::Path::ofEllipse(disc), color);
  // The highlight: white 0.45 at the top fading to nothing at the centre.
  const Rect inner = disc.insetBy(1.5 * u, 1.5 * u);
  c.fill(gfx::Path::ofEllipse(inner),
         gfx::Paint::linear({0, inner.y}, {0, inner.midY()},
                            {{0, gfx::Rgba::rgb8(255, 255, 255, static_cast<int>(0.45 * 255))},
                             {1, gfx::Rgba::rgb8(255, 255, 255, 0)}}));
  // The rim, just inside the edge.
  gfx::Stroke rim;
  rim.width = 0.5 * u;
  rim.cap = gfx::Stroke::Cap::Square;
  rim.join = gfx::Stroke::Join::Bevel;
  c.stroke(gfx::Path::ofEllipse(disc.insetBy(0.25 * u, 0.25 * u)), rim,
           ink.withAlpha(static_cast<double>(0.35f)));

  const std::string text = std::to_string(number);
  const gfx::Font font = boldFont(12 * u);
  c.text(text, font, disc.offsetBy(inkShift(c, text, font), 0), gfx::Align::Center, ink);

  if (current) {
    const Rect ring = disc.insetBy(-3 * u, -3 * u);
    gfx::Stroke pen = rim;
    pen.width = 1.5 * u;
    c.stroke(gfx::Path::ofEllipse(ring.insetBy(0.75 * u, 0.75 * u)), pen,
             dark ? gfx::kWhite : gfx::Rgba::rgb8(0, 0, 0, static_cast<int>(0.85 * 255)));
  }
  c.restore();
}

std::shared_ptr<const gfx::View> view(const StatusLook::Art& art, const gfx::Rgba& templateInk) {
  return std::make_shared<ArtView>(art, templateInk);
}

}  // namespace vemble::ui::StatusArt
