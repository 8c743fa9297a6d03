// The switch layout as a user sees it: which windows end on screen and in front, which are
// parked or hidden, and which application has focus, under the write-ahead checks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "visibility/VisibilityFixture.h"

namespace vemble {
namespace {

using ::testing::IsEmpty;

class SwitchLayoutTest : public test::VisibilityTest {
 protected:
  void switchTo(const Uuid& id, bool focus = true) {
    wm().switchToWorkspace(id, focus, std::nullopt);
  }
  bool onScreen(WindowID w) { return desk().isOnScreen(w) && !parkedNow(w); }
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
  EXPECT_EQ(logged(" apps, 1 parked, 0 hidden"), 1u);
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
  // The most recently focused window has the focus again.
  EXPECT_EQ(desk().frontmostPid(), b.pid);
  EXPECT_THAT(recordedWindows(), IsEmpty());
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
  EXPECT_TRUE(vis().slowApps.contains(hung.pid));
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

}  // namespace
}  // namespace vemble
