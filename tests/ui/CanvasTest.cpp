// The canvas's effects rendered offscreen: measurement at the surface's resolution, blur, colour
// matrices, frost, continuous corners, wrapped text and the symbols, probed by pixels and kept in
// the gallery.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <functional>
#include <string>

#include "Gallery.h"
#include "platform/Symbols.h"
#include "platform/painter/QtCanvas.h"

namespace vemble {
namespace {

class Drawing final : public gfx::View {
 public:
  Drawing(Size size, std::function<void(gfx::Canvas&)> fn) : size_(size), fn_(std::move(fn)) {}
  void draw(gfx::Canvas& c, double) const override { fn_(c); }
  Size idealSize(double) const override { return size_; }

 private:
  Size size_;
  std::function<void(gfx::Canvas&)> fn_;
};

QImage draw(Size size, double scale, std::function<void(gfx::Canvas&)> fn) {
  test::ensureGuiApp();
  return plat::painter::render(Drawing(size, std::move(fn)), size, scale);
}

QColor px(const QImage& img, double xPt, double yPt) {
  const double s = img.devicePixelRatio();
  return img.pixelColor(static_cast<int>(xPt * s), static_cast<int>(yPt * s));
}

// The pixels' ink (alpha above half) as a rectangle in points; empty when there is none.
Rect inkOf(const QImage& img) {
  int x0 = img.width(), y0 = img.height(), x1 = -1, y1 = -1;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qAlpha(img.pixel(x, y)) > 127) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
  if (x1 < 0) return {};
  const double s = img.devicePixelRatio();
  return {x0 / s, y0 / s, (x1 - x0 + 1) / s, (y1 - y0 + 1) / s};
}

TEST(CanvasTest, TextIsMeasuredAtTheSurfacesResolution) {
  // What measure() answers is what text() draws on the same surface: the ink of "8" at 40 pt.
  gfx::Font font;
  font.size = 40;
  gfx::TextMetrics m;
  QImage img = draw({100, 100}, 1, [&](gfx::Canvas& c) {
    m = c.measure("8", font);
    c.text("8", font, {0, 0, 100, 100}, gfx::Align::Left, gfx::kBlack);
  });
  const Rect ink = inkOf(img);
  ASSERT_GT(ink.w, 0);
  EXPECT_NEAR(m.ink.w, ink.w, 1.5);
  EXPECT_NEAR(m.ink.h, ink.h, 1.5);
  // DejaVu's line is a little over its size high (it was 4/3 of that at a 96-dpi screen's).
  EXPECT_NEAR(m.height, 40 * 1.164, 1.5);
  EXPECT_LT(m.advance, 30);
}

TEST(CanvasTest, BlurSoftensARegionAndLeavesTheRestAlone) {
  const auto sharp = [](gfx::Canvas& c) {
    c.fill(gfx::Path::ofRect({0, 0, 100, 40}), gfx::kWhite);
    c.fill(gfx::Path::ofRect({0, 0, 50, 40}), gfx::kBlack);
  };
  QImage img = draw({100, 40}, 2, [&](gfx::Canvas& c) {
    sharp(c);
    c.blur({0, 0, 100, 20}, 4);  // the top half only
  });
  // Across the edge in the blurred half: grey ramps; the bottom half stays sharp.
  EXPECT_NEAR(px(img, 49, 10).lightness(), 128, 40);
  EXPECT_GT(px(img, 53, 10).lightness(), px(img, 47, 10).lightness());
  EXPECT_EQ(px(img, 49, 30).lightness(), 0);
  EXPECT_EQ(px(img, 51, 30).lightness(), 255);
  // Clamped at the region's edge: the left column stays black, the right one white.
  EXPECT_EQ(px(img, 0, 10).lightness(), 0);
  EXPECT_EQ(px(img, 99.5, 10).lightness(), 255);
  EXPECT_EQ(px(img, 49, 10).alpha(), 255) << "an opaque region stays opaque";
}

TEST(CanvasTest, ColourMatricesChangeTheRegionsColours) {
  QImage img = draw({40, 10}, 1, [](gfx::Canvas& c) {
    for (int i = 0; i < 4; ++i)
      c.fill(gfx::Path::ofRect({i * 10.0, 0, 10, 10}), gfx::Rgba::rgb8(255, 0, 0));
    c.filter({0, 0, 10, 10}, gfx::ColorMatrix::saturation(0));
    c.filter({10, 0, 10, 10}, gfx::ColorMatrix::hueRotation(120));
    c.filter({20, 0, 10, 10}, gfx::ColorMatrix::brightness(-0.2));
  });
  const QColor grey = px(img, 5, 5), turned = px(img, 15, 5), darker = px(img, 25, 5),
               kept = px(img, 35, 5);
  EXPECT_NEAR(grey.red(), 54, 2);  // Rec. 709 luminance of red
  EXPECT_EQ(grey.red(), grey.green());
  EXPECT_EQ(grey.green(), grey.blue());
  EXPECT_GT(turned.green(), turned.red()) << "red turned 120° towards green";
  EXPECT_GT(turned.green(), turned.blue());
  EXPECT_NEAR(darker.red(), 204, 2);
  EXPECT_EQ(kept, QColor(255, 0, 0));
}

TEST(CanvasTest, FrostBlursWhatIsBelowAndTintsIt) {
  // Stripes below; the frosted disc turns them into an even tinted grey; outside they stay.
  const auto stripes = [](gfx::Canvas& c) {
    for (int x = 0; x < 80; x += 4) c.fill(gfx::Path::ofRect({double(x), 0, 2, 80}), gfx::kBlack);
  };
  gfx::Material m{.blur = 6, .saturation = 1, .tint = gfx::kWhite.withAlpha(0.5)};
  QImage img = draw({80, 80}, 1, [&](gfx::Canvas& c) {
    stripes(c);
    c.frost(gfx::Path::ofEllipse({10, 10, 60, 60}), m);
  });
  const int a = px(img, 40, 40).alpha(), b = px(img, 42, 40).alpha();
  EXPECT_NEAR(a, b, 8) << "the stripes are blurred together";
  EXPECT_GT(px(img, 40, 40).lightness(), 100) << "and lightened by the tint";
  EXPECT_EQ(px(img, 3, 2).alpha(), 0) << "between stripes outside: still clear";
  EXPECT_EQ(px(img, 1, 2).alpha(), 255);
  // On nothing (a panel's clear background) the tint alone shows.
  QImage clear = draw({40, 40}, 1, [&](gfx::Canvas& c) {
    c.frost(gfx::Path::ofRect({0, 0, 40, 40}), m);
  });
  EXPECT_EQ(px(clear, 20, 20), QColor(255, 255, 255, 128));
}

TEST(CanvasTest, ContinuousCornersAreSofterThanCircularOnes) {
  const Rect box{0, 0, 100, 100};
  QImage circular = draw({100, 100}, 1, [&](gfx::Canvas& c) {
    c.fill(gfx::Path().roundedRect(box, 20, 20), gfx::kBlack);
  });
  QImage smooth = draw({100, 100}, 1, [&](gfx::Canvas& c) {
    c.fill(gfx::Path::ofContinuous(box, 20), gfx::kBlack);
  });
  // The continuous corner leaves the edge further from the corner and meets the circular one
  // near the diagonal; the middle of each side and the centre are filled alike.
  EXPECT_EQ(px(smooth, 1, 1).alpha(), 0);
  EXPECT_GT(px(smooth, 7, 7).alpha(), 128);
  EXPECT_EQ(px(circular, 25, 0.5).alpha(), 255);
  EXPECT_LT(px(smooth, 25, 0.5).alpha(), 255);
  for (Point p : {Point{50, 0.5}, Point{99.5, 50}, Point{50, 99.5}, Point{0.5, 50}, Point{50, 50}})
    EXPECT_EQ(px(smooth, p.x, p.y).alpha(), 255) << p;
  // Symmetric under a half turn.
  for (int y = 0; y < 100; y += 3)
    for (int x = 0; x < 100; x += 3)
      EXPECT_NEAR(qAlpha(smooth.pixel(x, y)), qAlpha(smooth.pixel(99 - x, 99 - y)), 2)
          << x << "," << y;
  // A radius past half the side stays inside the box.
  QImage capped = draw({100, 40}, 1, [](gfx::Canvas& c) {
    c.fill(gfx::Path::ofContinuous({0, 0, 100, 40}, 500), gfx::kBlack);
  });
  EXPECT_EQ(px(capped, 50, 20).alpha(), 255);
  EXPECT_EQ(px(capped, 0.5, 0.5).alpha(), 0);
}

TEST(CanvasTest, TextWrapsToItsWidthAndLineLimit) {
  test::ensureGuiApp();
  const std::string text =
      "The quick brown fox jumps over the lazy dog and keeps on running far away";
  gfx::Font font;
  font.size = 12;
  struct Case {
    gfx::TextBox box;
    int lines;
    bool truncated;
  };
  const Case cases[] = {
      {{.width = 0}, 1, false},                  // one line as wide as it is
      {{.width = 120}, 5, false},                // wrapped, no limit
      {{.width = 120, .maxLines = 3}, 3, true},  // cut at three lines
      {{.width = 120, .maxLines = 1}, 1, true},  // one line, truncated
      {{.width = 2000, .maxLines = 3}, 1, false},
  };
  for (const Case& k : cases) {
    gfx::TextBlock block;
    QImage img = draw({300, 200}, 1, [&](gfx::Canvas& c) {
      block = c.measure(text, font, k.box);
      c.text(text, font, {10, 10, k.box.width, 200}, k.box, gfx::kBlack);
    });
    SCOPED_TRACE(k.box.width);
    EXPECT_GE(block.lines, k.lines - 1);
    EXPECT_LE(block.lines, k.lines + 1);
    if (k.box.maxLines) {
      EXPECT_LE(block.lines, k.box.maxLines);
    }
    if (k.lines == 1) {
      EXPECT_EQ(block.lines, 1);
    }
    EXPECT_EQ(block.truncated, k.truncated);
    if (k.box.width > 0 && k.box.width < 1000) {
      EXPECT_LE(block.size.w, k.box.width + 0.01);
    }
    const Rect ink = inkOf(img);
    EXPECT_LE(ink.maxY(), 10 + block.size.h + 1) << "nothing drawn below the block";
    EXPECT_GT(ink.maxY(), 10 + block.size.h - 14) << "the last line is drawn";
  }
  // Centred lines sit in the middle of the box.
  QImage centred = draw({200, 40}, 1, [&](gfx::Canvas& c) {
    c.text("ab", font, {0, 0, 200, 40}, gfx::TextBox{.width = 200, .align = gfx::Align::Center},
           gfx::kBlack);
  });
  EXPECT_NEAR(inkOf(centred).midX(), 100, 2);
}

TEST(CanvasTest, EverySymbolDrawsInsideItsBox) {
  for (std::string_view name : gfx::symbolNames()) {
    bool known = false;
    QImage img = draw({40, 40}, 2, [&](gfx::Canvas& c) {
      known = gfx::drawSymbol(c, name, {8, 8, 24, 24}, {.weight = gfx::Font::Weight::Bold});
    });
    EXPECT_TRUE(known) << name;
    const Rect ink = inkOf(img);
    EXPECT_GT(ink.w * ink.h, 20) << name;
    EXPECT_TRUE(Rect({7, 7, 26, 26}).contains(ink)) << name << " " << ink;
  }
  bool known = true;
  QImage none = draw({40, 40}, 1, [&](gfx::Canvas& c) {
    known = gfx::drawSymbol(c, "no.such", {0, 0, 40, 40});
  });
  EXPECT_FALSE(known);
  EXPECT_TRUE(inkOf(none).isEmpty());
  // Two layers: a disc in its colour and the glyph over it in the glyph's.
  QImage two = draw({40, 40}, 1, [](gfx::Canvas& c) {
    gfx::drawSymbol(c, "plus.circle.fill", {0, 0, 40, 40},
                    {.weight = gfx::Font::Weight::Bold,
                     .glyph = gfx::kWhite,
                     .circle = gfx::Rgba::rgb8(0, 0, 255)});
  });
  EXPECT_EQ(px(two, 20, 20), QColor(Qt::white));
  EXPECT_EQ(px(two, 8, 8), QColor(0, 0, 255));
  EXPECT_EQ(px(two, 1, 1).alpha(), 0);
}

// ---- The gallery ----

TEST(CanvasGallery, SymbolsAtEachWeight) {
  const auto& names = gfx::symbolNames();
  const gfx::Font::Weight weights[] = {gfx::Font::Weight::Regular, gfx::Font::Weight::Semibold,
                                       gfx::Font::Weight::Heavy};
  const double cell = 28;
  QImage img =
      draw({cell * static_cast<double>(names.size()) / 2, cell * 6}, 2, [&](gfx::Canvas& c) {
        c.fill(gfx::Path::ofRect({0, 0, cell * names.size(), cell * 6}), gfx::kWhite);
        for (size_t i = 0; i < names.size(); ++i)
          for (int w = 0; w < 3; ++w) {
            const double x = static_cast<double>(i % (names.size() / 2 + 1)) * cell;
            const double y = (static_cast<double>(i / (names.size() / 2 + 1)) * 3 + w) * cell;
            gfx::drawSymbol(c, names[i], {x + 4, y + 4, cell - 8, cell - 8},
                            {.weight = weights[w],
                             .glyph = gfx::Rgba::rgb8(30, 30, 30),
                             .circle = gfx::Rgba::rgb8(0, 122, 255)});
          }
      });
  test::expectMatchesGallery(img, "canvas-symbols");
}

TEST(CanvasGallery, Effects) {
  gfx::Font font;
  font.size = 11;
  QImage img = draw({320, 150}, 2, [&](gfx::Canvas& c) {
    // A colourful backdrop.
    c.fill(gfx::Path::ofRect({0, 0, 320, 150}),
           gfx::Paint::linear({0, 0}, {320, 150},
                              {{0, gfx::Rgba::rgb8(255, 80, 60)},
                               {0.5, gfx::Rgba::rgb8(60, 200, 120)},
                               {1, gfx::Rgba::rgb8(60, 90, 255)}}));
    for (int x = 0; x < 320; x += 16)
      c.fill(gfx::Path::ofRect({double(x), 0, 6, 150}), gfx::kWhite.withAlpha(0.8));
    // Blurred, greyed, turned, darkened.
    c.blur({0, 0, 80, 70}, 3);
    c.filter({80, 0, 80, 70}, gfx::ColorMatrix::saturation(0));
    c.filter({160, 0, 80, 70}, gfx::ColorMatrix::hueRotation(150));
    c.filter({240, 0, 80, 70}, gfx::ColorMatrix::brightness(-0.2));
    // Frost in a continuous rounded card, with wrapped text on it; circular corners beside.
    c.frost(gfx::Path::ofContinuous({10, 80, 190, 60}, 16),
            {.blur = 8, .saturation = 1.8, .tint = gfx::kWhite.withAlpha(0.55)});
    c.text(
        "A frosted card with text that wraps to its width and is cut after two lines with an "
        "ellipsis",
        font, {22, 88, 166, 50}, gfx::TextBox{.width = 166, .maxLines = 2}, gfx::kBlack);
    c.fill(gfx::Path().roundedRect({215, 80, 95, 60}, 16, 16), gfx::kBlack.withAlpha(0.6));
    c.stroke(gfx::Path::ofContinuous({215, 80, 95, 60}, 16), {.width = 1.5}, gfx::kWhite);
  });
  test::expectMatchesGallery(img, "canvas-effects");
}

// A layer tree as a panel shows it: a frosted card with continuous corners and its shadow, a
// scaled and turned badge, a masked sublayer, and content half way through a dissolve and a
// push; the whole with the panel's own shadow around it.
TEST(CanvasGallery, Layers) {
  test::ensureGuiApp();
  const auto solid = [](gfx::Rgba c) {
    return std::make_shared<Drawing>(Size{60, 40}, [c](gfx::Canvas& cv) {
      cv.fill(gfx::Path::ofRect({0, 0, 60, 40}), c);
      cv.text("Ab", gfx::Font{.size = 16, .weight = gfx::Font::Weight::Bold}, {0, 0, 60, 40},
              gfx::Align::Center, gfx::kWhite);
    });
  };
  plat::Layer root;
  root.setFrame({0, 0, 320, 140});
  plat::Layer& card = root.add("card");
  card.setFrame({12, 10, 296, 118});
  card.setBackground(gfx::Rgba::rgb8(245, 245, 247, 235));
  card.set(plat::LayerProp::CornerRadius, 22);
  card.setContinuousCorners(true);
  card.setClips(true);
  card.setShadow({.opacity = 0.35, .radius = 5, .offset = {0, 4}});
  plat::Layer& badge = card.add("badge");
  badge.setFrame({20, 20, 40, 40});
  badge.setBackground(gfx::Rgba::rgb8(0, 122, 255));
  badge.set(plat::LayerProp::CornerRadius, 20);
  badge.set(plat::LayerProp::Scale, 1.2);
  badge.set(plat::LayerProp::Rotation, 20);
  badge.setContents(std::make_shared<Drawing>(Size{40, 40}, [](gfx::Canvas& c) {
    gfx::drawSymbol(c, "checkmark", {8, 8, 24, 24},
                    {.weight = gfx::Font::Weight::Bold, .glyph = gfx::kWhite});
  }));
  plat::Layer& masked = card.add("masked");
  masked.setFrame({76, 20, 60, 40});
  masked.setContents(solid(gfx::Rgba::rgb8(255, 149, 0)));
  plat::Image mask;
  mask.scale = 1;
  mask.view = std::make_shared<Drawing>(Size{60, 40}, [](gfx::Canvas& c) {
    c.fill(gfx::Path::ofRect({0, 0, 60, 40}),
           gfx::Paint::linear({0, 0}, {60, 0}, {{0, gfx::kBlack}, {1, gfx::kClear}}));
  });
  mask.pixelWidth = 60, mask.pixelHeight = 40;
  masked.setMask(mask);
  plat::Layer& fade = card.add("fade");
  fade.setFrame({150, 20, 60, 40});
  fade.setContents(solid(gfx::Rgba::rgb8(255, 45, 85)));
  fade.beginTransition(solid(gfx::Rgba::rgb8(52, 199, 89)), {.kind = plat::Transition::Kind::Fade});
  fade.set(plat::LayerProp::Transition, 0.5);
  plat::Layer& push = card.add("push");
  push.setFrame({222, 20, 60, 40});
  push.setContents(solid(gfx::Rgba::rgb8(88, 86, 214)));
  push.beginTransition(solid(gfx::Rgba::rgb8(48, 176, 199)),
                       {.kind = plat::Transition::Kind::Push});
  push.set(plat::LayerProp::Transition, 0.5);
  plat::Layer& caption = card.add("caption");
  caption.setFrame({20, 72, 256, 36});
  caption.setContents(std::make_shared<Drawing>(Size{256, 36}, [](gfx::Canvas& c) {
    c.text("Layers: a badge turned and grown, a masked picture, a dissolve and a push half way",
           gfx::Font{.size = 11}, {0, 0, 256, 36}, gfx::TextBox{.width = 256, .maxLines = 2},
           gfx::kBlack);
  }));
  QImage panel = plat::painter::renderPanel(root, {320, 140}, 2, 0, nullptr);
  QImage shown =
      plat::painter::withShadow(panel, {.radius = 6, .offset = {0, 4}, .opacity = 0.4}, 2);
  shown.setDevicePixelRatio(1);
  QImage sheet(shown.size(), QImage::Format_ARGB32_Premultiplied);
  sheet.fill(QColor(90, 120, 170));
  {
    QPainter p(&sheet);
    p.drawImage(0, 0, shown);
  }
  test::expectMatchesGallery(sheet, "canvas-layers");
}

}  // namespace
}  // namespace vemble
