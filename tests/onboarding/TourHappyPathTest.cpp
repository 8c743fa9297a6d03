// The whole tour on the simulated desktop with the real pies and the practice programs' windows:
// each move of the user's, and what the tour shows and does after it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "onboarding/TourFixture.h"

namespace vemble::test {
namespace {

using ::testing::ElementsAre;
using Step = Onboarding::Step;

TEST_F(TourTest, TheWholeTourFromWelcomeToFinish) {
  desk().setTrusted(false);
  startDesk();
  const WindowID draft = editor_.windows[0], inbox = mail_.windows[0];

  // Welcome.
  tour().start(Step::welcome, false);
  EXPECT_EQ(tour().step(), Step::welcome);
  EXPECT_EQ(card(), "WelcomeView");
  EXPECT_EQ(tour().card().placement(), CoachCard::Placement::center);
  EXPECT_EQ(model().progress, std::make_pair(0, 8));
  EXPECT_EQ(names(), "Main W2 W3") << "no stage yet";

  // Permission: the card waits until the permission arrives, then celebrates.
  ASSERT_TRUE(press("next"));
  EXPECT_EQ(tour().step(), Step::permission);
  EXPECT_EQ(card(), "PermissionView");
  advance(1);
  EXPECT_FALSE(model().granted);
  desk().setTrusted(true);
  advance(0.06);
  EXPECT_TRUE(model().granted);
  advance(1.2);
  EXPECT_FALSE(model().granted);

  // Keys: the stage is built: "Work" with the Code and Browser windows, the user's windows kept,
  // the pinned player hidden.
  EXPECT_EQ(tour().step(), Step::keys);
  EXPECT_EQ(card(), "KeysView");
  advance(0.6);
  EXPECT_EQ(names(), "Main W2 W3 Work");
  EXPECT_EQ(activeName(), "Work");
  const WindowID code = practiceWindow(Practice::code());
  const WindowID shop = practiceWindow(Practice::shared());
  ASSERT_NE(code, 0u);
  ASSERT_NE(shop, 0u);
  EXPECT_EQ(where(code), "Work");
  EXPECT_EQ(where(shop), "Work");
  EXPECT_EQ(where(draft), "Main");
  EXPECT_EQ(where(inbox), "W2");
  EXPECT_TRUE(hidden(player_.pid));
  EXPECT_EQ(model().practiceName, "Work");
  EXPECT_EQ(model().practiceNumber, 4);
  EXPECT_EQ(model().homeName, "Main");
  EXPECT_EQ(model().here, (tour::TourChip{"Work", 4, wm().workspaces()[3].colorIndex}));
  EXPECT_EQ(model().progress, std::make_pair(2, 8));

  // Tapping the pie's keys opens it with its labels; tapping again closes it: done.
  openWorkspacePie();
  EXPECT_TRUE(model().pieOpen);
  EXPECT_TRUE(model().stepPieOpen);
  EXPECT_THAT(callouts(), ElementsAre("Your windows wait here", "You're here: Super+4"));
  keys("⌘+ ⇪ ⌘-");
  advance(0.1);
  EXPECT_FALSE(model().pieOpen);
  EXPECT_TRUE(model().done);
  EXPECT_EQ(model().celebrate, 1);
  EXPECT_EQ(correction(), "");

  // Spin-off: Shopping is in front with an arrow at it; Shift-click "+" sends it to a new
  // workspace and follows it.
  ASSERT_TRUE(press("next"));
  advance(0.1);
  EXPECT_EQ(tour().step(), Step::spinOff);
  EXPECT_EQ(card(), "SpinOffView");
  EXPECT_THAT(callouts(), ElementsAre("Move this one"));
  openWorkspacePie();
  EXPECT_THAT(callouts(), ElementsAre("Shift-click +"));
  clickSlot("+", "⇧");
  advance(0.5);
  EXPECT_TRUE(model().done) << correction();
  EXPECT_EQ(model().celebrate, 2);
  EXPECT_EQ(names(), "Main W2 W3 Work Shopping");
  EXPECT_EQ(activeName(), "Shopping");
  EXPECT_EQ(where(shop), "Shopping");
  EXPECT_EQ(where(code), "Work");
  EXPECT_EQ(tour().projectBWorkspace(), wm().activeWorkspaceID());
  EXPECT_EQ(model().projectBNumber, 5);

  // Switch back: the card says how; clicking Work in the pie is the move.
  ASSERT_TRUE(press("next"));
  EXPECT_EQ(tour().step(), Step::switchBack);
  openWorkspacePie();
  EXPECT_THAT(callouts(), ElementsAre("Click Work"));
  clickSlot(tour().practiceWorkspace()->string());
  advance(0.5);
  EXPECT_EQ(activeName(), "Work");
  EXPECT_TRUE(model().done) << correction();
  EXPECT_EQ(model().celebrate, 3);

  // App pie: Notes starts; the step asks for a practice program other than the one in front.
  ASSERT_TRUE(press("next"));
  EXPECT_EQ(tour().step(), Step::appPie);
  advance(0.6);
  const WindowID notes = practiceWindow(Practice::notes());
  ASSERT_NE(notes, 0u);
  EXPECT_EQ(where(notes), "Work");
  const std::string target = model().appTarget;
  const std::string targetID =
      target == "Vemble Code" ? Practice::code().bundleID : Practice::notes().bundleID;
  keys("⌃+ ⌥+ A ⌥- ⌃-");
  EXPECT_TRUE(model().stepPieOpen);
  EXPECT_THAT(callouts(), ElementsAre("Point here, let go of Super"));
  clickSlot(targetID);
  advance(0.5);
  EXPECT_TRUE(model().done) << correction();
  EXPECT_EQ(model().celebrate, 4);

  // Ask here: "+" makes a fresh workspace; once it is found empty, the program opened there
  // finishes the step.
  ASSERT_TRUE(press("next"));
  EXPECT_EQ(tour().step(), Step::askHere);
  openWorkspacePie();
  EXPECT_THAT(callouts(), ElementsAre("Click +"));
  clickSlot("+");
  advance(0.7);
  EXPECT_EQ(model().askPhase, 1) << correction();
  EXPECT_EQ(tour().askWorkspace(), wm().activeWorkspaceID());
  const std::string fresh = activeName();
  EXPECT_EQ(names(), "Main W2 W3 Work Shopping " + fresh);
  // No dock here: the card offers the browser itself, and the arrow points at that button.
  const std::string open = "Open Vemble Browser";
  const auto button = tour().card().buttonFrame(open);
  ASSERT_TRUE(button);
  EXPECT_THAT(callouts(), ElementsAre("Click here"));
  EXPECT_FALSE(model().done);
  EXPECT_TRUE(newWindows_.empty());
  // The step stays the user's: only the click opens the window.
  advance(2);
  EXPECT_TRUE(newWindows_.empty());
  clickCard(button->center());
  advance(0.5);
  ASSERT_EQ(newWindows_.size(), 1u);
  EXPECT_EQ(where(newWindows_[0]), fresh);
  EXPECT_TRUE(model().done) << correction();
  EXPECT_EQ(model().celebrate, 5);

  // Runs itself, then finish with its arrow at the tray icon.
  ASSERT_TRUE(press("next"));
  EXPECT_EQ(tour().step(), Step::runsItself);
  EXPECT_EQ(card(), "RunsItselfView");
  ASSERT_TRUE(press("next"));
  EXPECT_EQ(tour().step(), Step::finish);
  EXPECT_EQ(card(), "FinishView");
  EXPECT_EQ(tour().card().placement(), CoachCard::Placement::belowMenuBar);
  EXPECT_EQ(model().progress, std::make_pair(8, 8));

  // Done: the user's windows are home, the practice programs quit, their workspaces go, the
  // player shows again and the tour counts as seen.
  ASSERT_TRUE(press("done"));
  EXPECT_EQ(tour().step(), std::nullopt);
  EXPECT_FALSE(tour().card().visible());
  EXPECT_EQ(activeName(), "Main");
  advance(1);
  EXPECT_EQ(names(), "Main W2 W3");
  EXPECT_EQ(where(draft), "Main");
  EXPECT_EQ(where(inbox), "W2");
  EXPECT_FALSE(hidden(player_.pid));
  for (const Practice* p : Practice::all()) EXPECT_FALSE(p->app()) << p->name;
  EXPECT_EQ(stored("hasSeenWelcome"), Value(true));
  EXPECT_THAT(milestones(), ElementsAre("tour:welcome", "tour:permission", "trusted", "tour:keys",
                                        "tour:spinOff", "tour:switchBack", "tour:appPie",
                                        "tour:askHere", "tour:runsItself", "tour:finish"));
}

}  // namespace
}  // namespace vemble::test
