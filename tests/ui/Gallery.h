#pragma once

// The drawing gallery: pictures rendered offscreen, written under the build folder for people to
// look at, and compared with the references kept in tests/ui/gallery (VEMBLE_GALLERY_REFRESH=1,
// through scripts/gallery-refresh, rewrites the references after an intended change).

#include <gtest/gtest.h>

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace vemble::test {

// Fonts need the GUI application; the offscreen platform draws without a display. The faces the
// pictures are drawn in come with the tests (tests/ui/fonts), so that pixels and metrics are the
// same on every machine, whatever fonts it has installed.
inline void ensureGuiApp() {
  static int argc = 1;
  static char name[] = "test_ui";
  static char* argv[] = {name, nullptr};
  if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);
  static const bool fonts = [] {
    const QString dir = QStringLiteral(VEMBLE_TEST_FONTS);
    bool ok = true;
    for (const char* face : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"})
      ok = QFontDatabase::addApplicationFont(dir + "/" + face) >= 0 && ok;
    return ok;
  }();
  EXPECT_TRUE(fonts) << "the bundled fonts did not load from " VEMBLE_TEST_FONTS;
}

// Differences a font or antialiasing version may make: a channel off by more than 40 on at most
// 3 % of the pixels.
inline std::string difference(const QImage& got, const QImage& want) {
  if (got.size() != want.size()) return "size differs";
  QImage a = got.convertToFormat(QImage::Format_ARGB32);
  QImage b = want.convertToFormat(QImage::Format_ARGB32);
  int off = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                        std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
      if (d > 40) ++off;
    }
  if (off * 100 > 3 * a.width() * a.height())
    return std::to_string(off) + " of " + std::to_string(a.width() * a.height()) + " pixels differ";
  return {};
}

// Writes the picture to the gallery and compares it with its reference (or refreshes that).
inline void expectMatchesGallery(const QImage& img, const std::string& file) {
  ASSERT_FALSE(img.isNull()) << file;
  const QString out = QStringLiteral(VEMBLE_GALLERY_OUT);
  const QString refs = QStringLiteral(VEMBLE_GALLERY_REFERENCES);
  QDir().mkpath(out);
  const QString name = QString::fromStdString(file) + ".png";
  ASSERT_TRUE(img.save(out + "/" + name)) << file;
  if (std::getenv("VEMBLE_GALLERY_REFRESH")) {
    ASSERT_TRUE(img.save(refs + "/" + name)) << file;
    return;
  }
  QImage want(refs + "/" + name);
  ASSERT_FALSE(want.isNull()) << "no reference " << name.toStdString()
                              << "; run scripts/gallery-refresh";
  EXPECT_EQ(difference(img, want), "") << file << " (see " << out.toStdString() << ")";
}

}  // namespace vemble::test
