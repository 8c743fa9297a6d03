// The tour's life around the user: skipping at any step, quitting the program mid-tour, a practice
// window closed, a practice program that quits, and the user deleting the tour's workspace.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "onboarding/TourFixture.h"

namespace vemble::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Step = Onboarding::Step;

class TourLifecycle : public TourTest {
 protected:
  // Starts a full tour at a step and lets the practice programs come up.
  void startAt(Step s) {
    startDesk();
    tour().start(s, false);
    advance(0.6);
  }
  void expectDesktopBack() {
    EXPECT_EQ(activeName(), "Main");
    EXPECT_EQ(names(), "Main W2 W3");
    EXPECT_EQ(where(editor_.windows[0]), "Main");
    EXPECT_EQ(where(mail_.windows[0]), "W2");
    EXPECT_FALSE(hidden(player_.pid));
    for (const Practice* p : Practice::all()) EXPECT_FALSE(p->app()) << p->name;
  }
};

TEST_F(TourLifecycle, SkippingAtEachStepPutsTheDesktopBack) {
  struct Case {
    Step step;
    const char* card;
  };
  const Case cases[] = {
      {Step::welcome, "WelcomeView"},       {Step::keys, "KeysView"},
      {Step::spinOff, "SpinOffView"},       {Step::switchBack, "SwitchBackView"},
      {Step::appPie, "AppPieView"},         {Step::askHere, "AskHereView"},
      {Step::runsItself, "RunsItselfView"},
  };
  startDesk();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.card);
    tour().start(c.step, false);
    advance(0.6);
    EXPECT_EQ(card(), c.card);
    ASSERT_TRUE(press("skip"));
    EXPECT_EQ(tour().step(), std::nullopt);
    EXPECT_FALSE(tour().card().visible());
    advance(1);
    expectDesktopBack();
    EXPECT_EQ(milestones().back(), "tour:closed");
  }
  // The permission and finish cards offer no skip.
  desk().setTrusted(false);
  tour().start(Step::permission, false);
  EXPECT_EQ(card(), "PermissionView");
  EXPECT_FALSE(press("skip"));
  desk().setTrusted(true);
  tour().start(Step::finish, false);
  EXPECT_FALSE(press("skip"));
  ASSERT_TRUE(press("done"));
  EXPECT_NE(milestones().back(), "tour:closed") << "ending at finish is no skip";
  EXPECT_EQ(stored("hasSeenWelcome"), Value(true));
}

TEST_F(TourLifecycle, AUserWindowDraggedIntoTheStageGoesHomeAndANewOneGoesToHome) {
  startAt(Step::keys);
  const WindowID draft = editor_.windows[0];
  wm().moveWindow(draft, *tour().practiceWorkspace(), false, false);
  const WindowID fresh = open(editor_.pid, windowSpec("Notes to self"));
  advance(0.5);
  EXPECT_EQ(where(fresh), "Work");
  ASSERT_TRUE(press("skip"));
  advance(1);
  EXPECT_EQ(where(draft), "Main");
  EXPECT_EQ(where(fresh), "Main") << "opened during the tour: home";
  EXPECT_EQ(names(), "Main W2 W3");
}

TEST_F(TourLifecycle, QuittingMidTourPutsTheStageAwayAtOnceAndReports) {
  startAt(Step::spinOff);
  EXPECT_EQ(names(), "Main W2 W3 Work");
  tour().vembleQuitting();
  // Everything before returning: no time passes.
  EXPECT_EQ(tour().step(), std::nullopt);
  EXPECT_EQ(names(), "Main W2 W3");
  EXPECT_EQ(activeName(), "Main");
  EXPECT_EQ(milestones().back(), "tour:quit");
  EXPECT_EQ(stored("hasSeenWelcome"), std::nullopt) << "the next launch starts the tour again";
  EXPECT_THAT(helpers().terminated(), ::testing::SizeIs(2));

  // Without a tour, quitting still tells running practice programs to quit.
  Practice::notes().launch({});
  advance(0.5);
  ASSERT_TRUE(Practice::notes().app());
  tour().vembleQuitting();
  advance(0.5);
  EXPECT_FALSE(Practice::notes().app());
}

// The quit's milestone waits for its upload with the main loop running: the tour has stopped and
// put its stage away before that, so none of it runs inside the quit.
TEST_F(TourLifecycle, QuittingEndsTheTourBeforeItsMilestoneWaits) {
  world().defaults().seed(std::string(FirstRun::kServerKey), "https://example.com/");
  plat::defaults().remove(FirstRun::kTrackKey);
  plat::defaults().remove("hasSeenWelcome");
  FirstRun::decideAtLaunch();
  startAt(Step::keys);
  std::optional<std::string> namesWhileSending;
  std::optional<Step> stepWhileSending;
  world().http().setHandler(
      [&](const plat::HttpRequest&) -> std::optional<plat::HttpReply> {
        namesWhileSending = names();
        stepWhileSending = tour().step();
        return plat::HttpReply{200, ""};
      },
      1.5);
  clear();
  tour().vembleQuitting();
  ASSERT_TRUE(namesWhileSending);
  EXPECT_EQ(*namesWhileSending, "Main W2 W3") << "the stage was away before the upload";
  EXPECT_EQ(stepWhileSending, std::nullopt);
  // Nothing of the tour ran while the quit waited: no tick of the keys step, no judge.
  EXPECT_EQ(world().log().count("Onboarding", "onboarding"), 0u);
}

