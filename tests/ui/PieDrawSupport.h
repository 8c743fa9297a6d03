#pragma once

// Shared pieces of the pie drawing tests: pies to draw, app icons drawn as coloured tiles, a
// canvas that records where texts and pictures land, and renders of a ring's layers.

#include <QImage>
#include <QPainter>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Gallery.h"
#include "pie/core/PieGeometry.h"
#include "pie/draw/ItemViews.h"
#include "pie/draw/RingView.h"
#include "platform/painter/QtCanvas.h"

namespace vemble::piedrawtest {

// A square app icon: a rounded tile of one colour with a lighter band, as a drawn picture.
inline PieImage tile(gfx::Rgba color) {
  struct Tile final : gfx::View {
    gfx::Rgba color;
    void draw(gfx::Canvas& c, double) const override {
      const double side = 64 * 824.0 / 1024, inset = (64 - side) / 2;
      c.fill(gfx::Path::ofContinuous({inset, inset, side, side}, side * 214 / 824), color);
      c.fill(gfx::Path::ofEllipse({20, 18, 24, 24}), gfx::Rgba{1, 1, 1, 0.55});
    }
    Size idealSize(double) const override { return {64, 64}; }
  };
  auto view = std::make_shared<Tile>();
  view->color = color;
  // Drawn once into pixels so that every test sees the same picture.
  QImage q = plat::painter::render(*view, {64, 64}, 2);
  return piedraw::pieImage(plat::painter::toImage(q));
}

inline gfx::Rgba paletteColor(int i) {
  static const gfx::Rgba colours[] = {
      gfx::Rgba::rgb8(0, 122, 255),  gfx::Rgba::rgb8(255, 149, 0), gfx::Rgba::rgb8(52, 199, 89),
      gfx::Rgba::rgb8(175, 82, 222), gfx::Rgba::rgb8(255, 45, 85), gfx::Rgba::rgb8(48, 176, 199),
      gfx::Rgba::rgb8(255, 204, 0),  gfx::Rgba::rgb8(88, 86, 214), gfx::Rgba::rgb8(142, 142, 147)};
  return colours[i % 9];
}

inline PieColor pieColor(gfx::Rgba c) {
  auto b = [](double v) { return static_cast<uint32_t>(std::lround(v * 255)); };
  return {0xFF000000u | b(c.r) << 16 | b(c.g) << 8 | b(c.b)};
}

// The scene of one shown page: `ring` ring items and `gap` gap items of a layout at `scale`.
inline piedraw::RingScene page(std::vector<PieItem> ring, std::vector<PieItem> gap, PieStyle style,
                               double scale) {
  piedraw::RingScene c;
  c.style = style;
  c.angles = PieGeometry::angles(static_cast<int>(ring.size()));
  c.slots = std::move(ring);
  for (PieItem& g : gap) c.slots.push_back(std::move(g));
  c.layout = RingLayout::of(scale, std::nullopt, static_cast<int>(c.angles.size()),
                            static_cast<int>(c.slots.size()), 400);
  return c;
}

// A ring drawn from a scene the test keeps and changes, as the pie window does.
struct Ring {
  Ring(piedraw::RingScene s, const piedraw::RingLook& look)
      : scene(std::make_shared<piedraw::RingScene>(std::move(s))), view(scene) {
    scene->look = look;
  }
  void setState(const piedraw::RingState& state) { scene->state = state; }
  void setLook(const piedraw::RingLook& look) { scene->look = look; }
  void drawTop(gfx::Canvas& c, double now) const { view.draw(piedraw::RingPart::top, c, now); }
  Size size() const { return view.size(); }
  std::shared_ptr<piedraw::RingScene> scene;
  piedraw::RingView view;
};

inline std::vector<PieItem> workspaces(int n) {
  std::vector<PieItem> out;
  for (int i = 0; i < n; ++i) {
    PieItem w;
    w.key = "ws" + std::to_string(i);
    w.number = i + 1;
    w.color = pieColor(paletteColor(i));
    for (int k = 0; k < i % 5; ++k) w.miniIcons.push_back(tile(paletteColor(i + k + 3)));
    w.frozenCards = {false, i == 3, false};
    w.dimmedCards = {false, false, i == 4};
    w.isCurrent = i == 0;
    w.onRename = [](ScreenPoint) {};
    w.onDelete = [](bool) {};
    out.push_back(std::move(w));
  }
  return out;
}

inline std::vector<PieItem> apps(int n, bool letters) {
  std::vector<PieItem> out;
  for (int i = 0; i < n; ++i) {
    PieItem a;
    a.key = "app" + std::to_string(i);
    a.icon = tile(paletteColor(i + 2));
    if (letters) a.letter = i;
    if (i % 3 == 1) a.owner = OwnerMark{i + 1, pieColor(paletteColor(i))};
    a.alertBadge = i == 2;
    a.dimmed = i == 4;
    a.isCurrent = i == 0;
    a.badgeKeys = {PieKey::hide, PieKey::minimize, PieKey::close};
    out.push_back(std::move(a));
  }
  return out;
}

// Base and top of a ring over a backdrop of `backdrop` (clear: none), at `pixelScale`.
inline QImage renderRing(const piedraw::RingView& ring, double pixelScale, QColor backdrop,
                         double now = 1) {
  test::ensureGuiApp();
  const Size size = ring.size();
  QImage out;
  for (piedraw::RingPart part :
       {piedraw::RingPart::base, piedraw::RingPart::top, piedraw::RingPart::hint}) {
    QImage layer = plat::painter::render(*ring.view(part), size, pixelScale, now);
    if (out.isNull()) {
      out = QImage(layer.size(), QImage::Format_ARGB32_Premultiplied);
      out.setDevicePixelRatio(pixelScale);
      out.fill(backdrop);
    }
    QPainter p(&out);
    p.drawImage(QPointF(0, 0), layer);
  }
  return out;
}
inline QImage renderRing(const Ring& ring, double pixelScale, QColor backdrop, double now = 1) {
  return renderRing(ring.view, pixelScale, backdrop, now);
}

// The colour at a point given relative to the pie centre, y up.
inline QColor atPie(const QImage& img, const piedraw::RingView& ring, double x, double y,
                    double pixelScale) {
  const double side = ring.size().w;
  return img.pixelColor(static_cast<int>((side / 2 + x) * pixelScale),
                        static_cast<int>((side / 2 - y) * pixelScale));
}
inline QColor atPie(const QImage& img, const Ring& ring, double x, double y, double pixelScale) {
  return atPie(img, ring.view, x, y, pixelScale);
}

// A canvas that draws nothing and records the texts and pictures drawn, where their boxes' centres
// land on the surface.
class RecordingCanvas final : public gfx::Canvas {
 public:
  struct Text {
    std::string text;
    Point at;
    gfx::Paint paint;
    double opacity;
  };
  struct Fill {
    Point at;  // the transformed centre of the path's first box, or its first point
    gfx::Paint paint;
    double opacity;
  };
  std::vector<Text> texts;
  std::vector<Fill> fills;
  std::vector<Point> images;
  std::vector<int> sizes;  // the pictures' widths in pixels

