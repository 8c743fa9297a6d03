// A park cover as the simulated desktop draws it, with the hole of a window stuck behind it and
// that window's shadow, in the light and the dark look: the pictures go to the gallery under the
// build folder for people to look at.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "covers/ParkCover.h"
#include "platform/Platform.h"
#include "platform/sim/SimPanels.h"
#include "store/Engine.h"
#include "support/SimTest.h"
#include "tracking/WindowTracker.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble::test {
namespace {

// A wallpaper of soft diagonal bands, so the shadow shows against a picture.
plat::Image bands() {
  auto px = std::make_shared<std::vector<uint32_t>>();
  px->reserve(1440u * 900u);
  for (int y = 0; y < 900; ++y)
    for (int x = 0; x < 1440; ++x) {
      auto v = static_cast<uint32_t>(140 + ((x + y) / 6) % 40);
      px->push_back(0xff000000u | v << 16 | (v + 30) << 8 | 0xe0);
    }
  plat::Image img;
  img.tag = "bands";
  img.pixelWidth = 1440;
  img.pixelHeight = 900;
  img.pixels = std::move(px);
  return img;
}

class CoverGallery : public SimTest {
 protected:
  // The cover of the first display, drawn at scale 4 after a window got stuck behind it.
  QImage drawStuckWindow(bool dark) {
    const std::string picture = "/home/user/Pictures/bands.png";
    world().wallpapers().addFile(picture, {bands()});
    world().wallpapers().setPicture(1, plat::DesktopPicture{.path = picture});
    world().wallpapers().setCompositing(true);
    desk().setDarkAppearance(dark);
    Engine::setRunning(true);
    WindowTracker::shared().start();
    advance(0.5);
    WorkspaceManager& wm = WorkspaceManager::shared();
    Uuid other = wm.createWorkspace("Other").id;
    advance(0.5);
    Launched mail = launchWith(appSpec("com.test.mail"), {windowSpec("Inbox")});
    wm.switchToWorkspace(other, true, std::nullopt);
    Launched notes =
        launchWith(appSpec("com.test.notes"), {windowSpec("Note", {1240, 824, 200, 60})});
    advance(1.0);
    desk().profile(notes.pid).hung = true;
    desk().windows().raise(mail.windows[0]);
    ParkCover::shared().refreshNow();
    advance(0.5);
    ParkCover::shared().refreshNow();
    auto number = ParkCover::shared().coverWindow(1);
    EXPECT_TRUE(number);
    if (!number) return {};
    plat::Image img = desk().panels().render(*number, 4);
    EXPECT_TRUE(img.pixels);
    if (!img.pixels) return {};
    QImage out(reinterpret_cast<const uchar*>(img.pixels->data()), img.pixelWidth, img.pixelHeight,
               QImage::Format_ARGB32_Premultiplied);
    QImage copy = out.copy();
    const char* gallery = std::getenv("VEMBLE_GALLERY_OUT");
    QString dir = gallery ? QString::fromUtf8(gallery) : QDir::tempPath() + "/vemble-gallery";
    QDir().mkpath(dir);
    copy.save(dir + "/cover-shadow" + (dark ? "-dark" : "-light") + ".png");
    return copy;
  }
};

// The cover spans 43 × 29 pt; the window's hole takes its top left, its shadow falls below it.
TEST_F(CoverGallery, AStuckWindowsHoleAndShadowInTheLightLook) {
  QImage img = drawStuckWindow(false);
  ASSERT_FALSE(img.isNull());
  EXPECT_EQ(qAlpha(img.pixel(4 * 30, 4 * 6)), 0) << "the hole";
  EXPECT_EQ(qAlpha(img.pixel(4 * 33, 4 * 20)), 255) << "the picture with the shadow on it";
}

TEST_F(CoverGallery, AStuckWindowsHoleAndShadowInTheDarkLook) {
  QImage img = drawStuckWindow(true);
  ASSERT_FALSE(img.isNull());
  EXPECT_EQ(qAlpha(img.pixel(4 * 30, 4 * 6)), 0) << "the hole";
}

}  // namespace
}  // namespace vemble::test