TEST_F(TourLifecycle, APracticeWindowClosedComesBackWithAHint) {
  startAt(Step::keys);
  const WindowID before = practiceWindow(Practice::code());
  closePractice(Practice::code());
  advance(0.1);
  EXPECT_EQ(model().hint, "saas-dashboard was closed, so it's back.");
  ASSERT_FALSE(helpers().posts().empty());
  EXPECT_EQ(helpers().posts().back().name, Practice::Channel::restore);
  // The program reopens it somewhere else; the stage puts it back in Work.
  wm().switchToWorkspace(wm().workspaces()[0].id, true, std::nullopt);
  restorePractice(Practice::code(), "saas-dashboard");
  advance(0.6);
  const WindowID after = practiceWindow(Practice::code());
  EXPECT_NE(after, before);
  EXPECT_EQ(where(after), "Work");
}

TEST_F(TourLifecycle, APracticeProgramThatQuitsIsStartedAgainAndTheUserTakenBack) {
  startAt(Step::spinOff);
  const Pid old = Practice::shared().app()->pid;
  // The user quits the Browser and wanders off to W2.
  wm().switchToWorkspace(wm().workspaces()[1].id, true, std::nullopt);
  advance(0.1);
  desk().quit(old);
  helpers().end(old);
  advance(0.1);
  EXPECT_EQ(model().hint, "Vemble Browser quit, so it's back.");
  advance(1);
  ASSERT_TRUE(Practice::shared().app());
  EXPECT_NE(Practice::shared().app()->pid, old);
  EXPECT_EQ(where(practiceWindow(Practice::shared())), "Work");
  EXPECT_EQ(activeName(), "Work") << "taken back to where the step goes on";

  // Notes quitting in a step that does not use it is left alone.
  tour().start(Step::keys, false);
  Practice::notes().launch({});
  advance(0.6);
  const Pid notes = Practice::notes().app()->pid;
  desk().quit(notes);
  helpers().end(notes);
  advance(1);
  EXPECT_FALSE(Practice::notes().app());
}

TEST_F(TourLifecycle, DeletingTheTourWorkspaceBuildsANewStageAndKeepsThePinnedList) {
  startAt(Step::keys);
  ASSERT_TRUE(hidden(player_.pid));
  // The user deletes "Work" from under the tour; its windows fall to Main.
  wm().deleteWorkspace(*tour().practiceWorkspace());
  advance(0.5);
  EXPECT_EQ(names(), "Main W2 W3");
  // The next step builds the stage again.
  ASSERT_TRUE(press("next"));
  advance(0.6);
  EXPECT_EQ(tour().step(), Step::spinOff);
  EXPECT_EQ(names(), "Main W2 W3 Work");
  EXPECT_EQ(activeName(), "Work");
  EXPECT_EQ(where(practiceWindow(Practice::code())), "Work");
  EXPECT_EQ(where(practiceWindow(Practice::shared())), "Work");
  ASSERT_TRUE(press("skip"));
  advance(1);
  EXPECT_FALSE(hidden(player_.pid)) << "hidden by the first stage, shown at the end";
  EXPECT_EQ(names(), "Main W2 W3");
}

TEST_F(TourLifecycle, AWorkspaceTheUserGaveAProgramSurvivesThePutAway) {
  startAt(Step::keys);
  const Workspace extra = wm().createWorkspace("Mine");
  wm().assignApp("com.example.calendar", extra.id);
  ASSERT_TRUE(press("skip"));
  advance(4);
  EXPECT_EQ(names(), "Main W2 W3 Mine");
}

TEST_F(TourLifecycle, APermissionOnlyTourWithThePermissionEndsAtOnceWithoutTourMilestones) {
  startDesk();
  tour().start(Step::permission, true);
  EXPECT_EQ(tour().step(), Step::permission);
  EXPECT_TRUE(model().granted);
  advance(1.21);
  EXPECT_EQ(tour().step(), std::nullopt);
  EXPECT_THAT(milestones(), ElementsAre("trusted"));
  EXPECT_EQ(names(), "Main W2 W3");
}

TEST_F(TourLifecycle, StartedEndedAndStartedAgainTheTourObservesOnce) {
  startDesk();
  tour().start(Step::welcome, false);
  ASSERT_TRUE(press("skip"));
  tour().start(Step::keys, false);
  advance(0.6);
  openWorkspacePie();
  keys("⌘+ ⇪ ⌘-");
  advance(0.1);
  EXPECT_EQ(model().celebrate, 1) << "one success, not two";
}

}  // namespace
}  // namespace vemble::test