  void save() override { stack_.push_back(s_); }
  void restore() override {
    if (!stack_.empty()) s_ = stack_.back(), stack_.pop_back();
  }
  void translate(double dx, double dy) override {
    s_.m[4] += s_.m[0] * dx + s_.m[2] * dy;
    s_.m[5] += s_.m[1] * dx + s_.m[3] * dy;
  }
  void scale(double sx, double sy) override {
    s_.m[0] *= sx, s_.m[1] *= sx, s_.m[2] *= sy, s_.m[3] *= sy;
  }
  void rotate(double degrees) override {
    const double a = degrees * 3.14159265358979323846 / 180, c = std::cos(a), s = std::sin(a);
    const double m0 = s_.m[0], m1 = s_.m[1], m2 = s_.m[2], m3 = s_.m[3];
    s_.m[0] = m0 * c + m2 * s, s_.m[1] = m1 * c + m3 * s;
    s_.m[2] = -m0 * s + m2 * c, s_.m[3] = -m1 * s + m3 * c;
  }
  void setOpacity(double o) override { s_.opacity = o; }
  double opacity() const override { return s_.opacity; }
  void setBlend(gfx::Blend) override {}
  void clip(const gfx::Path&) override {}
  void fill(const gfx::Path& path, const gfx::Paint& paint) override {
    if (path.steps().empty()) return;
    const auto& v = path.steps().front().v;
    const auto op = path.steps().front().op;
    const bool box = op == gfx::Path::Op::Ellipse || op == gfx::Path::Op::Rect ||
                     op == gfx::Path::Op::RoundedRect;
    fills.push_back({map(box ? Point{v[0] + v[2] / 2, v[1] + v[3] / 2} : Point{v[0], v[1]}), paint,
                     s_.opacity});
  }
  void stroke(const gfx::Path&, const gfx::Stroke&, const gfx::Paint&) override {}
  void shadow(const gfx::Path&, gfx::Rgba, double) override {}
  void blur(const Rect&, double) override {}
  void filter(const Rect&, const gfx::ColorMatrix&) override {}
  void frost(const gfx::Path&, const gfx::Material&) override {}
  gfx::TextMetrics measure(std::string_view text, const gfx::Font& font) override {
    gfx::TextMetrics m;
    m.advance = 0.6 * font.size * static_cast<double>(text.size());
    m.height = font.size;
    m.ink = {0, -font.size * 0.7, m.advance, font.size * 0.7};
    return m;
  }
  void text(std::string_view text, const gfx::Font&, const Rect& box, gfx::Align,
            const gfx::Paint& paint) override {
    texts.push_back({std::string(text), map(box.center()), paint, s_.opacity});
  }
  gfx::TextBlock measure(std::string_view, const gfx::Font&, const gfx::TextBox&) override {
    return {};
  }
  void text(std::string_view, const gfx::Font&, const Rect&, const gfx::TextBox&,
            const gfx::Paint&) override {}
  void image(const plat::Image& img, const Rect& target) override {
    images.push_back(map(target.center()));
    sizes.push_back(img.pixelWidth);
  }
  double pixelScale() const override { return 1; }

  // Where a point of the current space lands.
  Point map(Point p) const {
    return {s_.m[0] * p.x + s_.m[2] * p.y + s_.m[4], s_.m[1] * p.x + s_.m[3] * p.y + s_.m[5]};
  }

 private:
  struct State {
    double m[6] = {1, 0, 0, 1, 0, 0};
    double opacity = 1;
  };
  State s_;
  std::vector<State> stack_;
};

}  // namespace vemble::piedrawtest
