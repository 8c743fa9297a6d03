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
#include <cstring>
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
  const QImage a = got.convertToFormat(QImage::Format_ARGB32);
  const QImage b = want.convertToFormat(QImage::Format_ARGB32);
  const size_t rowBytes = static_cast<size_t>(a.width()) * sizeof(QRgb);
  int off = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    // Most rows match exactly; compared whole, they cost no per-pixel work, which the sanitized
    // unoptimised test build makes dear.
    if (std::memcmp(p, q, rowBytes) == 0) continue;
    for (int x = 0; x < a.width(); ++x) {
      if (p[x] == q[x]) continue;
      // The largest difference of the four 8-bit channels (alpha, red, green, blue).
      int d = 0;
      for (int shift = 0; shift < 32; shift += 8)
        d = std::max(d, std::abs(static_cast<int>((p[x] >> shift) & 0xff) -
                                 static_cast<int>((q[x] >> shift) & 0xff)));
      if (d > 40) ++off;
    }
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
