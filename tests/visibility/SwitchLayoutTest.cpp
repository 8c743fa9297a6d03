// The switch layout as a user sees it: which windows end on screen and in front, which are
// parked or hidden, and which application has focus, under the write-ahead checks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "store/SettingsManager.h"
#include "support/KeyScript.h"
#include "tracking/WindowTracker.h"
#include "visibility/VisibilityFixture.h"
#include "visibility/VisibilityLog.h"

namespace vemble {
namespace {

using ::testing::IsEmpty;

class SwitchLayoutTest : public test::VisibilityTest {
 protected:
  void switchTo(const Uuid& id, bool focus = true) {
    wm().switchToWorkspace(id, focus, std::nullopt);
  }
  bool onScreen(WindowID w) { return desk().isOnScreen(w) && !parkedNow(w); }
  // These windows in the desktop's stacking order, front to back.
  std::vector<WindowID> stacking(const std::vector<WindowID>& among) {
    std::vector<WindowID> out;
    for (WindowID w : desk().zOrder())
      if (std::find(among.begin(), among.end(), w) != among.end()) out.push_back(w);
    return out;
  }
  // The key window of the frontmost application; 0 when none.
  WindowID focused() {
    auto front = desk().frontmostPid();
    return front && desk().app(*front) ? desk().app(*front)->key : 0;
  }
};

TEST_F(SwitchLayoutTest, WindowsOnlyInTheTargetShowAndTakeFocus) {
  startProgram();
  Launched mail = app("com.example.mail", {"Inbox"});
  Launched notes = app("com.example.notes", {"Ideas"});
  wm().assignWindow(notes.windows[0], other());
  advance(0.1);
  switchTo(other());
  advance(1);
  EXPECT_TRUE(parkedNow(mail.windows[0]));
  EXPECT_TRUE(onScreen(notes.windows[0]));
  EXPECT_EQ(desk().frontmostPid(), notes.pid);
  EXPECT_EQ(focused(), notes.windows[0]);
  EXPECT_EQ(logged(" apps, 1 parked, 0 hidden"), 1u);
}

// A window manager acts after the move that asked it returns: one that is late can put a window
// the switch just showed back where the switch away had parked it.
TEST_F(SwitchLayoutTest, AWindowPutBackAtTheParkCornerJustAfterASwitchIsShownAgain) {
  startProgram();
  Launched a = app("com.example.a", {"A1"});
  const Rect home = frame(a.windows[0]);
  switchTo(other());
  advance(1);
  ASSERT_TRUE(parkedNow(a.windows[0]));
  const Point parkedAt = frame(a.windows[0]).origin();
  switchTo(mainID());
  advance(0.2);
  ASSERT_EQ(frame(a.windows[0]), home);
  ASSERT_FALSE(vis().isParked(a.windows[0]));

  desk().moveWindow(a.windows[0], parkedAt);
  advance(0.05);
  EXPECT_EQ(frame(a.windows[0]), home);
  EXPECT_TRUE(onScreen(a.windows[0]));
  ASSERT_EQ(logged("went back to the park corner"), 1u);
  EXPECT_EQ(lines("went back to the park corner").at(0),
            "switch: window " + std::to_string(a.windows[0]) +
                " (com.example.a) went back to the park corner, showing it again at " +
                visibility::rectText(home));
  EXPECT_FALSE(vis().isParked(a.windows[0]));

  // Moved anywhere else, or long after the switch, it is where its user or application put it.
  desk().moveWindow(a.windows[0], {300, 200});
  advance(0.05);
  EXPECT_EQ(frame(a.windows[0]).origin(), (Point{300, 200}));
  advance(3);
  desk().moveWindow(a.windows[0], parkedAt);
  advance(0.05);
  EXPECT_EQ(frame(a.windows[0]).origin(), parkedAt);
  EXPECT_EQ(logged("went back to the park corner"), 1u);
}

// The watch of a window brought back starts again with each switch that brings it back, after an
// earlier watch ran out and was forgotten.
TEST_F(SwitchLayoutTest, AWindowBroughtBackByALaterSwitchIsWatchedAgain) {
  startProgram();
  Launched a = app("com.example.a", {"A1"});
  for (int round = 0; round < 2; ++round) {
    const Rect home = frame(a.windows[0]);
    switchTo(other());
    advance(1);
    ASSERT_TRUE(parkedNow(a.windows[0]));
    const Point parkedAt = frame(a.windows[0]).origin();
    switchTo(mainID());
    advance(0.2);
    ASSERT_EQ(frame(a.windows[0]), home);
    desk().moveWindow(a.windows[0], parkedAt);
    advance(0.05);
    EXPECT_EQ(frame(a.windows[0]), home) << round;
    // Long after, its user moves it: the watch has run out.
    advance(3);
    const Point moved{300.0 + round * 50, 200};
    desk().moveWindow(a.windows[0], moved);
    advance(0.05);
    EXPECT_EQ(frame(a.windows[0]).origin(), moved) << round;
  }
  EXPECT_EQ(logged("went back to the park corner"), 2u);
}

// Something that keeps parking a shown window wins after five tries within two seconds.
TEST_F(SwitchLayoutTest, AShownWindowParkedAgainAndAgainIsLeftAfterFiveTries) {
  startProgram();
  Launched a = app("com.example.a", {"A1"});
  switchTo(other());
  advance(1);
  const Point parkedAt = frame(a.windows[0]).origin();
  switchTo(mainID());
  advance(0.2);
  for (int i = 0; i < 6; ++i) {
    desk().moveWindow(a.windows[0], parkedAt);
    advance(0.05);
  }
  EXPECT_EQ(logged("went back to the park corner"), 5u);
  EXPECT_EQ(frame(a.windows[0]).origin(), parkedAt);
}

TEST_F(SwitchLayoutTest, WindowsInBothWorkspacesComeBackInFocusOrder) {
  startProgram();
  Launched a = app("com.example.a", {"A1", "A2"});
  Launched b = app("com.example.b", {"B1"});
  desk().clickWindow(a.windows[1]);
  advance(0.1);
  desk().clickWindow(b.windows[0]);
  advance(0.1);
  switchTo(other());
  advance(1);
  EXPECT_TRUE(parkedNow(a.windows[0]));
  EXPECT_TRUE(parkedNow(b.windows[0]));
  switchTo(mainID());
  advance(1);
  EXPECT_TRUE(onScreen(a.windows[0]));
  EXPECT_TRUE(onScreen(a.windows[1]));
  EXPECT_TRUE(onScreen(b.windows[0]));
  // The most recently focused window has the focus again, and the windows come back in the order
  // they were stacked.
  EXPECT_EQ(desk().frontmostPid(), b.pid);
  EXPECT_EQ(focused(), b.windows[0]);
  EXPECT_THAT(stacking({a.windows[0], a.windows[1], b.windows[0]}),
              ::testing::ElementsAre(b.windows[0], a.windows[1], a.windows[0]));
  EXPECT_THAT(recordedWindows(), IsEmpty());
}

TEST_F(SwitchLayoutTest, TheFocusGoesBackByTheFocusHistoryNotByTheStacking) {
  startProgram();
  Launched a = app("com.example.a", {"A1"});
  Launched b = app("com.example.b", {"B1"});
  desk().clickWindow(a.windows[0]);
  advance(0.1);
  desk().clickWindow(b.windows[0]);
  advance(0.1);
  switchTo(other());
  advance(1);
  // B1 stays on top, while the focus history names A1 as the most recent.
  WindowTracker::shared().adoptFocusOrder({a.windows[0], b.windows[0]});
  switchTo(mainID());
  advance(1);
  EXPECT_EQ(desk().frontmostPid(), a.pid);
  EXPECT_EQ(focused(), a.windows[0]);
}

TEST_F(SwitchLayoutTest, AnEmptyWorkspaceGivesFocusToTheDesktop) {
  startProgram();
  Launched a = app("com.example.a", {"A"});
  desk().clickWindow(a.windows[0]);
  advance(0.1);
  switchTo(other());
  advance(1);
  EXPECT_NE(desk().frontmostPid(), a.pid);
  EXPECT_EQ(logged("empty workspace: the desktop has focus"), 1u);
}

// Without a desktop to take it, the keyboard goes to the program's own invisible window, never
// stays with a window parked away, and the window goes once another application is active.
TEST_F(SwitchLayoutTest, WithoutADesktopAnEmptyWorkspaceGivesTheKeyboardToTheFocusSink) {
  startProgram();
  desk().quit(desk().finderPid());
  advance(0.5);
  Launched a = app("com.example.a", {"A"});
  Launched b = app("com.example.b", {"B"});
  wm().assignWindow(b.windows[0], other());
  desk().clickWindow(a.windows[0]);
  advance(0.1);
  switchTo(other());
  advance(1);
  const Uuid empty = wm().createWorkspace("Empty").id;
  switchTo(empty);
  advance(1);
  ASSERT_TRUE(parkedNow(a.windows[0]));
  ASSERT_EQ(desk().frontmostPid(), desk().selfPid());
  const WindowID sink = desk().focusSink();
  ASSERT_NE(sink, 0u);
  EXPECT_EQ(focused(), sink);
  EXPECT_EQ(frame(sink), (Rect{0, 0, 1, 1}));
  EXPECT_EQ(desk().window(sink)->alpha, 0);
  // What is typed now reaches the program itself, no application with a window parked away.
  world().journal().clear();
  test::KeyScript(desk().input(), [this](double s) { advance(s); }).run("E C H O");
  const auto typed = world().journal().matching({"input", "pass", ""});
  EXPECT_EQ(typed.size(), 8u);
  for (const auto& e : typed)
    EXPECT_THAT(e.args, ::testing::EndsWith(" to=" + std::to_string(desk().selfPid())));

  switchTo(mainID());
  advance(1);
  EXPECT_EQ(desk().frontmostPid(), a.pid);
  EXPECT_EQ(desk().focusSink(), 0u);
  EXPECT_FALSE(desk().window(sink));
}

TEST_F(SwitchLayoutTest, APinnedAppIsNeitherParkedNorHidden) {
  world().defaults().seed("pinnedBundleIDs", Array{"com.example.pinned"});
  startProgram();
  Launched pinned = app("com.example.pinned", {"P"});
  Launched a = app("com.example.a", {"A"});
  switchTo(other());
  advance(1);
  EXPECT_TRUE(onScreen(pinned.windows[0]));
  EXPECT_FALSE(hidden(pinned.pid));
  EXPECT_TRUE(parkedNow(a.windows[0]));
  // Nothing of Other to focus: the pinned application is not given the focus either.
  EXPECT_NE(desk().frontmostPid(), a.pid);
  EXPECT_NE(focused(), a.windows[0]);
}

TEST_F(SwitchLayoutTest, PinningOrUnpinningBetweenSwitchesCountsForTheNextOne) {
  startProgram();
  Launched a = app("com.example.a", {"A"});
  switchTo(other());
  advance(1);
  ASSERT_TRUE(parkedNow(a.windows[0]));
  switchTo(mainID());
  advance(1);
  ASSERT_TRUE(onScreen(a.windows[0]));

  SettingsManager::shared().writePinned({"com.example.a"});  // the user pins it in Main
  switchTo(other());
  advance(1);
  EXPECT_TRUE(onScreen(a.windows[0]));
  EXPECT_FALSE(hidden(a.pid));

  switchTo(mainID());
  advance(1);
  SettingsManager::shared().writePinned({});  // and unpins it again
  switchTo(other());
  advance(1);
  EXPECT_TRUE(parkedNow(a.windows[0]));
}

TEST_F(SwitchLayoutTest, AMenuBarAppThatTurnedRegularIsPinnedInTheSwitchThatNotices) {
  world().defaults().seed("menuBarAppsV1", Array{"com.example.bar"});
  startProgram();
  plat::sim::AppSpec spec = appSpec("com.example.bar");
  spec.policy = plat::Policy::Accessory;
  Launched bar = launchWith(spec, {windowSpec("Bar", {40, 60, 500, 400})});
  advance(1);
  desk().setPolicy(bar.pid, plat::Policy::Regular);  // it shows a Dock icon now
  switchTo(other());
  advance(1);
  EXPECT_TRUE(SettingsManager::shared().isPinned("com.example.bar"));
  EXPECT_TRUE(onScreen(bar.windows[0]));
  EXPECT_FALSE(hidden(bar.pid));
}

TEST_F(SwitchLayoutTest, AnAppTheUserHidHereIsHiddenAgainOnReturn) {
  startProgram();
  Launched a = app("com.example.a", {"A"});
  Launched b = app("com.example.b", {"B"});
  wm().assignWindow(b.windows[0], other());
  desk().hide(a.pid);  // the user hides it in Main
  advance(0.5);
  world().writeAheadChecks().hides = false;  // the user's hide is owed no record
  switchTo(other());
  advance(1);
  EXPECT_FALSE(hidden(a.pid));  // taken over and unhidden: its window is parked instead
  EXPECT_TRUE(parkedNow(a.windows[0]));
  switchTo(mainID());
  advance(1);
  EXPECT_TRUE(hidden(a.pid));
  EXPECT_FALSE(vis().isOurs(a.pid));
  EXPECT_NE(desk().frontmostPid(), a.pid);
}

TEST_F(SwitchLayoutTest, AHungAppIsNotWaitedForTwice) {
  startProgram();
  Launched hung = app("com.example.hung", {"H"});
  Launched fine = app("com.example.fine", {"F"});
  desk().profile(hung.pid).hung = true;
  switchTo(other());
  EXPECT_EQ(logged("switch: not waiting on com.example.hung"), 1u);
  EXPECT_TRUE(vis().isSlowToAnswer(hung.pid));
  const double t0 = now();
  switchTo(mainID());
  EXPECT_LE(since(t0), 0.5 + 0.5 + 0.01);  // no list wait for it
  EXPECT_EQ(logged("switch: not waiting on com.example.hung"), 1u);
  EXPECT_TRUE(onScreen(fine.windows[0]));
}

TEST_F(SwitchLayoutTest, AnAppThatAnswersLateIsLaidOutWhenItAnswers) {
  startProgram();
  Launched slow = app("com.example.slow", {"S"});
  desk().profile(slow.pid).axLatency = 0.05;  // each call: a list misses 0.08 s
  switchTo(other());
  advance(3);
  EXPECT_TRUE(parkedNow(slow.windows[0]));
  EXPECT_THAT(recordedWindows(), ::testing::ElementsAre(slow.windows[0]));
  switchTo(mainID());
  advance(3);
  EXPECT_TRUE(onScreen(slow.windows[0]));
  EXPECT_GE(logged("caught up"), 1u);
}

TEST_F(SwitchLayoutTest, AWholeAppIsHiddenWhereItIsNotAndShownWhereItIs) {
  startProgram();
  plat::sim::AppProfile blind;
  blind.axBlind = true;  // Accessibility lists none of its windows: managed as a whole
  Launched whole = app("com.example.whole", {"W"}, blind);
  Launched b = app("com.example.b", {"B"});
  advance(1.1);
  wm().assignApp("com.example.whole", mainID());
  wm().assignWindow(b.windows[0], other());
  advance(0.5);
  switchTo(other());
  advance(1);
  EXPECT_TRUE(hidden(whole.pid));
  EXPECT_TRUE(vis().isOurs(whole.pid));
  EXPECT_THAT(recordedApps(), ::testing::ElementsAre(whole.pid));
  EXPECT_FALSE(parkedNow(whole.windows[0])) << "its windows are not moved";
  EXPECT_EQ(focused(), b.windows[0]);
  switchTo(mainID());
  advance(1);
  EXPECT_FALSE(hidden(whole.pid));
  EXPECT_TRUE(desk().isOnScreen(whole.windows[0]));
  EXPECT_THAT(recordedApps(), IsEmpty());
  EXPECT_TRUE(parkedNow(b.windows[0]));
}

TEST_F(SwitchLayoutTest, AnAppThatRefusesToHideHasItsWindowsParkedInstead) {
  startProgram();
  plat::sim::AppProfile profile;
  profile.axBlind = true;  // Accessibility lists nothing at first: it is managed as a whole
  profile.hide = plat::sim::HideAnswer::Refuses;
  Launched stubborn = app("com.example.stubborn", {"S"}, profile);
  Launched b = app("com.example.b", {"B"});
  advance(1.1);
  wm().assignApp("com.example.stubborn", mainID());
  wm().assignWindow(b.windows[0], other());
  advance(0.5);
  world().journal().clear();
  switchTo(other());
  EXPECT_THAT(recordedApps(), ::testing::ElementsAre(stubborn.pid)) << "on record before the ask";
  // It ignores the request; by the check its window has become visible to Accessibility and is
  // known to belong with its application in Main.
  desk().profile(stubborn.pid).axBlind = false;
  wm().assignWindow(stubborn.windows[0], mainID());
  advance(1);
  EXPECT_FALSE(hidden(stubborn.pid));
  EXPECT_TRUE(parkedNow(stubborn.windows[0]));
  EXPECT_THAT(recordedApps(), IsEmpty());
  EXPECT_THAT(recordedWindows(), ::testing::Contains(stubborn.windows[0]));
  EXPECT_THAT(lines("hide: com.example.stubborn didn't hide, parking its"),
              ::testing::ElementsAre(
                  "hide: com.example.stubborn didn't hide, parking its 1 windows instead"));
  EXPECT_TRUE(onScreen(b.windows[0]));
  EXPECT_EQ(focused(), b.windows[0]);
}

// Two displays side by side; the left one is the main display.
const plat::sim::DisplaySpec kLeftDisplay{
    1, {0, 0, 1440, 900}, "D1000000-0000-4000-8000-000000000001"};
const plat::sim::DisplaySpec kRightDisplay{
    2, {1440, 0, 1440, 900}, "D2000000-0000-4000-8000-000000000002"};

// Main shows a window on each display; Other has one on the right display. Without per-display
// switching the whole desktop changes; with it only the display switched does.
TEST_F(SwitchLayoutTest, SeveralDisplaysAllSwitchTogether) {
  desk().setDisplays({kLeftDisplay, kRightDisplay});
  startProgram();
  Launched left = launchWith(appSpec("com.example.left"), {windowSpec("L", {100, 100, 600, 400})});
  Launched right =
      launchWith(appSpec("com.example.right"), {windowSpec("R", {1600, 100, 600, 400})});
  Launched there =
      launchWith(appSpec("com.example.there"), {windowSpec("T", {1700, 200, 600, 400})});
  wm().assignWindow(there.windows[0], other());
  advance(1);
  ASSERT_TRUE(onScreen(left.windows[0]));
  ASSERT_TRUE(onScreen(right.windows[0]));
  switchTo(other());
  advance(1);
  EXPECT_TRUE(onScreen(there.windows[0]));
  EXPECT_TRUE(parkedNow(right.windows[0]));
  EXPECT_TRUE(parkedNow(left.windows[0]));
  EXPECT_EQ(focused(), there.windows[0]);
  switchTo(mainID());
  advance(1);
  EXPECT_TRUE(onScreen(left.windows[0]));
  EXPECT_TRUE(onScreen(right.windows[0]));
  EXPECT_TRUE(parkedNow(there.windows[0]));
}

TEST_F(SwitchLayoutTest, SeveralDisplaysSwitchOneAtATimePerDisplay) {
  world().defaults().seed("perDisplaySwitching", true);
  desk().setDisplays({kLeftDisplay, kRightDisplay});
  startProgram();
  wm().syncDisplays();
  advance(0.5);
  Launched left = launchWith(appSpec("com.example.left"), {windowSpec("L", {100, 100, 600, 400})});
  Launched right =
      launchWith(appSpec("com.example.right"), {windowSpec("R", {1600, 100, 600, 400})});
  Launched there =
      launchWith(appSpec("com.example.there"), {windowSpec("T", {1700, 200, 600, 400})});
  wm().assignWindow(there.windows[0], other());
  advance(1);
  ASSERT_TRUE(onScreen(left.windows[0]));
  ASSERT_TRUE(onScreen(right.windows[0]));
  wm().switchToWorkspace(other(), true, *kRightDisplay.uuid);
  advance(1);
  EXPECT_EQ(wm().currentWorkspace(*kRightDisplay.uuid), std::optional<Uuid>(other()));
  EXPECT_EQ(wm().currentWorkspace(*kLeftDisplay.uuid), std::optional<Uuid>(mainID()));
  EXPECT_TRUE(onScreen(there.windows[0]));
  EXPECT_TRUE(parkedNow(right.windows[0]));
  // The left display keeps showing Main.
  EXPECT_TRUE(onScreen(left.windows[0]));
  EXPECT_EQ(focused(), there.windows[0]);
}

}  // namespace
}  // namespace vemble
