// Hiding applications: each row of the decision table, the hide of a whole application with its
// record first, the check that parks instead when a hide does not take, and the unhide retries.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "visibility/VisibilityFixture.h"

namespace vemble {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

class HidingTest : public test::VisibilityTest {
 protected:
  void SetUp() override { world().defaults().seed("pinnedBundleIDs", Array{"com.example.pinned"}); }
};

TEST_F(HidingTest, PinnedAppsAndAppsWithoutWindowsAreLeftAlone) {
  startProgram();
  Launched pinned = app("com.example.pinned", {"P1", "P2"});
  Launched empty = app("com.example.empty", {});
  wm().assignWindow(pinned.windows[1], other());
  const Rect before = frame(pinned.windows[1]);
  world().journal().clear();
  vis().hide(planOf(pinned.pid, mainID()), mainID());
  vis().hide(planOf(empty.pid, mainID()), mainID());
  EXPECT_EQ(frame(pinned.windows[1]), before);
  EXPECT_EQ(effects("ax", "set", ""), 0u);
  EXPECT_EQ(effects("apps", "hide", ""), 0u);
}

TEST_F(HidingTest, AnAccessibilityBlindAppIsHiddenOnlyWhenAssignedToAnotherWorkspace) {
  startProgram();
  Launched blind = app("com.example.blind", {"B"}, {.axBlind = true});
  Launched loose = app("com.example.loose", {"L"}, {.axBlind = true});
  advance(6);  // past the quiet period in which windows may be missing
  wm().assignApp("com.example.blind", other());
  AppPlan blindPlan = planOf(blind.pid, mainID());
  AppPlan loosePlan = planOf(loose.pid, mainID());
  EXPECT_TRUE(blindPlan.axBlind);
  ASSERT_TRUE(loosePlan.axBlind);
  wm().assignApp("com.example.loose", std::nullopt);  // planning assigned it; undo that
  vis().hide(loosePlan, mainID());
  EXPECT_FALSE(hidden(loose.pid));
  vis().hide(blindPlan, other());  // it shows in Other
  EXPECT_FALSE(hidden(blind.pid));
  vis().hide(blindPlan, mainID());
  EXPECT_TRUE(hidden(blind.pid));
  EXPECT_THAT(recordedApps(), ElementsAre(blind.pid));  // the desktop checked it came first
}

TEST_F(HidingTest, WindowsOfOtherWorkspacesAreParkedWhereTheyAre) {
  startProgram();
  Launched a = app("com.example.mail", {"Here", "There", "Small", "Full"});
  // Its main window is one that leaves; clicked while still here, or the click would jump there.
  desk().clickWindow(a.windows[1]);
  advance(0.1);
  for (WindowID w : {a.windows[1], a.windows[2], a.windows[3]}) wm().assignWindow(w, other());
  desk().minimise(a.windows[2]);
  desk().setFullScreen(a.windows[3], true);
  advance(0.1);
  const Rect there = frame(a.windows[1]);
  vis().hide(planOf(a.pid, mainID()), mainID());
  EXPECT_TRUE(parkedNow(a.windows[1]));
  EXPECT_EQ(frame(a.windows[1]).origin(), (Point{1439, 899}));
  EXPECT_FALSE(parkedNow(a.windows[0]));
  EXPECT_TRUE(desk().window(a.windows[2])->minimized);
  EXPECT_TRUE(desk().window(a.windows[3])->fullScreen);
  EXPECT_THAT(recordedWindows(), ElementsAre(a.windows[1]));
  EXPECT_EQ(record()->parked[0].frame, there);
  EXPECT_EQ(record()->parked[0].title, "There");
  EXPECT_EQ(vis().parkedMainWindow(a.pid), a.windows[1]);
  EXPECT_FALSE(hidden(a.pid));

  // Again: the window already in the park zone keeps its record and is not moved.
  world().journal().clear();
  vis().hide(planOf(a.pid, mainID()), mainID());
  EXPECT_EQ(effects("ax", "set", "AXPosition"), 0u);
}

TEST_F(HidingTest, AnAppWhoseWindowsHereAreMinimisedTakesItsExtraWindowsAlong) {
  startProgram();
  Launched a = app("com.example.draw", {"Canvas"});
  WindowID extra = open(a.pid, paletteSpec());
  advance(0);
  desk().minimise(a.windows[0]);
  advance(0);
  AppPlan plan = planOf(a.pid, mainID());
  ASSERT_THAT(plan.extras, ::testing::SizeIs(1));
  vis().hide(plan, mainID());
  EXPECT_TRUE(parkedNow(extra));
  ASSERT_TRUE(vis().isParked(extra));
  EXPECT_EQ(vis().parkRecord(extra).value().extra, true);
  EXPECT_EQ(vis().parkRecord(extra).value().frame, (Rect{900, 100, 200, 300}));
}

TEST_F(HidingTest, NothingHereParksEveryWindowUnlessTheUserHidIt) {
  startProgram();
  Launched user = app("com.example.user", {"U"});
  Launched ours = app("com.example.ours", {"O1", "O2"});
  for (const Launched* a : {&user, &ours})
    for (WindowID w : a->windows) wm().assignWindow(w, other());
  desk().hide(user.pid);
  advance(0.1);
  const Rect userFrame = frame(user.windows[0]);
  vis().hide(planOf(user.pid, mainID()), mainID());
  EXPECT_EQ(frame(user.windows[0]), userFrame);
  EXPECT_TRUE(hidden(user.pid));
  EXPECT_FALSE(vis().isParked(user.windows[0]));

  // Ours and coming back: the unhide is dropped and the windows are parked from their frames,
  // even one that already sits in the park zone without a record (recorded centred).
  vis().hideApp(info(ours.pid));
  ASSERT_TRUE(vis().noteUnhide(info(ours.pid)));
  desk().hide(ours.pid);
  desk().moveWindow(ours.windows[1], {1439, 899});
  advance(0.1);
  vis().hide(planOf(ours.pid, mainID()), mainID());
  EXPECT_FALSE(vis().isOurs(ours.pid));
  EXPECT_THAT(recordedWindows(), UnorderedElementsAre(ours.windows[0], ours.windows[1]));
  EXPECT_TRUE(parkedNow(ours.windows[0]));
  const Rect visible = mainVisibleFrameQuartz();
  EXPECT_EQ(vis().parkRecord(ours.windows[1]).value().frame.center(), visible.center());
  EXPECT_TRUE(parkedNow(ours.windows[1]));
}

TEST_F(HidingTest, HideAppRecordsBeforeItHidesAndLeavesTheUsersHidesAlone) {
  startProgram();
  Launched user = app("com.example.user", {"U"});
  Launched a = app("com.example.a", {"A"});
  desk().hide(user.pid);
  advance(0);
  vis().hideApp(info(user.pid));
  EXPECT_TRUE(recordedApps().empty());
  EXPECT_EQ(effects("apps", "hide", ""), 0u);

  // The desktop's write-ahead check fails the test if the request comes before the record.
  vis().hideApp(info(a.pid));
  EXPECT_TRUE(hidden(a.pid));
  EXPECT_THAT(recordedApps(), ElementsAre(a.pid));
  vis().hideApp(info(a.pid));  // already hidden by us
  EXPECT_EQ(effects("apps", "hide", ""), 1u);

  desk().unhide(a.pid);  // the user brought it back: still on record, so hidden again
  advance(0);
  vis().hideApp(info(a.pid));
  EXPECT_EQ(effects("apps", "hide", ""), 2u);
  EXPECT_TRUE(hidden(a.pid));
}

TEST_F(HidingTest, ARefusedHideFallsBackToParkingTheWindowsOfOtherWorkspaces) {
  startProgram();
  Launched a =
      app("com.example.stubborn", {"Mine", "Theirs"}, {.hide = plat::sim::HideAnswer::Refuses});
  wm().assignWindow(a.windows[1], other());
  vis().hideApp(info(a.pid));
  EXPECT_FALSE(hidden(a.pid));
  EXPECT_THAT(recordedApps(), ElementsAre(a.pid));
  advance(0.3);
  EXPECT_THAT(lines("didn't hide"),
              ElementsAre("hide: com.example.stubborn didn't hide, parking its 1 windows instead"));
  EXPECT_TRUE(recordedApps().empty());
  EXPECT_THAT(recordedWindows(), ElementsAre(a.windows[1]));
  EXPECT_TRUE(parkedNow(a.windows[1]));
  EXPECT_FALSE(parkedNow(a.windows[0]));

  // A pinned one that does not hide is only logged.
  Launched pinned = app("com.example.pinned", {"P"}, {.hide = plat::sim::HideAnswer::Refuses});
  vis().hideApp(info(pinned.pid));
  advance(0.3);
  EXPECT_EQ(logged("hide: pinned com.example.pinned didn't hide"), 1u);
  EXPECT_FALSE(parkedNow(pinned.windows[0]));
  EXPECT_TRUE(recordedApps().empty());
}

TEST_F(HidingTest, AnUnhideThatDoesNotTakeIsAskedTenTimesMoreThenGivenUp) {
  startProgram();
  Launched a = app("com.example.sticky", {"S"}, {.hide = plat::sim::HideAnswer::NeverUnhides});
  vis().hideApp(info(a.pid));
  advance(0.3);  // the hide check: it hid
  ASSERT_TRUE(hidden(a.pid));
  world().journal().clear();
  ASSERT_TRUE(vis().noteUnhide(info(a.pid)));
  plat::apps().unhide(a.pid);
  vis().persist();
  EXPECT_THAT(recordedApps(), ElementsAre(a.pid));  // until the unhide is seen to happen
  advance(3.25);
  EXPECT_EQ(effects("apps", "unhide", ""), 11u);
  EXPECT_EQ(logged("giving up"), 0u);
  advance(0.1);
  EXPECT_THAT(lines("giving up"),
              ElementsAre("unhide: com.example.sticky still hidden after 11 tries, giving up"));
  EXPECT_EQ(effects("apps", "unhide", ""), 11u);
  EXPECT_FALSE(vis().isOurs(a.pid));
  EXPECT_EQ(record(), std::nullopt);
  advance(1);
  EXPECT_EQ(effects("apps", "unhide", ""), 11u);
}

TEST_F(HidingTest, AnUnhideThatTakesLateIsConfirmedByTheCheck) {
  startProgram();
  Launched a = app("com.example.slow", {"S"},
                   {.hide = plat::sim::HideAnswer::UnhidesLate, .unhideDelay = 0.5});
  vis().hideApp(info(a.pid));
  advance(0.3);
  ASSERT_TRUE(vis().noteUnhide(info(a.pid)));
  plat::apps().unhide(a.pid);
  advance(0.35);
  EXPECT_TRUE(vis().isOurs(a.pid));
  advance(0.3);
  EXPECT_FALSE(hidden(a.pid));
  EXPECT_FALSE(vis().isOurs(a.pid));
  EXPECT_EQ(record(), std::nullopt);
}

}  // namespace
}  // namespace vemble
