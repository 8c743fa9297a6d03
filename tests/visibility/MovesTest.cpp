// Windows that move outside a switch: a parked window its application pulls back, one application
// laid out again, the quick park of a few windows, the unpark of one, and which processes show
// windows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "visibility/VisibilityFixture.h"

namespace vemble {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

class MovesTest : public test::VisibilityTest {};

TEST_F(MovesTest, APulledBackWindowIsParkedAgainFiveTimesInTwoSecondsThenLeft) {
  startProgram();
  Launched a = app("com.example.pull", {"Home", "Away"}, {.pullsBackAfter = 0.1});
  wm().assignWindow(a.windows[1], other());
  const Rect away = frame(a.windows[1]);
  vis().refresh(info(a.pid));
  ASSERT_TRUE(parkedNow(a.windows[1]));
  // It comes back every 0.1 s: five re-parks, then the sixth move within 2 s stays on screen.
  advance(1.0);
  EXPECT_EQ(logged("re-parking window"), 5u);
  EXPECT_EQ(frame(a.windows[1]), away);
  EXPECT_TRUE(vis().isParked(a.windows[1]));  // the record still holds the frame to restore
  EXPECT_EQ(lines("re-parking").at(0), "re-parking window " + std::to_string(a.windows[1]) +
                                           " (com.example.pull), the app moved it on-screen");
  // Once the first re-parks age out, the next move parks it again.
  advance(1.5);
  desk().moveWindow(a.windows[1], {50, 50});
  advance(0.05);
  EXPECT_EQ(logged("re-parking window"), 6u);
  EXPECT_TRUE(parkedNow(a.windows[1]));
}

TEST_F(MovesTest, AWindowThatMayStayOnScreenLosesItsRecord) {
  world().defaults().seed("pinnedBundleIDs", Array{});
  startProgram();
  Launched a = app("com.example.a", {"One"});
  wm().assignWindow(a.windows[0], other());
  vis().refresh(info(a.pid));
  ASSERT_TRUE(vis().isParked(a.windows[0]));

  // Moved within the park zone or to where it shows 3 × 3 pt or less: still parked.
  desk().moveWindow(a.windows[0], {1437, 897});
  advance(0.05);
  desk().moveWindow(a.windows[0], {1438, 890});
  advance(0.05);
  EXPECT_EQ(logged("re-parking"), 0u);
  EXPECT_TRUE(vis().isParked(a.windows[0]));

  // Its workspace is the active one now (the user moved it here): it stays and is no longer
  // recorded.
  wm().assignWindow(a.windows[0], mainID());
  desk().moveWindow(a.windows[0], {200, 200});
  advance(0.05);
  EXPECT_FALSE(vis().isParked(a.windows[0]));
  EXPECT_EQ(record(), std::nullopt);
  EXPECT_EQ(frame(a.windows[0]).origin(), (Point{200, 200}));

  // The same for an application the user hid here: parked again.
  Launched b = app("com.example.b", {"Two"});
  wm().assignWindow(b.windows[0], other());
  vis().refresh(info(b.pid));
  vis().markHiddenHere(mainID(), "com.example.b");
  wm().assignWindow(b.windows[0], mainID());
  desk().moveWindow(b.windows[0], {200, 200});
  advance(0.05);
  EXPECT_TRUE(parkedNow(b.windows[0]));
  EXPECT_TRUE(vis().isParked(b.windows[0]));
}

TEST_F(MovesTest, UnparkPutsTheWindowBackOrKeepsItsRecord) {
  desk().setDisplays({{1, {0, 0, 1440, 900}}, {2, {1440, 0, 1440, 900}}});
  startProgram();
  Launched a = app("com.example.a", {"Left", "Right"});
  desk().setWindowFrame(a.windows[1], {1600, 100, 2000, 1200});
  advance(0);
  for (WindowID w : a.windows) wm().assignWindow(w, other());
  vis().refresh(info(a.pid));
  ASSERT_TRUE(parkedNow(a.windows[0]));
  ASSERT_TRUE(parkedNow(a.windows[1]));
  const Rect left = vis().parkRecord(a.windows[0]).value().frame;

  desk().removeDisplay(2);
  advance(0.1);
  EXPECT_TRUE(vis().unpark(a.windows[0], element(a.windows[0])));
  EXPECT_EQ(frame(a.windows[0]), left);
  // Its saved frame lies on a display that went: the middle of the main visible frame, no larger.
  desk().moveWindow(a.windows[1], {1439, 899});  // the desktop had rescued it; park it again
  EXPECT_TRUE(vis().unpark(a.windows[1], element(a.windows[1])));
  const Rect visible = mainVisibleFrameQuartz();
  EXPECT_EQ(frame(a.windows[1]), (Rect{visible.x, visible.y, visible.w, visible.h}));
  EXPECT_FALSE(vis().isParked(a.windows[1]));

  // An application that refuses the move: logged, the record stays for the next try.
  Launched stuck = app("com.example.stuck", {"Stuck"});
  wm().assignWindow(stuck.windows[0], other());
  vis().refresh(info(stuck.pid));
  desk().profile(stuck.pid).refusesMoves = true;
  EXPECT_FALSE(vis().unpark(stuck.windows[0], element(stuck.windows[0])));
  EXPECT_EQ(logged("unpark: window " + std::to_string(stuck.windows[0]) +
                   " (com.example.stuck) is still parked; keeping its record"),
            1u);
  EXPECT_TRUE(vis().isParked(stuck.windows[0]));
}

TEST_F(MovesTest, UnparkRescuesAWindowInTheParkZoneWithoutARecord) {
  startProgram();
  Launched a = app("com.example.a", {"Lost"});
  desk().moveWindow(a.windows[0], {-499, 300});
  EXPECT_TRUE(vis().unpark(a.windows[0], element(a.windows[0])));
  const Rect visible = mainVisibleFrameQuartz();
  EXPECT_EQ(frame(a.windows[0]).center(), visible.center());
  EXPECT_EQ(logged("rescued unrecorded parked window"), 1u);
  desk().moveWindow(a.windows[0], {3000, 3000});  // off the screen elsewhere: left alone
  EXPECT_TRUE(vis().unpark(a.windows[0], element(a.windows[0])));
  EXPECT_EQ(frame(a.windows[0]).origin(), (Point{3000, 3000}));
}

TEST_F(MovesTest, ParkingQuicklySkipsMinimisedAndFullScreenWindows) {
  startProgram();
  Launched a = app("com.example.a", {"Plain", "Min", "Full", "Corner"});
  desk().minimise(a.windows[1]);
  desk().setFullScreen(a.windows[2], true);
  desk().moveWindow(a.windows[3], {1439, 899});
  advance(0);
  std::vector<WindowEntry> all;
  for (WindowID w : a.windows) all.push_back(entry(w));
  vis().parkQuickly(all, info(a.pid), "com.example.a");
  EXPECT_THAT(recordedWindows(), UnorderedElementsAre(a.windows[0], a.windows[3]));
  EXPECT_TRUE(parkedNow(a.windows[0]));
  EXPECT_EQ(vis().parkRecord(a.windows[3]).value().frame.center(),
            mainVisibleFrameQuartz().center());
  EXPECT_TRUE(desk().window(a.windows[1])->minimized);
}

TEST_F(MovesTest, OnlyRealVisibleWindowsCountAsShowing) {
  startProgram();
  Launched shows = app("com.example.shows", {"S"});
  Launched parked = app("com.example.parked", {"P"});
  Launched clear = app("com.example.clear", {});
  Launched high = app("com.example.high", {});
  plat::sim::WindowSpec glass = windowSpec("Glass");
  glass.alpha = 0;
  open(clear.pid, glass);
  plat::sim::WindowSpec status = windowSpec("Status");
  status.level = plat::sim::level::kStatus;
  open(high.pid, status);
  wm().assignWindow(parked.windows[0], other());
  vis().refresh(info(parked.pid));
  advance(0);
  std::set<Pid> showing = vis().appsShowingWindows();
  EXPECT_TRUE(showing.contains(shows.pid));
  EXPECT_FALSE(showing.contains(parked.pid));
  EXPECT_FALSE(showing.contains(clear.pid));
  EXPECT_FALSE(showing.contains(high.pid));
}

TEST_F(MovesTest, RefreshShowsWhatBelongsHereAndParksTheRest) {
  startProgram();
  Launched a = app("com.example.a", {"Here", "There"});
  wm().assignWindow(a.windows[1], other());
  const Rect there = frame(a.windows[1]);
  vis().refresh(info(a.pid));
  EXPECT_TRUE(parkedNow(a.windows[1]));
  EXPECT_THAT(recordedWindows(), ElementsAre(a.windows[1]));

  wm().assignWindow(a.windows[1], mainID());
  vis().refresh(info(a.pid));
  EXPECT_EQ(frame(a.windows[1]), there);
  EXPECT_THAT(recordedWindows(), IsEmpty());

  // Nothing happens before the engine has started.
  wm().assignWindow(a.windows[1], other());
  Engine::setRunning(false);
  vis().refresh(info(a.pid));
  EXPECT_EQ(frame(a.windows[1]), there);
  Engine::setRunning(true);
}

}  // namespace
}  // namespace vemble
