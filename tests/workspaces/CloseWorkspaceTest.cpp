// Closing a workspace's windows and deleting it: the workspace comes on screen at once, its
// windows are asked to close 0.3 s later, and 0.5 s after that the focus history is put back and
// the workspace deleted; what did not close moves to Main.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/Value.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/World.h"
#include "tracking/WindowTracker.h"
#include "visibility/WindowVisibility.h"
#include "workspaces/SessionFixture.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class CloseWorkspaceTest : public test::SessionTest {
 protected:
  void SetUp() override {
    world().defaults().seed("pinnedBundleIDs", Array{Value(std::string("com.example.radio"))});
    mail_ = app("com.example.mail", {win("Inbox"), win("Draft")});
    radio_ = app("com.example.radio", {win("Now playing")});
    plat::sim::WindowSpec stubborn = win("Unsaved");
    stubborn.closeButton = false;
    editor_ = app("com.example.editor", {stubborn});
    startProgram();
    work_ = wm().createWorkspace("Work").id;
    for (WindowID wid : {mail_.windows[0], mail_.windows[1], radio_.windows[0], editor_.windows[0]})
      wm().assignWindow(wid, work_);
    // The user's focus order in Work: the editor, then the radio, then the mail windows. Then the
    // user goes back to Main and to the Finder.
    wm().switchToWorkspace(work_, false, std::nullopt);
    for (WindowID wid :
         {mail_.windows[1], mail_.windows[0], radio_.windows[0], editor_.windows[0]}) {
      world().desktop().clickWindow(wid);
      advance(0.5);
    }
    wm().switchToWorkspace(*wm().mainWorkspaceID(), false, std::nullopt);
    world().desktop().activate(world().desktop().finderPid());
    advance(1);
    ASSERT_EQ(nameOf(wm().activeWorkspaceID()), "Main");
    world().journal().clear();
    world().log().clear();
  }
  bool exists(WindowID wid) { return world().desktop().window(wid) != nullptr; }
  std::vector<WindowID> order(const std::vector<WindowID>& of) {
    std::vector<WindowID> out;
    for (WindowID wid : WindowTracker::shared().windowMRU())
      if (std::find(of.begin(), of.end(), wid) != of.end()) out.push_back(wid);
    return out;
  }

  Launched mail_, radio_, editor_;
  Uuid work_;
};

TEST_F(CloseWorkspaceTest, SwitchesAtOnceClosesAfterAMomentThenRestoresTheFocusOrderAndDeletes) {
  const std::vector<WindowID> before = WindowTracker::shared().windowMRU();
  ASSERT_THAT(order({editor_.windows[0], radio_.windows[0]}),
              ElementsAre(editor_.windows[0], radio_.windows[0]));
  const double t0 = now();
  wm().closeWindowsAndDelete(work_);
  EXPECT_EQ(nameOf(wm().activeWorkspaceID()), "Work");
  EXPECT_EQ(layouts().size(), 1u);

  advance(0.29);
  for (WindowID wid : mail_.windows) EXPECT_TRUE(exists(wid));
  advance(0.02);
  // The mail windows close; the pinned radio is not tried; the editor's window refuses.
  for (WindowID wid : mail_.windows) EXPECT_FALSE(exists(wid));
  EXPECT_TRUE(exists(radio_.windows[0]));
  EXPECT_TRUE(exists(editor_.windows[0]));
  EXPECT_THAT(lines("closing"), ElementsAre("closing 2 of 3 windows, then deleting Work"));
  EXPECT_TRUE(named("Work"));
  // Meanwhile the focus moves around as windows close.
  world().desktop().clickWindow(radio_.windows[0]);
  advance(0.2);

  // The deletion waits half a second for the windows to go.
  advance(0.28);
  EXPECT_TRUE(named("Work"));
  advance(0.02);
  EXPECT_FALSE(named("Work"));
  EXPECT_EQ(home(radio_.windows[0]), "Main");
  EXPECT_EQ(home(editor_.windows[0]), "Main");
  // The focus order is the one from before, without the windows that closed.
  std::vector<WindowID> expected;
  for (WindowID wid : before)
    if (exists(wid)) expected.push_back(wid);
  const std::vector<WindowID>& now = WindowTracker::shared().windowMRU();
  ASSERT_GE(now.size(), expected.size());
  EXPECT_EQ(std::vector<WindowID>(now.begin(), now.begin() + expected.size()), expected);
  const auto closes = world().journal().matching({"ax", "perform", "AXPress"});
  ASSERT_FALSE(closes.empty());
  EXPECT_NEAR(closes.front().time - t0, 0.3, 1e-6);
  EXPECT_TRUE(test::inOrder(world().journal(), {{"log", "Visibility", "applyLayout: "},
                                                {"ax", "perform", "AXPress"},
                                                {"notes", "post", "appRulesChanged"}}));
}

