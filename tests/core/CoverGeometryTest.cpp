// Slivers, the corner area, the closure of windows to raise and the cover's soft-edged picture.
#include "covers/core/CoverGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace vemble {
namespace {

using CoverGeometry::Pixels;
using CoverGeometry::Win;

// Checks how window frames become a cover picture, each step fed with hand-worked numbers instead
// of the previous step's result. Windows are first sorted into slivers and current ones, then a
// sliver's rectangle grows into an opaque core and a wider area that fades around it. The closure
// step works on its own data and finds which windows have to come along in front. Cropping then
// cuts the area out of a strip of pixels kept for the left or right side of the display. Frames
// are in points with y growing downwards, and a strip's scale turns them into pixels.
const Rect kDisplay{0, 0, 1440, 900};

TEST(CoverGeometryTest, SliversAndCurrentWindows) {
  struct Case {
    const char* what;
    Rect frame;
    bool sliver;
  };
  // The visible width decides here: the second frame shows just 3 pt of its height too, yet its 4
  // pt of width keep it current. The window's own width counts as well, since with 1 pt showing a
  // 40 pt window stays current and a 41 pt one is a sliver.
  const Case cases[] = {
      {"500 pt wide, 3 pt on the display", {1437, 897, 500, 400}, true},
      {"500 pt wide, 4 pt on the display", {1436, 897, 500, 400}, false},
      {"40 pt wide, 1 pt on the display", {1439, 897, 40, 400}, false},
      {"41 pt wide, 1 pt on the display", {1439, 897, 41, 400}, true},
      {"sticking out at the left", {-499, 100, 500, 400}, true},
      {"sticking out by 8 pt only", {1000, 100, 448, 400}, false},
      {"inside the display", {100, 100, 500, 400}, false},
  };
  for (const Case& c : cases) {
    auto classes =
        CoverGeometry::classify({{7, c.frame, 1}}, kDisplay, [](int64_t) { return false; });
    EXPECT_EQ(classes.slivers.size(), c.sliver ? 1u : 0u) << c.what;
    EXPECT_EQ(classes.current.size(), c.sliver ? 0u : 1u) << c.what;
  }
  // Window 1 is named a cover by the predicate, and window 3 starts at x = 2000, past the right
  // edge at 1440. Neither may appear in either list.
  auto classes = CoverGeometry::classify({{1, {100, 100, 10, 10}, 1},
                                          {2, {1439, 899, 500, 400}, 1},
                                          {3, {2000, 0, 10, 10}, 1},
                                          {4, {1437, 897, 500, 400}, 1}},
                                         kDisplay, [](int64_t id) { return id == 1; });
  ASSERT_EQ(classes.slivers.size(), 2u);
  // A sliver's frame is clipped to the display, so 500 × 400 at (1439, 899) leaves 1 × 1.
  EXPECT_EQ(classes.slivers[0].frame, (Rect{1439, 899, 1, 1}));
  // The index is the position in the input, still counting the skipped cover at 0.
  EXPECT_EQ(classes.slivers[0].index, 1u);
  EXPECT_EQ(classes.slivers[1].frame, (Rect{1437, 897, 3, 3}));
  EXPECT_TRUE(classes.current.empty()) << "covers and windows off the display are skipped";
}

TEST(CoverGeometryTest, CornerAreaAroundTheSlivers) {
  // The core reaches 26 pt left of the sliver and 12 pt above it (1437 − 26 = 1411, 897 − 12 =
  // 885) and ends at the display's edges. The area adds 16 pt more, the length of the fade: 1411 −
  // 16 = 1395 and 885 − 16 = 869.
  auto c = CoverGeometry::corner({1437, 897, 3, 3}, kDisplay);
  EXPECT_EQ(c.core, (Rect{1411, 885, 29, 15}));
  EXPECT_EQ(c.area, (Rect{1395, 869, 45, 31}));
  // Here the area would start at 1395.5; rounding down to 1395 keeps the whole fade inside it.
  auto half = CoverGeometry::corner({1437.5, 897, 2.5, 3}, kDisplay);
  EXPECT_EQ(half.area, (Rect{1395, 869, 45, 31})) << "rounded outwards to whole points";
}

TEST(CoverGeometryTest, ClosureAddsOverlappingWindowsInFrontTransitively) {
  // Keys: smaller is nearer the front.
  std::vector<Rect> frames{
      {0, 0, 10, 10}, {5, 5, 10, 10}, {12, 12, 10, 10}, {100, 0, 5, 5}, {13, 13, 2, 2}};
  std::vector<std::pair<int, int>> keys{{1, 5}, {1, 3}, {1, 2}, {1, 0}, {1, 9}};
  // Only window 0 is a seed. Window 2 starts at 12, clear of window 0's end at 10, so it can join
  // only through window 1.
  auto members = CoverGeometry::closeInFront(frames, keys, {true, false, false, false, false});
  // Sorted because the check is about which windows belong, not the order they were found in.
  std::sort(members.begin(), members.end());
  // 1 overlaps 0 and stands in front; 2 overlaps 1 and stands in front of it; 3 overlaps nothing;
  // 4 overlaps 1 and 2 but stands behind every member.
  EXPECT_EQ(members, (std::vector<size_t>{0, 1, 2}));
}

Pixels solid(int w, int h, uint32_t colour) {
  return {w, h, std::vector<uint32_t>(static_cast<size_t>(w * h), colour)};
}

TEST(CoverGeometryTest, CropPicksTheStripAndFadesTheEdge) {
  Pixels left = solid(128, 900, 0xff0000ff), right = solid(128, 900, 0xffff0000);
  // The right strip covers the display's last 128 pt, so its column 0 is x = 1312 and the marker
  // sits in column 1420 − 1312 = 108.
  right.data[static_cast<size_t>(890 * 128 + 108)] = 0xff00ff00;  // a marker at (1420, 890)
  CoverGeometry::Strips strips{&left, &right, 1};
  // A core whose left edge lies on a pixel boundary less half a pixel, so that a pixel centre
  // lies exactly 8 pt from it.
  Rect area{1395, 869, 45, 31}, core{1410.5, 885, 29.5, 15};
  auto out = CoverGeometry::crop(strips, area, core, kDisplay);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->width, 45);
  ASSERT_EQ(out->height, 31);
  // Takes display coordinates and subtracts the area's origin (1395, 869); at scale 1 a point is
  // one pixel.
  auto at = [&](int x, int y) { return out->data[static_cast<size_t>((y - 869) * 45 + x - 1395)]; };
  EXPECT_EQ(at(1430, 895), 0xffff0000u) << "opaque over the core";
  EXPECT_EQ(at(1420, 890), 0xff00ff00u) << "the strip's pixel at the same place";
  // The pixel's centre is at 1402.5, and 1410.5 − 1402.5 = 8. Its row lies within the core's, so
  // no vertical distance is added. Colour bytes are halved along with alpha, as premultiplied
  // pixels need: 0xff becomes 0x80.
  EXPECT_EQ(at(1402, 890), 0x80800000u) << "8 pt from the core: half of every byte";
  EXPECT_EQ(at(1395, 869), 0u) << "16 pt and beyond: fully transparent";

