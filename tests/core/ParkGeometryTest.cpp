// Where windows park and how a frame stands against the displays, as tables.
#include "visibility/core/ParkGeometry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vemble {
namespace {

using ParkGeometry::isInParkZone;
using ParkGeometry::isMeaningfullyVisible;
using ParkGeometry::isReachable;
using ParkGeometry::parkPoint;

const Rect kMain{0, 0, 1440, 900};

// A point is the window's top-left corner, placed so that one point of the window remains on its
// home display. At the right that is 1440 - 1 = 1439; at the left it is 0 - 800 + 1 = -799, so the
// width counts there.
TEST(ParkGeometryTest, ParkPointsOfEveryDisplayArrangement) {
  struct Case {
    const char* what;
    // The order matters: when two displays hold equal parts of the frame, the first is home.
    std::vector<Rect> displays;
    // Home is the display holding the frame's centre, or else the one overlapping most. The 200 ×
    // 200 frame at (1340, 850) has its centre at (1440, 950), on neither display, and covers 100 ×
    // 50 of both. The first wins, and parking at its left gives -200 + 1 = -199.
    Rect frame;
    std::string bundleID;
    // A corner is passed over when the parked window would show on a neighbour. With a display
    // below, both bottom corners would spill onto it, so the window goes to the right edge at its
    // own height, but no higher than the display's top: -300 becomes 0.
    Point point;
  };
  const Case cases[] = {
      {"one display: the bottom-right corner", {kMain}, {100, 100, 800, 600}, "com.a", {1439, 899}},
      {"no sliver for the one application without one",
       {kMain},
       {100, 100, 800, 600},
       "us.zoom.xos",
       {1440, 900}},
      {"no display: the fallback display", {}, {100, 100, 800, 600}, "com.a", {1919, 1079}},
      {"no display, no sliver", {}, {100, 100, 800, 600}, "us.zoom.xos", {1920, 1080}},
      {"a display to the right: the bottom-left corner",
       {kMain, {1440, 0, 1920, 1080}},
       {100, 100, 800, 600},
       "com.a",
       {-799, 899}},
      {"a display below: the right edge at the window's own height",
       {kMain, {0, 900, 1440, 900}},
       {100, 100, 800, 600},
       "com.a",
       {1439, 100}},
      {"displays on both sides: the corners score the same, bottom-right stays",
       {kMain, {1440, 0, 1440, 900}, {-1440, 0, 1440, 900}},
       {100, 100, 800, 600},
       "com.a",
       {1439, 899}},
      {"a display above the menu bar does not catch the lift",
       {kMain, {0, -900, 1440, 900}},
       {100, 100, 800, 600},
       "com.a",
       {1439, 899}},
      {"homed on the second display when its centre is there",
       {kMain, {1440, 0, 1920, 1080}},
       {1600, 100, 800, 600},
       "com.a",
       {3359, 1079}},
      {"centre on no display, equal overlaps: the first display is home",
       {kMain, {1440, 0, 1440, 900}},
       {1340, 850, 200, 200},
       "com.a",
       {-199, 899}},
      {"centre on no display: the display overlapping most",
       {kMain, {1440, 0, 1920, 1080}},
       {1300, 1000, 800, 200},
       "com.a",
       {3359, 1079}},
      {"a frame above its home display's top gets that top as its edge height",
       {kMain, {0, 900, 1440, 900}},
       {100, -300, 800, 800},
       "com.a",
       {1439, 0}},
      // Unlifted, the corner window would miss the display up and to the right (it ends at
      // y = 850); lifted to 110 pt above the bottom edge it overlaps it.
      {"the lift of 110 points counts a display up and to the right",
       {kMain, {1440, -500, 1000, 1350}},
       {100, 100, 800, 600},
       "com.a",
       {-799, 899}},
  };
  for (const Case& c : cases) {
    Point p = parkPoint(c.frame, c.bundleID, c.displays);
    EXPECT_EQ(p, c.point) << c.what << ": got (" << p.x << ", " << p.y << ")";
  }
}

TEST(ParkGeometryTest, VisibilityAndTheParkZone) {
  struct Case {
    const char* what;
    std::vector<Rect> displays;
    Rect frame;
    // Visible needs more than 3 pt in both directions. The zone is measured sideways from where a
    // parked window's edge lies, 1439 at the right: a left edge at 1437 is 2 pt off and counts,
    // one at 1436.5 does not.
    bool visible, inZone;
  };
  const Case cases[] = {
      {"a window on the display", {kMain}, {100, 100, 800, 600}, true, false},
      {"3 pt wide at the right edge: within 2 pt of the line",
       {kMain},
       {1437, 100, 800, 600},
       false,
       true},
      {"3 pt wide at the left edge: its right edge 2 pt off the line",
       {kMain},
       {-797, 100, 800, 600},
       false,
       true},
      {"3 pt high on the display is not visible", {kMain}, {100, 897, 800, 600}, false, false},
      {"3.5 pt in both directions is visible", {kMain}, {1436.5, 896.5, 800, 600}, true, false},
      {"no display: nothing is visible", {}, {100, 100, 800, 600}, false, false},
      {"parked at the bottom-right corner", {kMain}, {1439, 899, 800, 600}, false, true},
      {"parked with no sliver (left edge 1 pt from the line)",
       {kMain},
       {1440, 900, 800, 600},
       false,
       true},
      {"parked at the left edge", {kMain}, {-799, 100, 800, 600}, false, true},
      {"off every display elsewhere", {kMain}, {3000, 3000, 800, 600}, false, false},
      {"10 × 10 pt showing is never parked", {kMain}, {1430, 890, 800, 600}, true, false},
      {"on the line of the second display",
       {kMain, {1440, 0, 1000, 800}},
       {2439, 799, 800, 600},
       false,
       true},
  };
  // Both are checked for each frame because one is not the opposite of the other: a window 3 pt
  // high at the bottom, or one far from every display, is neither visible nor parked.
  for (const Case& c : cases) {
    EXPECT_EQ(isMeaningfullyVisible(c.frame, c.displays), c.visible) << c.what;
    EXPECT_EQ(isInParkZone(c.frame, c.displays), c.inZone) << c.what;
  }
}

// The part showing must be 100 wide and 40 high, or the window's full size where that is smaller.
// At (1340, 860) exactly 1440 - 1340 = 100 by 900 - 860 = 40 shows, which is enough; half a point
// less in width is not, however tall the part is.
TEST(ParkGeometryTest, ReachableNeedsAHundredByFortyOrTheWholeSmallerWindow) {
  struct Case {
    const char* what;
    Rect frame;
    bool reachable;
  };
  const Case cases[] = {
      {"a 50 × 30 window wholly on the display", {10, 10, 50, 30}, true},
      {"1000 × 800 showing 100 × 40", {1340, 860, 1000, 800}, true},
      {"1000 × 800 showing 99.5 × 800", {1340.5, 0, 1000, 800}, false},
      {"showing 39 pt high", {100, 861, 800, 600}, false},
      {"parked", {1439, 899, 800, 600}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(isReachable(c.frame, {kMain}), c.reachable) << c.what;
  // With no display, even the small window that passed above cannot be reached.
  EXPECT_FALSE(isReachable({10, 10, 50, 30}, {}));
}

TEST(ParkGeometryTest, TheCentredFrameKeepsTheSizeUpToTheVisibleFrame) {
  const Rect visible{0, 24, 1440, 812};
  // Centred in the visible frame and not in the whole display: x is (1440 - 800) / 2 = 320, and y
  // is 24 + (812 - 600) / 2 = 130. The old position plays no part.
  EXPECT_EQ(ParkGeometry::centredFrame({1439, 899, 800, 600}, visible), (Rect{320, 130, 800, 600}));
  // Too large in both directions, so the size is cut to the visible frame and no margin is left.
  EXPECT_EQ(ParkGeometry::centredFrame({0, 0, 2000, 1000}, visible), (Rect{0, 24, 1440, 812}));
}

}  // namespace
}  // namespace vemble
