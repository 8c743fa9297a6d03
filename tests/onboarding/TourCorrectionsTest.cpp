// The corrections the user sees for wrong moves made with the real pies, and what the tour puts
// back after them. (Every row of the judges' tables and its sentence: tests/core/TourCoreTes)
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "onboarding/TourFixture.h"

namespace vemble::test {
namespace {

using Step = Onboarding::Step;
const std::string nb = "\u00A0";

class TourCorrections : public TourTest {
 protected:
  void SetUp() override {
    TourTest::SetUp();
    startDesk();
  }
  void at(Step s) {
    tour().start(s, false);
    advance(0.6);
    ASSERT_EQ(tour().step(), s);
  }
  // The tap that opens the workspace pie, held and let go over no item.
  void holdAndLetGo() { keys("⌘+ ⇪ wait:0.5 ⌘-"); }
  std::string id(const std::string& name) {
    for (const Workspace& w : wm().workspaces())
      if (w.name == name) return w.id.string();
    ADD_FAILURE() << name;
    return "";
  }
};

TEST_F(TourCorrections, EachWrongMoveShowsItsSentenceAndPutsTheStageBack) {
  struct Case {
    const char* name;
    Step step;
    std::function<void()> move;
    std::string text;
    const char* activeAfter;  // once the stage is put back
    const char* namesAfter;
  };
  const Case cases[] = {
      {"keys: held and let go", Step::keys, [this] { holdAndLetGo(); },
       "You held the keys, so the pie closed when you let go. Tap them: press and let go right "
       "away.",
       "Work", "Main W2 W3 Work"},
      {"keys: picked another workspace", Step::keys,
       [this] {
         openWorkspacePie();
         clickSlot(id("W2"));
       },
       "That picked something. Close it with the same keys, no click.", "Work", "Main W2 W3 Work"},
      {"spinOff: a plain +", Step::spinOff,
       [this] {
         openWorkspacePie();
         clickSlot("+");
       },
       "That made an empty workspace. Hold Shift while you click the + button.", "Work",
       "Main W2 W3 Work"},
      {"spinOff: held and let go", Step::spinOff, [this] { holdAndLetGo(); },
       "The pie closed when you let go. Tap the keys instead, and it stays open for your click.",
       "Work", "Main W2 W3 Work"},
      {"spinOff: switched away", Step::spinOff,
       [this] {
         openWorkspacePie();
         clickSlot(id("W3"));
       },
       "That switched to W3. Shift-click the + button instead.", "Work", "Main W2 W3 Work"},
      {"spinOff: the focused Code went", Step::spinOff,
       [this] {
         desk().clickWindow(practiceWindow(Practice::code()));
         advance(0.5);
         openWorkspacePie();
         clickSlot("+", "⇧");
       },
       "That moved saas-dashboard, because it was focused. Click Shopping first, then try again.",
       "Work", "Main W2 W3 Work"},
      {"switchBack: +", Step::switchBack,
       [this] {
         openWorkspacePie();
         clickSlot("+");
       },
       "That made a new workspace. Press Super+4 instead.", "Shopping", "Main W2 W3 Work Shopping"},
      {"askHere: + with Shift", Step::askHere,
       [this] {
         openWorkspacePie();
         clickSlot("+", "⇧");
       },
       "That moved a window too. Click the + button without Shift.", "Work", "Main W2 W3 Work"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    at(c.step);
    world().log().clear();
    c.move();
    advance(0.1);
    // Shown (a program focused after the put-back may have its own line by now).
    EXPECT_EQ(world().log().count("Onboarding", "onboarding correction: " + c.text), 1u);
    EXPECT_FALSE(model().done);
    advance(0.5);
    EXPECT_EQ(activeName(), c.activeAfter);

    EXPECT_EQ(names(), c.namesAfter);
    EXPECT_EQ(where(practiceWindow(Practice::code())), "Work");
    ASSERT_TRUE(press("skip"));
    advance(1);
  }
}

TEST_F(TourCorrections, TheWrongPieSaysWhichItIsAndHowToOpenTheRightOne) {
  at(Step::spinOff);
  keys("⌃+ ⌥+ A ⌥- ⌃-");
  EXPECT_EQ(correction(), "That's the app pie (Super" + nb +
                              "Tab). Let go of Super, then press Alt" + nb + "Caps" + nb + "Lock.");
  EXPECT_FALSE(model().stepPieOpen);
  EXPECT_TRUE(callouts().empty());
  menu().cancel();
  advance(0.1);
  // The right pie clears it and draws its arrow.
  openWorkspacePie();
  EXPECT_EQ(correction(), "");
  EXPECT_THAT(callouts(), ::testing::ElementsAre("Shift-click +"));
  menu().cancel();
  advance(0.1);
  EXPECT_THAT(callouts(), ::testing::ElementsAre("Move this one")) << "back after the pie";

  SettingsManager::shared().setCmdTabAppPie(false);
  keys("⌃+ ⌥+ A ⌥- ⌃-");
  EXPECT_EQ(correction(), "That's the app pie (Ctrl" + nb + "Super" + nb +
                              "A). Close it, then press Alt" + nb + "Caps" + nb + "Lock.");
}

TEST_F(TourCorrections, BeingElsewhereOffersGoBack) {
  at(Step::keys);
  wm().switchToWorkspace(wm().workspaces()[1].id, true, std::nullopt);
  advance(0.1);
  EXPECT_EQ(correction(), "You're in W2. The tour goes on in Work.");
  EXPECT_EQ(model().goBackLabel, "Go back");
  ASSERT_TRUE(model().goBackAction);
  model().goBackAction();
  advance(0.1);
  EXPECT_EQ(activeName(), "Work");
  EXPECT_EQ(correction(), "");
  EXPECT_FALSE(model().goBackLabel);
}

TEST_F(TourCorrections, AppPieAsksForAnotherPracticeProgram) {
  at(Step::appPie);
  const std::string target = model().appTarget;
  keys("⌃+ ⌥+ A ⌥- ⌃-");
  ASSERT_TRUE(model().stepPieOpen);
  // The Browser is no answer: the step wants the program it names.
  clickSlot(Practice::shared().bundleID);
  advance(0.2);
  EXPECT_EQ(correction(), "That's practice. Pick " + target + ".");
  EXPECT_FALSE(model().done);
  EXPECT_EQ(activeName(), "Work") << "an app pick is not put back";
}

// Clicking the program the step names brings it forward too: the card says so, once the click is
// recent enough to be the reason.
TEST_F(TourCorrections, ClickingTheNamedProgramIsPraisedOnlyRightAfterAClick) {
  at(Step::appPie);
  auto pidOf = [](const std::string& name) {
    for (Practice* p : Practice::all())
      if (p->name == name && p->app()) return p->app()->pid;
    return Pid{0};
  };
  const Pid first = pidOf(model().appTarget);
  ASSERT_NE(first, 0);
  desk().input().click({700, 400});
  advance(1.2);
  desk().activate(first);
  advance(0.1);
  EXPECT_FALSE(model().hint) << "a click 1.2 s before is not why the program came forward";

  const Pid second = pidOf(model().appTarget);
  ASSERT_NE(second, 0);
  ASSERT_NE(second, first);
  desk().input().click({700, 400});
  advance(0.3);
  desk().activate(second);
  advance(0.1);
  EXPECT_EQ(model().hint, "Clicking works too. Now switch back with the pie.");
}

TEST_F(TourCorrections, AFocusedCodeWindowIsNamedBeforeTheMove) {
  at(Step::spinOff);
  desk().clickWindow(practiceWindow(Practice::code()));
  advance(0.5);
  EXPECT_EQ(correction(),
            "saas-dashboard is focused now, so it would go instead. Click Shopping "
            "first.");
  desk().clickWindow(practiceWindow(Practice::shared()));
  advance(0.5);
  EXPECT_EQ(correction(), "");
}

}  // namespace
}  // namespace vemble::test

namespace vemble::test {
namespace {

// The fresh workspace must start empty of every practice window, not only of the ones the
// programs reported: a second window of theirs that shows there refuses it and puts the stage back.
TEST_F(TourCorrections, AFreshWorkspaceWithAPracticeWindowShowingIsRefused) {
  at(Step::askHere);
  openWorkspacePie();
  clickSlot("+");
  advance(0.1);
  const std::string fresh = activeName();
  // Before the check, the Code program opens a second window of its own, which joins the fresh
  // workspace and shows there.
  const Pid code = Practice::code().app()->pid;
  const WindowID second = open(code, windowSpec("saas-dashboard", {300, 200, 600, 400}));
  advance(0.1);
  ASSERT_EQ(where(second), fresh);
  advance(0.6);
  EXPECT_EQ(correction(),
            "The practice windows stayed up, so that isn't a fresh workspace yet. Click the + "
            "button again.");
  EXPECT_EQ(model().askPhase, 0);
  EXPECT_EQ(tour().askWorkspace(), std::nullopt);
  EXPECT_EQ(world().log().count("Onboarding", "new workspace made but practice windows still show"),
            1u);
  // Put back: the user is in the practice workspace, the fresh one gone with its window moved.
  EXPECT_EQ(activeName(), "Work");
  EXPECT_EQ(names().find(fresh), std::string::npos) << names();
  EXPECT_EQ(where(second), "Work");
}

}  // namespace
}  // namespace vemble::test
