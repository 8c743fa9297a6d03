// The application icon, data/vemble.png, is the drawing here: the tray's ring, open at the bottom,
// round four workspaces on a blue tile. After an intended change, VEMBLE_GALLERY_REFRESH=1
// (scripts/gallery-refresh) writes the file again; look at it before committing it.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>

#include "Gallery.h"
#include "platform/painter/QtCanvas.h"

namespace vemble {
namespace {

class AppIconArt final : public gfx::View {
 public:
  static constexpr double kSide = 256;
  void draw(gfx::Canvas& c, double) const override {
    const Rect tile{12, 12, kSide - 24, kSide - 24};
    const gfx::Path shape = gfx::Path::ofContinuous(tile, 54);
    c.fill(shape, gfx::Paint::linear(
                      {0, tile.y}, {0, tile.maxY()},
                      {{0, gfx::Rgba::rgb8(92, 132, 255)}, {1, gfx::Rgba::rgb8(76, 70, 214)}}));
    // A soft sheen over the top half, and a hairline that keeps the tile's edge on dark panels.
    c.save();
    c.clip(shape);
    c.fill(gfx::Path::ofRect({tile.x, tile.y, tile.w, tile.h / 2}),
           gfx::Paint::linear({0, tile.y}, {0, tile.midY()},
                              {{0, gfx::kWhite.withAlpha(0.16)}, {1, gfx::kWhite.withAlpha(0)}}));
    gfx::Stroke edge;
    edge.width = 2;
    c.stroke(shape, edge, gfx::kBlack.withAlpha(0.12));
    c.restore();

    // The ring, open by 70° at the bottom, as on the tray.
    const Point centre{kSide / 2, kSide / 2 + 2};
    const double r = 70;
    const Rect box{centre.x - r, centre.y - r, 2 * r, 2 * r};
    gfx::Stroke pen;
    pen.width = 18;
    pen.cap = gfx::Stroke::Cap::Round;
    c.stroke(gfx::Path().arcMoveTo(box, -55).arcTo(box, -55, 290), pen, gfx::kWhite);

    // Four workspaces, the current one lit.
    const double cell = 30, gap = 8;
    const double left = centre.x - cell - gap / 2, top = centre.y - cell - gap / 2 - 4;
    for (int i = 0; i < 4; ++i) {
      const Rect at{left + (i % 2) * (cell + gap), top + (i / 2) * (cell + gap), cell, cell};
      c.fill(gfx::Path::ofContinuous(at, 8), gfx::kWhite.withAlpha(i == 0 ? 1 : 0.42));
    }
  }
  Size idealSize(double) const override { return {kSide, kSide}; }
};

TEST(AppIcon, TheFileIsTheDrawing) {
  test::ensureGuiApp();
  const AppIconArt art;
  const QImage drawn = plat::painter::render(art, art.idealSize(0), 1);
  ASSERT_FALSE(drawn.isNull());
  if (std::getenv("VEMBLE_GALLERY_REFRESH")) ASSERT_TRUE(drawn.save(VEMBLE_APP_ICON));
  const QImage file(VEMBLE_APP_ICON);
  ASSERT_FALSE(file.isNull()) << "no " VEMBLE_APP_ICON "; run scripts/gallery-refresh";
  EXPECT_EQ(file.size(), QSize(256, 256));
  EXPECT_EQ(test::difference(drawn, file), "");
  // Transparent outside the tile, so that it sits on any panel.
  EXPECT_EQ(qAlpha(file.pixel(2, 2)), 0);
  EXPECT_EQ(qAlpha(file.pixel(128, 128)), 255);
}

}  // namespace
}  // namespace vemble
