// Ring geometry and paging of the pie, as tables.
#include "pie/core/PieGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace vemble {
namespace {

using namespace PieDims;

// kDeg is the size of one degree in radians, so dividing by it turns the radians that the geometry
// returns into the degrees the tables use.
double deg(double radians) {
  return radians / kDeg;
}

// Keys are the prefix plus the index, so items(3) gives i0, i1 and i2. The prefix "g" keeps gap
// items apart from ring items in the expected slots.
std::vector<PieItem> items(int n, const std::string& prefix = "i") {
  std::vector<PieItem> out;
  for (int i = 0; i < n; ++i) {
    PieItem item;
    item.key = prefix + std::to_string(i);
    out.push_back(item);
  }
  return out;
}

std::vector<std::string> keys(const std::vector<PieItem>& slots) {
  std::vector<std::string> out;
  for (const PieItem& item : slots) out.push_back(item.key);
  return out;
}

// Ranges include their start and exclude their end. Up to 12 items share one page. Beyond that the
// first page takes 11 items and a middle page 10, because the page arrows use up slots too: 23
// items split into 0 to 11, 11 to 21 and 21 to 23. Zero items still give one page, with an empty
// range.
TEST(PieGeometryTest, PagesForOneToFortyFourItems) {
  struct Case {
    int count;
    std::vector<PieRange> pages;
  };
  const Case cases[] = {
      {0, {{0, 0}}},
      {1, {{0, 1}}},
      {12, {{0, 12}}},
      {13, {{0, 11}, {11, 13}}},
      {22, {{0, 11}, {11, 22}}},
      {23, {{0, 11}, {11, 21}, {21, 23}}},
      {40, {{0, 11}, {11, 21}, {21, 31}, {31, 40}}},
      {44, {{0, 11}, {11, 21}, {21, 31}, {31, 41}, {41, 44}}},
  };
  for (const Case& c : cases) EXPECT_EQ(PieGeometry::pages(c.count), c.pages) << c.count;
  // Every count from 1 to 40: pages cover the ring once, no page holds more than 12 slots.
  for (int n = 1; n <= 40; ++n) {
    auto pages = PieGeometry::pages(n);
    // Holds the end of the previous page, so comparing it with each start shows up a skipped item
    // as well as a repeated one.
    int next = 0;
    for (size_t p = 0; p < pages.size(); ++p) {
      EXPECT_EQ(pages[p].start, next) << n;
      // A lone page needs no arrow, the first and last pages need one, and a page between them
      // needs two. A full middle page is therefore 10 items plus 2 arrows.
      int arrows = pages.size() == 1 ? 0 : (p == 0 || p + 1 == pages.size() ? 1 : 2);
      EXPECT_LE(pages[p].count() + arrows, 12) << n << " page " << p;
      EXPECT_GT(pages[p].count(), 0) << n;
      next = pages[p].end;
    }
    EXPECT_EQ(next, n);
  }
}

// The 290 degree arc runs from -125 down to -415, and each angle is the middle of its wedge. Two
// items get 145 degrees each, so the first sits at -125 - 72.5 = -197.5. The open 70 degrees are
// centred on -90, the bottom of the ring.
TEST(PieGeometryTest, AnglesRunClockwiseFromTheGap) {
  EXPECT_TRUE(PieGeometry::angles(0).empty());
  auto one = PieGeometry::angles(1);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_NEAR(deg(one[0]), -270, 1e-9);
  auto two = PieGeometry::angles(2);
  EXPECT_NEAR(deg(two[0]), -197.5, 1e-9);
  EXPECT_NEAR(deg(two[1]), -342.5, 1e-9);
  for (int n = 1; n <= 12; ++n) {
    auto a = PieGeometry::angles(n);
    ASSERT_EQ(a.size(), static_cast<size_t>(n));
    EXPECT_NEAR(deg(a.front()), -125 - 290.0 / n / 2, 1e-9) << n;
    EXPECT_NEAR(deg(a.back()), -415 + 290.0 / n / 2, 1e-9) << n;
  }
}

TEST(PieGeometryTest, PagesOfARingWithArrowsAndGapItems) {
  struct Case {
    const char* what;
    int ring, gap, page;
    std::vector<std::string> slots;
    // Once the ring is split this stays 12 even if the page has fewer slots, so the three slots on
    // the second page of 13 are spaced as on a full page.
    int wedges;
  };
  const Case cases[] = {
      {"empty", 0, 0, 0, {}, 0},
      {"one page of 3 with a gap item", 3, 1, 0, {"i0", "i1", "i2", "g0"}, 3},
      {"twelve fit one page",
       12,
       0,
       0,
       {"i0", "i1", "i2", "i3", "i4", "i5", "i6", "i7", "i8", "i9", "i10", "i11"},
       12},
      {"second page of 13", 13, 1, 1, {"page.previous", "i11", "i12", "g0"}, 12},
      {"page past the end is the last", 13, 0, 5, {"page.previous", "i11", "i12"}, 12},
      {"page before the start is the first",
       13,
       0,
       -1,
       {"i0", "i1", "i2", "i3", "i4", "i5", "i6", "i7", "i8", "i9", "i10", "page.next"},
       12},
      {"middle page of 23",
       23,
       2,
       1,
       {"page.previous", "i11", "i12", "i13", "i14", "i15", "i16", "i17", "i18", "i19", "i20",
        "page.next", "g0", "g1"},
       12},
  };
  for (const Case& c : cases) {
    PiePage p = PieGeometry::page(c.page, items(c.ring), items(c.gap, "g"));
    EXPECT_EQ(keys(p.slots), c.slots) << c.what;
    EXPECT_EQ(p.wedges, c.wedges) << c.what;
    // Gap items come last in the slots and have no entry in the angles; the arrows do have one,
    // since they stand on the ring.
    EXPECT_EQ(p.angles.size(), c.slots.size() - static_cast<size_t>(c.gap)) << c.what;
    auto full = PieGeometry::angles(c.wedges);
    for (size_t i = 0; i < p.angles.size(); ++i) EXPECT_EQ(p.angles[i], full[i]) << c.what;
  }
  PieItem arrow = PieGeometry::page(1, items(13), {}).slots[0];
  EXPECT_EQ(arrow.label.string(), "Previous page");
  EXPECT_EQ(arrow.pageStep, -1);
  EXPECT_TRUE(arrow.isEnabled);
  EXPECT_TRUE(arrow.onSelect);
  EXPECT_EQ(PieGeometry::arrow(1).label.string(), "Next page");
}

TEST(PieGeometryTest, LayoutsAtTheDefaultAndExtremeScales) {
  struct Case {
    double scale;
    int wedges, angles, slots;
    double wedgeDeg, itemScale;
    int gapCount;
  };
  // Items keep full size up to 8 wedges and shrink by 8 / wedges after that, so 12 wedges give
  // 2/3. The gap count is slots minus angles, and zero wedges fall back to the whole arc.
  const Case cases[] = {
      {1.1, 1, 1, 1, 290, 1, 0},         {1.1, 12, 3, 4, 290.0 / 12, 2.0 / 3, 1},
      {0.88, 8, 8, 11, 290.0 / 8, 1, 3}, {1.32, 9, 9, 9, 290.0 / 9, 8.0 / 9, 0},
      {1.32, 0, 0, 2, 290, 1, 2},
  };
  for (const Case& c : cases) {
    RingLayout l = RingLayout::of(c.scale, c.wedges, c.angles, c.slots, 400);
    EXPECT_NEAR(deg(l.wedge), c.wedgeDeg, 1e-9) << c.scale << " " << c.wedges;
    EXPECT_NEAR(l.itemScale, c.itemScale, 1e-12);
    EXPECT_EQ(l.gapCount, c.gapCount);
    EXPECT_NEAR(l.outerReach(), (144 + 400) * c.scale, 1e-9);
  }
  EXPECT_EQ(RingLayout::of(1.1, std::nullopt, 5, 5, 400).wedge, kRingArc / 5)
      << "without wedges, the number of angles";
  RingLayout unlimited = RingLayout::of(1.1, 3, 3, 3, std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isinf(unlimited.outerReach()));
}

TEST(PieGeometryTest, GapItemSizesAndAngles) {
  struct Case {
    double scale;
    int gap;
    double size;
    std::vector<double> anglesDeg;
  };
  // The angles are symmetric about -90 and do not depend on the scale, while the size grows with
  // it: 56 * 1.1 = 61.6. More gap items mean smaller ones.
  const Case cases[] = {
      {1, 1, 56, {-90}},
      {1, 2, 53.627, {-106.585, -73.415}},
      {1, 3, 33.751, {-112.11, -90, -67.89}},
      {1.1, 1, 61.6, {-90}},
      {1.32, 3, 33.751 * 1.32, {-112.11, -90, -67.89}},
  };
  for (const Case& c : cases) {
    RingLayout l = RingLayout::of(c.scale, 4, 4, 4 + c.gap, 400);
    EXPECT_NEAR(l.gapItemSize(), c.size, 0.01) << c.scale << " " << c.gap;
    for (int i = 0; i < c.gap; ++i)
      EXPECT_NEAR(deg(l.gapAngle(i)), c.anglesDeg[static_cast<size_t>(i)], 0.01)
          << c.scale << " " << c.gap << " " << i;
  }
}

TEST(PieGeometryTest, BadgePillCentres) {
  RingLayout l = RingLayout::of(1, 1, 1, 2, 400);  // one ring slot at the top, one gap slot
  auto angles = PieGeometry::angles(1);
  auto ring = l.badgePillCenter(0, angles, 1);
  ASSERT_TRUE(ring);
  EXPECT_NEAR(ring->x, 0.42 * 48, 1e-9);
  EXPECT_NEAR(ring->y, 103 + 0.42 * 48, 1e-9);
  // Each button after the first moves the centre left by 8.5, so three buttons give 2 * 8.5 = 17.
  auto three = l.badgePillCenter(0, angles, 3);
  EXPECT_NEAR(three->x, 0.42 * 48 - 17, 1e-9) << "the pill grows to the left";
  EXPECT_NEAR(three->y, ring->y, 1e-9);
  auto gap = l.badgePillCenter(1, angles, 1);
  ASSERT_TRUE(gap);
  EXPECT_NEAR(gap->x, 0.42 * 0.74 * 56, 1e-9);
  EXPECT_NEAR(gap->y, -103 + 0.42 * 0.74 * 56, 1e-9);
  EXPECT_FALSE(l.badgePillCenter(2, angles, 1)) << "past the gap items";
  RingLayout scaled = RingLayout::of(1.1, 12, 12, 12, 400);
  auto a12 = PieGeometry::angles(12);
  auto c = scaled.badgePillCenter(5, a12, 2);
  // The item scale of 2/3 shrinks only the offset that comes from the item's size. The ring radius
  // and the 8.5 shift for the second button follow the pie scale alone.
  EXPECT_NEAR(c->x, 103 * 1.1 * std::cos(a12[5]) + 0.42 * 48 * 1.1 * 2 / 3 - 8.5 * 1.1, 1e-9);
}

}  // namespace
}  // namespace vemble