  EXPECT_DOUBLE_EQ(CoverGeometry::softEdge(0), 1);
  EXPECT_DOUBLE_EQ(CoverGeometry::softEdge(8), 0.5);
  EXPECT_DOUBLE_EQ(CoverGeometry::softEdge(16), 0);
  EXPECT_DOUBLE_EQ(CoverGeometry::softEdge(40), 0);
}

TEST(CoverGeometryTest, CropRefusesAreasNoStripHolds) {
  Pixels left = solid(256, 1800, 0xff0000ff), right = solid(256, 1800, 0xffff0000);
  CoverGeometry::Strips strips{&left, &right, 2};
  Rect core{1320, 850, 100, 40};
  struct Case {
    const char* what;
    Rect area;
    bool cut;
    uint32_t centre;
  };
  // At scale 2 each strip of 256 px holds 128 pt: x from 0 to 128 on the left, 1312 to 1440 on the
  // right. An area has to fit wholly within one of them.
  const Case cases[] = {
      {"exactly 128 pt at the right edge", {1312, 800, 128, 100}, true, 0xffff0000},
      {"one point wider than the strip", {1311, 800, 129, 100}, false, 0},
      {"across the display's middle", {600, 800, 300, 100}, false, 0},
      {"at the left edge", {0, 800, 40, 100}, true, 0xff0000ff},
  };
  for (const Case& c : cases) {
    // Pixel (30, 30) checked below lies about 15 pt into the area, inside this core from 10 to 30
    // pt, so it keeps the strip's full colour.
    Rect centreCore{c.area.x + 10, c.area.y + 10, 20, 20};
    auto out = CoverGeometry::crop(strips, c.area, centreCore, kDisplay);
    ASSERT_EQ(out.has_value(), c.cut) << c.what;
    if (!out) continue;
    EXPECT_EQ(out->width, static_cast<int>(c.area.w * 2)) << c.what;
    EXPECT_EQ(out->data[static_cast<size_t>(30 * out->width + 30)], c.centre) << c.what;
  }
  EXPECT_FALSE(CoverGeometry::crop({&left, nullptr, 2}, {1312, 800, 128, 100}, core, kDisplay))
      << "no right strip";
}

