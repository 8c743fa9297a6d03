// The tracker's geometric and lookup members: frames pulled on screen, clicks beside the Dock, the
// element under a point, the activation jump and the set of every live window.

#include <gtest/gtest.h>

#include "tracking/TrackerFixture.h"

namespace vemble {
namespace {

using test::TrackerTest;

// Only the jump test starts the tracker. The others call its members directly against the
// simulated displays, windows and Dock, and compare the returned values.
class TrackerGeometryTest : public TrackerTest {};

TEST_F(TrackerGeometryTest, PulledOnScreenKeepsTheSizeInsideTheVisibleArea) {
  // The primary's visible area, without the menu bar and the 64 pt Dock: (0, 24, 1440 x 812).
  plat::sim::DisplaySpec right;
  right.id = 2;
  // Spans x 1440 to 3360 and y 0 to 1080, and its whole height is usable: the frame at 3000,900
  // moves to 3360 - 400 = 2960 and 1080 - 300 = 780.
  right.bounds = {1440, 0, 1920, 1080};
  desk().addDisplay(right);
  struct Case {
    const char* name;
    Rect frame, pulled;
  };
  // The primary's area ends at x 1440 and y 24 + 812 = 836, so a 400 by 300 frame can start at
  // 1040,536 at the most. A frame too large for the area keeps its size and is aligned to the left
  // or top edge, running over the opposite one.
  std::vector<Case> cases = {
      {"1 pt left of the area still counts as on it", {-1, 100, 400, 300}, {0, 100, 400, 300}},
      {"wider than the area: its left edge", {50, 100, 2000, 300}, {0, 100, 2000, 300}},
      {"higher than the area: its top edge", {50, 100, 400, 1000}, {50, 24, 400, 1000}},
      {"below the bottom edge", {100, 700, 400, 300}, {100, 536, 400, 300}},
      {"under the menu bar", {100, 0, 400, 300}, {100, 24, 400, 300}},
      {"on no display: into the primary", {5000, 5000, 400, 300}, {1040, 536, 400, 300}},
      {"on the second display", {3000, 900, 400, 300}, {2960, 780, 400, 300}},
      {"already inside", {200, 200, 400, 300}, {200, 200, 400, 300}},
  };
  for (auto& c : cases) EXPECT_EQ(tracker().pulledOnScreen(c.frame), c.pulled) << c.name;
  // Without a display there is no area to pull into, and the frame comes back unchanged.
  desk().setDisplays({});
  EXPECT_EQ(tracker().pulledOnScreen({5000, 5000, 400, 300}), (Rect{5000, 5000, 400, 300}));
}

TEST_F(TrackerGeometryTest, DockMarginClicksMoveIntoTheIconRow) {
  struct Case {
    const char* name;
    Point click;
    Rect tiles;
    std::optional<Point> inward;
  };
  const Rect bottom{400, 840, 640, 56};  // 4 pt above the display's bottom edge
  // An accepted click lands 2 pt inside the row's outer edge and keeps its place along the row:
  // the bottom row ends at 840 + 56 = 896, giving 894; the left one starts at 4, giving 6; the
  // right one ends at 1436, giving 1434. The row at 800 ends at 856, 44 pt above the edge, and is
  // refused.
  std::vector<Case> cases = {
      {"3 pt below the icons", {700, 899}, bottom, Point{700, 894}},
      {"below and right of the row", {1100, 899}, bottom, std::nullopt},
      {"row more than 20 pt above the edge", {700, 870}, {400, 800, 640, 56}, std::nullopt},
      {"left Dock", {2, 300}, {4, 200, 56, 500}, Point{6, 300}},
      {"left Dock, above the row", {2, 100}, {4, 200, 56, 500}, std::nullopt},
      {"right Dock", {1438, 300}, {1380, 200, 56, 500}, Point{1434, 300}},
      {"inside the row", {700, 860}, bottom, std::nullopt},
      {"row on no display", {5000, 5000}, {4900, 4900, 100, 50}, std::nullopt},
  };
  for (auto& c : cases) EXPECT_EQ(tracker().dockEdgeInward(c.click, c.tiles), c.inward) << c.name;
  desk().setDisplays({});
  EXPECT_EQ(tracker().dockEdgeInward({700, 899}, bottom), std::nullopt);
}

TEST_F(TrackerGeometryTest, HitTestNamesTheElementAndItsApplication) {
  Pid editor = launchReady("com.example.editor");
  WindowID doc = open(editor, "Doc", {100, 100, 400, 300});
  auto hit = tracker().axHit({200, 200});
  EXPECT_EQ(hit.err, plat::AXError::Success);
  // Has to stop the test on failure, since the next line dereferences the element.
  ASSERT_TRUE(hit.element);
  EXPECT_EQ(axWindowNumber(*hit.element), doc);
  EXPECT_EQ(hit.bundleID, "com.example.editor");
  // Beside every display there is nothing.
  auto none = tracker().axHit({-5000, -5000});
  EXPECT_NE(none.err, plat::AXError::Success);
  EXPECT_FALSE(none.bundleID);
}

TEST_F(TrackerGeometryTest, AllLiveWindowsIncludeThoseOffScreen) {
  Pid editor = launchReady("com.example.editor");
  WindowID shown = open(editor, "Shown");
  WindowID minimised = open(editor, "Minimised");
  desk().minimise(minimised);
  WindowID elsewhere = open(editor, "Elsewhere");
  // The window is moved to a newly added space only, so it is open but not on the current one.
  desk().setWindowSpaces(elsewhere, {desk().addSpace(1)});
  auto live = tracker().allLiveWindowIDs();
  for (WindowID w : {shown, minimised, elsewhere}) EXPECT_TRUE(live.count(w)) << w;
  // A failed listing gives an empty set too, so a caller cannot take an empty result to mean that
  // every window has closed.
  desk().setListFails(true);
  EXPECT_TRUE(tracker().allLiveWindowIDs().empty());
}

TEST_F(TrackerGeometryTest, JumpSwitchesAndLogsItsReason) {
  Engine::setRunning(true);
  startTracker();
  Uuid work = createWorkspace("Work");
  // The reason is plain text for the log: no window 7 and no editor exist here, yet the switch
  // happens and the text appears unchanged after "activation jump: ".
  tracker().jump(work, "focused window 7 of com.example.editor", std::nullopt);
  EXPECT_EQ(wm().activeWorkspaceID(), work);
  EXPECT_EQ(world().log().count("WindowTracker",
                                "activation jump: focused window 7 of com.example.editor"),
            1u);
}

}  // namespace
}  // namespace vemble
