// The menu bar's pictures: pixel probes of what each one must show, and a gallery of every look
// rendered offscreen and compared with the reference images in tests/ui/gallery.
//
// After an intended change of the drawing, refresh the references with scripts/gallery-refresh
// and look at the new images before committing them.
#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <string>
#include <vector>

#include "Gallery.h"
#include "platform/painter/QtCanvas.h"
#include "ui/StatusArt.h"
#include "ui/StatusLook.h"

// Fontconfig keeps its configuration for the life of the process; that is not a leak of ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\n";
}

namespace vemble {
namespace {

using StatusLook::Art;

void ensureApp() {
  test::ensureGuiApp();
}

// The picture as the tray and the menu draw it.
QImage render(const Art& art, double scale, const QColor& ink = Qt::black) {
  gfx::Rgba rgba{ink.redF(), ink.greenF(), ink.blueF(), ink.alphaF()};
  auto view = ui::StatusArt::view(art, rgba);
  return plat::painter::render(*view, view->idealSize(0), scale);
}

QColor at(const QImage& img, double xPt, double yPt, double scale) {
  return img.pixelColor(static_cast<int>(xPt * scale), static_cast<int>(yPt * scale));
}

TEST(StatusArtTest, TheGlyphIsARingOpenAtTheBottomWithItsNumber) {
  ensureApp();
  QImage img = render(Art::glyph(3), 2);
  ASSERT_FALSE(img.isNull());
  EXPECT_EQ(img.width(), 36);
  EXPECT_EQ(img.height(), 36);
  EXPECT_GT(at(img, 9, 1.4, 2).alpha(), 200);  // the ring at the top
  EXPECT_GT(at(img, 1.4, 9, 2).alpha(), 200);  // and at the left
  EXPECT_EQ(at(img, 9, 16.6, 2).alpha(), 0);   // open at the bottom
  EXPECT_EQ(at(img, 9, 9, 2).alpha() > 0 || at(img, 9.5, 8.5, 2).alpha() > 0, true);  // digit
  QImage none = render(Art::glyph(std::nullopt), 2);
  EXPECT_EQ(at(none, 9, 9, 2).alpha(), 0);  // no number, an empty middle
  // A template is drawn in the ink asked for.
  QImage white = render(Art::glyph(3), 2, Qt::white);
  EXPECT_EQ(at(white, 9, 1.4, 2).rgb() & 0xFFFFFF, 0xFFFFFFu);
}

TEST(StatusArtTest, TheBadgeIsADiscOfTheWorkspaceColour) {
  ensureApp();
  for (int64_t color = -1; color < 8; ++color) {
    QImage img = render(Art::badge(1, color, false, false, false), 2);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.width(), 34);  // 17 pt at 2×
    // Left of the digit and below the highlight: the colour itself.
    QColor c = at(img, 3.5, 10, 2);
    QColor want = plat::painter::qcolor(ui::StatusArt::workspaceColor(color, false));
    EXPECT_NEAR(c.red(), want.red(), 12) << color;
    EXPECT_NEAR(c.green(), want.green(), 12) << color;
    EXPECT_NEAR(c.blue(), want.blue(), 12) << color;
    EXPECT_EQ(at(img, 0.5, 0.5, 2).alpha(), 0) << "round, not square";
  }
}

TEST(StatusArtTest, TheCurrentBadgeHasItsRing) {
  ensureApp();
  // 20.88 pt with u = 0.72: disc 14.4 pt across, the ring from 16.56 to 18.72 pt across.
  const double mid = 20.88 / 2, ringAt = mid - 0.72 * 12.25;
  QImage plain = render(Art::badge(2, 0, false, true, false), 2);
  QImage light = render(Art::badge(2, 0, true, true, false), 2);
  QImage dark = render(Art::badge(2, 0, true, true, true), 2);
  EXPECT_LT(at(plain, mid, ringAt, 2).alpha(), 60);
  EXPECT_GT(at(light, mid, ringAt, 2).alpha(), 120);
  EXPECT_LT(at(light, mid, ringAt, 2).lightness(), 60);  // the label colour in the light look
  EXPECT_GT(at(dark, mid, ringAt, 2).lightness(), 200);  // white in the dark look
}

TEST(StatusArtTest, AnImpossibleScaleGivesNoPicture) {
  ensureApp();
  EXPECT_TRUE(render(Art::glyph(1), 0).isNull());
  EXPECT_TRUE(render(Art::glyph(1), -1).isNull());
  EXPECT_TRUE(render(Art::glyph(1), 1e9).isNull());
}

// ---- The gallery ----

struct Look {
  std::string file;
  Art art;
};

std::vector<Look> looks() {
  std::vector<Look> out = {{"glyph-none", Art::glyph(std::nullopt)},
                           {"glyph-1", Art::glyph(1)},
                           {"glyph-7", Art::glyph(7)},
                           {"glyph-10", Art::glyph(10)},
                           {"glyph-20", Art::glyph(20)}};
  for (int64_t c = -1; c < 8; ++c) {
    std::string n = c < 0 ? "main" : std::to_string(c);
    out.push_back({"badge-" + n + "-icon", Art::badge(c < 0 ? 1 : c + 2, c, false, false, false)});
    out.push_back(
        {"badge-" + n + "-icon-dark", Art::badge(c < 0 ? 1 : c + 2, c, false, false, true)});
  }
  out.push_back({"badge-menu", Art::badge(3, 1, false, true, false)});
  out.push_back({"badge-menu-current", Art::badge(3, 1, true, true, false)});
  out.push_back({"badge-menu-current-dark", Art::badge(3, 1, true, true, true)});
  out.push_back({"badge-menu-12", Art::badge(12, 5, false, true, false)});
  return out;
}

TEST(StatusArtGallery, EveryLookMatchesItsReference) {
  ensureApp();
  for (const Look& look : looks()) test::expectMatchesGallery(render(look.art, 2), look.file);
}

// One sheet of every look, four times enlarged on a light and a dark menu bar, for people to look
// at (gallery/sheet.png under the build folder); nothing is compared.
TEST(StatusArtGallery, WritesASheetToLookAt) {
  ensureApp();
  const std::vector<Look> all = looks();
  const int cell = 96;
  QImage sheet(cell * static_cast<int>(all.size()), cell * 2, QImage::Format_ARGB32);
  sheet.fill(QColor(236, 236, 236));
  QPainter p(&sheet);
  p.fillRect(0, cell, sheet.width(), cell, QColor(40, 40, 40));
  for (size_t i = 0; i < all.size(); ++i) {
    for (int row = 0; row < 2; ++row) {
      QColor ink = row == 0 ? QColor(Qt::black) : QColor(Qt::white);
      QImage img = render(all[i].art, 2, ink);
      QImage big = img.scaled(img.width() * 2, img.height() * 2);
      p.drawImage(static_cast<int>(i) * cell + (cell - big.width()) / 2,
                  row * cell + (cell - big.height()) / 2, big);
    }
  }
  p.end();
  QDir().mkpath(QStringLiteral(VEMBLE_GALLERY_OUT));
  EXPECT_TRUE(sheet.save(QStringLiteral(VEMBLE_GALLERY_OUT) + "/sheet.png"));
}

}  // namespace
}  // namespace vemble
