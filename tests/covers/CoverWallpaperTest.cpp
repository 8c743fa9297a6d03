// What the covers show of the wallpaper: a desktop's own drawing, copied whatever the user left
// "Perfect corner" at; a new picture within a second of the desktop saying so; a drawing copied
// again only when it changed; and strips drawn as the desktop places and blurs the picture.
#include <algorithm>
#include <cstdlib>

#include "covers/CoverFixture.h"
#include "covers/StripRender.h"
#include "platform/Defaults.h"

namespace vemble::test {
namespace {

// The top half one colour, the bottom half another.
plat::Image halves(uint32_t top, uint32_t bottom, int width, int height) {
  plat::Image img = flat(top, width, height);
  auto px = std::make_shared<std::vector<uint32_t>>(*img.pixels);
  std::fill(px->begin() + static_cast<ptrdiff_t>(width * (height / 2)), px->end(), bottom);
  img.pixels = std::move(px);
  return img;
}

// A desktop that paints its root window: a drawing the desktop names by its pixmap.
plat::DesktopPicture drawing(const std::string& name) {
  return plat::DesktopPicture{.kind = plat::DesktopPicture::Kind::Drawn, .path = name};
}

class CoverWallpaper : public CoverTest {
 protected:
  void parkInbox() {
    startProgram();
    launchWith(appSpec("com.test.mail"), {windowSpec("Inbox")});
    switchTo(other());
    advance(1.0);
  }
  static constexpr Point kCorner{1430, 896};
};

class DrawnLeftAt : public CoverWallpaper, public ::testing::WithParamInterface<int> {};

// "Perfect corner" as an earlier version let the user leave it (absent, off, on): a drawing needs
// no permission to be read, so the covers copy it in every case.
TEST_P(DrawnLeftAt, TheCoverShowsTheDesktopsDrawing) {
  if (GetParam() >= 0) plat::defaults().set("parkCoverExact", GetParam() == 1);
  world().wallpapers().setDrawn(kDisplay, wallpaperImage());
  world().wallpapers().setPicture(kDisplay, drawing("pixmap:0x400001#0"));
  parkInbox();
  EXPECT_EQ(probe(kCorner), wallpaperAt(kCorner.x, kCorner.y));
  EXPECT_EQ(logged("hidden: no wallpaper file to match"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Stored, DrawnLeftAt, ::testing::Values(-1, 0, 1), [](const auto& info) {
  return info.param < 0    ? std::string("Absent")
         : info.param == 0 ? std::string("Off")
                           : std::string("On");
});

TEST_F(CoverWallpaper, ANewPictureShowsOnTheCoverWithinHalfASecond) {
  const std::string red = "/home/user/Pictures/red.png", blue = "/home/user/Pictures/blue.png";
  world().wallpapers().addFile(red, {flat(0xffa02020)});
  world().wallpapers().addFile(blue, {flat(0xff2020a0)});
  parkInbox();
  ASSERT_EQ(probe(kCorner), wallpaperAt(kCorner.x, kCorner.y));
  // Six changes half a second apart, through two periods of the periodic refresh: each shows
  // before the next, whenever it falls.
  for (int i = 0; i < 6; ++i) {
    bool isRed = i % 2 == 0;
    world().wallpapers().setPicture(kDisplay, plat::DesktopPicture{.path = isRed ? red : blue});
    advance(0.5);
    EXPECT_EQ(probe(kCorner), isRed ? 0xffa02020u : 0xff2020a0u) << "change " << i;
  }
}

TEST_F(CoverWallpaper, ANewDrawingShowsOnTheCoverWithinASecond) {
  world().wallpapers().setDrawn(kDisplay, flat(0xffa05020, 1440, 900));
  world().wallpapers().setPicture(kDisplay, drawing("pixmap:0x400001#0"));
  parkInbox();
  advance(1.0);
  ASSERT_EQ(probe(kCorner), 0xffa05020u);
  for (int i = 1; i <= 4; ++i) {
    uint32_t colour = i % 2 ? 0xff2050a0 : 0xffa05020;
    world().wallpapers().setDrawn(kDisplay, flat(colour, 1440, 900));
    world().wallpapers().setPicture(kDisplay, drawing("pixmap:0x400001#" + std::to_string(i)));
    advance(1.0);
    EXPECT_EQ(probe(kCorner), colour) << "drawing " << i;
  }
}

TEST_F(CoverWallpaper, ADrawingIsTakenAsMovingOnlyWhenACopyDiffersFromTheLast) {
  world().wallpapers().setDrawn(kDisplay, flat(0xffa05020, 1440, 900));
  world().wallpapers().setPicture(kDisplay, drawing("pixmap:0x400001#0"));
  parkInbox();
  advance(2.0);
  ASSERT_EQ(probe(kCorner), 0xffa05020u);
  const size_t moving = logged("hidden: live wallpaper moving");
  const size_t unchanged = logged("copied from the screen (unchanged)");
  const size_t changed = logged("copied from the screen (changed)");

  // A minute on, the same drawing is copied again and found the same: the cover stays.
  advance(60);
  EXPECT_GT(logged("copied from the screen (unchanged)"), unchanged);
  EXPECT_EQ(logged("copied from the screen (changed)"), changed);
  EXPECT_EQ(logged("hidden: live wallpaper moving"), moving);

  // The desktop redrew its pixmap in place: the next copy differs, so the drawing is taken as
  // moving until a copy half a second later agrees, and then shows.
  world().wallpapers().setDrawn(kDisplay, flat(0xff2050a0, 1440, 900));
  advance(60);
  EXPECT_EQ(logged("copied from the screen (changed)"), changed + 1);
  EXPECT_EQ(logged("hidden: live wallpaper moving"), moving + 1);
  EXPECT_GE(logged("live wallpaper holds still"), 1u);
  EXPECT_EQ(probe(kCorner), 0xff2050a0u);
}

// ---- The strips a picture gives ----

class StripsOf : public CoverTest {
 protected:
  static constexpr uint32_t kTop = 0xffc04010, kBottom = 0xff1040c0;
  StripJob job(const std::string& path) {
    StripJob j;
    j.path = path;
    j.display = {1440, 900};
    j.scale = 1;
    return j;
  }
  // A strip's pixel at a point of the display, the left strip from its left edge.
  static uint32_t at(const CoverGeometry::Pixels& strip, double x, double y) {
    int k = std::max(1, strip.reduced);
    return strip
        .data[static_cast<size_t>(static_cast<int>(y) / k * strip.width + static_cast<int>(x) / k)];
  }
  static int distance(uint32_t a, uint32_t b) {
    int d = 0;
    for (int shift : {0, 8, 16})
      d = std::max(d, std::abs(int(a >> shift & 0xff) - int(b >> shift & 0xff)));
    return d;
  }
};

TEST_F(StripsOf, ACoarsePictureIsBlurredAndOneAtTheDisplaysSizeIsNot) {
  // Halves meeting at y = 450 pt; 7 pt below, beyond where scaling blends the two.
  struct Row {
    const char* name;
    int width, height;
    bool haze, blurred;
  };
  const Row rows[] = {
      {"a tenth of the display's pixels", 144, 90, false, true},
      {"the display's pixels", 1440, 900, false, false},
      {"twice the display's pixels", 2880, 1800, false, false},
      {"a substitute thumbnail at the display's pixels", 1440, 900, true, true},
  };
  for (const Row& r : rows) {
    std::string path = "/pictures/" + std::to_string(r.width) + (r.haze ? "h" : "") + ".png";
    world().wallpapers().addFile(path, {halves(kTop, kBottom, r.width, r.height)});
    StripJob j = job(path);
    j.haze = r.haze;
    auto strips = renderStrips(j);
    ASSERT_TRUE(strips) << r.name;
    const uint32_t below = at(strips->first, 64, 457);
    if (r.blurred) {
      EXPECT_GT(distance(below, kBottom), 8) << r.name << ": the top half shows through the blur";
    } else {
      EXPECT_EQ(below, kBottom) << r.name;
    }
    EXPECT_EQ(at(strips->first, 64, 890), kBottom) << r.name;
  }
}

TEST_F(StripsOf, APictureFittedInsideTheDisplayLeavesTheFillColourAround) {
  const std::string wide = "/pictures/wide.png";
  world().wallpapers().addFile(wide, {flat(kTop, 1440, 450)});
  StripJob j = job(wide);
  j.options.allowClipping = Value(false);
  j.fill = 0xff336699;
  auto strips = renderStrips(j);
  ASSERT_TRUE(strips);
  // Fitted to the width: 1440 × 450 pt, centred; 225 pt of fill above and below.
  EXPECT_EQ(at(strips->second, 120, 890), 0xff336699u) << "the bottom-right corner";
  EXPECT_EQ(at(strips->second, 120, 450), kTop);
  EXPECT_EQ(at(strips->first, 5, 10), 0xff336699u);
}

}  // namespace
}  // namespace vemble::test