TEST(CoverGeometryTest, AStripKeptAtAQuarterOfItsSizeGivesTheSameCover) {
  // A smooth gradient down the right strip at scale 2 (256 × 1800 px), and the same kept at a
  // quarter (64 × 450 px, each pixel standing for 4 × 4).
  auto shade = [](double y) { return static_cast<uint32_t>(std::lround(y / 1800 * 255)); };
  Pixels full{256, 1800, std::vector<uint32_t>(256u * 1800u)};
  for (int y = 0; y < 1800; ++y)
    for (int x = 0; x < 256; ++x)
      full.data[static_cast<size_t>(y * 256 + x)] = 0xff000000 | shade(y + 0.5);
  // The trailing 4 says how many full-size pixels one kept pixel stands for along each side.
  Pixels quarter{64, 450, std::vector<uint32_t>(64u * 450u), 4};
  // Kept row y stands for rows 4y to 4y + 3, whose common centre is 4y + 2, so both strips sample
  // the same gradient.
  for (int y = 0; y < 450; ++y)
    for (int x = 0; x < 64; ++x)
      quarter.data[static_cast<size_t>(y * 64 + x)] = 0xff000000 | shade(y * 4 + 2);
  Rect area{1395, 800, 45, 100}, core{1395, 800, 45, 100};
  auto exact = CoverGeometry::crop({nullptr, &full, 2}, area, core, kDisplay);
  // The scale stays 2 although the strip has fewer pixels: the output's size follows the display,
  // not the kept picture.
  auto scaled = CoverGeometry::crop({nullptr, &quarter, 2}, area, core, kDisplay);
  ASSERT_TRUE(exact && scaled);
  ASSERT_EQ(scaled->width, exact->width);
  ASSERT_EQ(scaled->height, exact->height);
  for (size_t i = 0; i < exact->data.size(); ++i) {
    ASSERT_EQ(scaled->data[i] >> 24, 0xffu) << i;
    // One grey level spans about 7 rows (1800 / 255), so blending between kept rows may shift the
    // rounding by one level. The low byte compares directly because the core fills the area and
    // nothing fades.
    ASSERT_NEAR(static_cast<int>(scaled->data[i] & 0xff), static_cast<int>(exact->data[i] & 0xff),
                1)
        << "pixel " << i;
  }
}

}  // namespace
}  // namespace vemble