TEST_F(CloseWorkspaceTest, MainIsNeverClosedAndAnAlreadyActiveWorkspaceIsNotSwitchedTo) {
  wm().closeWindowsAndDelete(*wm().mainWorkspaceID());
  advance(1);
  EXPECT_THAT(lines("closing"), IsEmpty());
  EXPECT_EQ(wm().workspaces().size(), 2u);
  for (WindowID wid : mail_.windows) EXPECT_TRUE(exists(wid));

  wm().switchToWorkspace(work_, true, std::nullopt);
  advance(1);
  world().journal().clear();
  wm().closeWindowsAndDelete(work_);
  EXPECT_THAT(layouts(), IsEmpty());
  advance(1);
  EXPECT_THAT(lines("closing"), ElementsAre("closing 2 of 3 windows, then deleting Work"));
  EXPECT_FALSE(named("Work"));
}

TEST_F(CloseWorkspaceTest, AWorkspaceDeletedWithinTheFirstMomentEndsTheSequence) {
  wm().closeWindowsAndDelete(work_);
  advance(0.1);
  wm().deleteWorkspace(work_);
  advance(1);
  EXPECT_THAT(lines("closing"), IsEmpty());
  for (WindowID wid : mail_.windows) EXPECT_TRUE(exists(wid));
  EXPECT_EQ(world().journal().countOf({"ax", "perform", "AXPress"}), 0u);
}

TEST_F(CloseWorkspaceTest, ApplicationsHiddenInTheActiveWorkspaceComeBackBeforeTheCloses) {
  wm().switchToWorkspace(work_, true, std::nullopt);
  advance(1);
  WindowVisibility::shared().markHiddenHere(work_, "com.example.mail");
  world().journal().clear();
  wm().closeWindowsAndDelete(work_);
  EXPECT_FALSE(WindowVisibility::shared().isHiddenHere("com.example.mail", work_));
  EXPECT_FALSE(stored("hiddenHereV1"));
  EXPECT_EQ(layouts().size(), 1u);
  advance(1);
  EXPECT_TRUE(test::inOrder(world().journal(), {{"defaults", "remove", "hiddenHereV1"},
                                                {"log", "Visibility", "applyLayout: "},
                                                {"ax", "perform", "AXPress"}}));
}

class CloseWorkspacePerDisplayTest : public test::SessionTest {};

TEST_F(CloseWorkspacePerDisplayTest, AWorkspaceOnAnyDisplayIsOnScreenOthersComeToThePointers) {
  const std::string left = "D1000000-0000-4000-8000-000000000001";
  const std::string right = "D2000000-0000-4000-8000-000000000002";
  world().defaults().seed("perDisplaySwitching", true);
  world().desktop().setDisplays({{1, {0, 0, 1440, 900}, left}, {2, {1440, 0, 1440, 900}, right}});
  startProgram();
  const Uuid shown = wm().createWorkspace("Shown").id;
  const Uuid hidden = wm().createWorkspace("Hidden").id;
  wm().switchToWorkspace(shown, true, right);
  advance(1);
  ASSERT_EQ(wm().activeWorkspaceID(), shown);
  wm().switchToWorkspace(wm().createWorkspace("Other").id, true, left);
  advance(1);
  ASSERT_NE(wm().activeWorkspaceID(), shown);
  world().journal().clear();

  // Shown on the right display though not active: no switch.
  wm().closeWindowsAndDelete(shown);
  EXPECT_THAT(layouts(), IsEmpty());
  advance(1);
  EXPECT_FALSE(wm().workspace("Shown"));

  // On no display: the display under the pointer switches to it.
  world().desktop().setPointer({1600, 300});
  wm().closeWindowsAndDelete(hidden);
  EXPECT_EQ(wm().currentWorkspace(right), hidden);
  EXPECT_NE(wm().currentWorkspace(left), hidden);
  advance(1);
  EXPECT_FALSE(wm().workspace("Hidden"));
}

}  // namespace
}  // namespace vemble
