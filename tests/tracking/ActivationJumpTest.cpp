// Activations that jump to another workspace and those that stay here: clicks on windows of other
// workspaces, the system's app switcher, pinned and Accessibility-blind applications, windows
// closed here, focus that moves inside an application, hand-overs after a hide, and the quiet time
// after a switch.

#include <gtest/gtest.h>

#include "base/Value.h"
#include "platform/Platform.h"
#include "store/SettingsManager.h"
#include "tracking/JumpFixture.h"

namespace vemble {
namespace {

using plat::sim::AppProfile;
using test::JumpTest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ActivationJumpTest : public JumpTest {};

TEST_F(ActivationJumpTest, AClickOnAWindowOfAnotherWorkspaceJumpsThere) {
  desk().clickWindow(there_);
  advance(0.1);
  EXPECT_EQ(active(), "Work");
  EXPECT_THAT(jumps(), ElementsAre(reason(there_, "com.example.editor")));

  // A click on a window here changes nothing.
  wm().switchToWorkspace(mainID(), false, std::nullopt);
  desk().activate(desk().finderPid());
  advance(1);
  world().log().clear();
  desk().clickWindow(mailWin_);
  advance(1);
  EXPECT_EQ(active(), "Main");
  EXPECT_THAT(jumps(), IsEmpty());
}

TEST_F(ActivationJumpTest, TheAppSwitcherGoesToTheMostRecentWindowOfTheChosenApp) {
  // The editor's window in Work was the last one the user had.
  tracker().noteFocused(here_, editor_);
  tracker().noteFocused(there_, editor_);
  tracker().noteSwitcherChoice();
  desk().activate(editor_);  // its key window is the one in Main
  advance(0.1);
  EXPECT_EQ(active(), "Work");
  EXPECT_THAT(texts("activation jump: Cmd+Tab to window %u of %{public}@"),
              ElementsAre("activation jump: Cmd+Tab to window " + std::to_string(there_) +
                          " of com.example.editor"));
  EXPECT_TRUE(raised(there_));
  ASSERT_TRUE(desk().app(editor_));
  EXPECT_EQ(desk().app(editor_)->key, there_);
}

TEST_F(ActivationJumpTest, AStaleOrMinimisedSwitcherChoiceFallsThroughToTheFocusedWindow) {
  struct Case {
    const char* name;
    bool minimiseThere;
    double chosenAgo;
  };
  for (const Case& c : {Case{"minimised", true, 0}, Case{"1.0 s old", false, 1.0}}) {
    SCOPED_TRACE(c.name);
    desk().clickWindow(here_);  // the editor's key window is the one here
    desk().activate(desk().finderPid());
    advance(1);
    world().log().clear();
    tracker().noteFocused(here_, editor_);
    tracker().noteFocused(there_, editor_);
    if (c.minimiseThere) desk().minimise(there_);
    tracker().noteSwitcherChoice();
    advance(c.chosenAgo);
    desk().activate(editor_);
    advance(0.1);
    // The key window is here: nothing to jump to.
    EXPECT_EQ(active(), "Main");
    EXPECT_THAT(jumps(), IsEmpty());
    if (c.minimiseThere) desk().unminimise(there_);
  }
}

TEST_F(ActivationJumpTest, PinnedIgnoredAndFinderNeverJump) {
  // The pinned list as stored: absent means the built-in default.
  Pid radio = launchReady("com.spotify.client");
  WindowID song = open(radio, "Song");
  advance(1);
  wm().assignWindow(song, work_);
  desk().clickWindow(song);
  advance(1);
  EXPECT_EQ(active(), "Main") << "a default-pinned application";
  EXPECT_THAT(jumps(), IsEmpty());

  // Stored and empty: it is pinned no more.
  world().defaults().seed("pinnedBundleIDs", Array{});
  desk().activate(desk().finderPid());
  advance(1);
  desk().clickWindow(song);
  advance(1);
  EXPECT_EQ(active(), "Work");
  EXPECT_THAT(jumps(), ElementsAre(reason(song, "com.spotify.client")));

  // The Finder without a focused window stays where it is.
  world().log().clear();
  desk().activate(desk().finderPid());
  advance(1);
  EXPECT_EQ(active(), "Work");
  EXPECT_THAT(jumps(), IsEmpty());
}

TEST_F(ActivationJumpTest, AnApplicationWithoutAFocusedWindow) {
  // No window at all: nothing to judge.
  Pid empty = launchReady("com.example.empty");
  advance(1);
  desk().activate(empty);
  advance(1);
  EXPECT_EQ(active(), "Main");
  EXPECT_THAT(jumps(), IsEmpty());

  // Its only window lives in Work, minimised: it has no window here, so the user goes there.
  Pid notes = launchReady("com.example.notes");
  WindowID note = open(notes, "Note");
  advance(1);
  wm().assignWindow(note, work_);
  desk().minimise(note);
  desk().activate(desk().finderPid());
  advance(1);
  world().log().clear();
  desk().activate(notes);
  advance(0.2);
  EXPECT_EQ(active(), "Work");
  EXPECT_THAT(jumps(), ElementsAre("activation jump: app com.example.notes has no windows here"));
  EXPECT_THAT(texts("asked for %{public}@? click %.2fs ago (dock %{public}@), Return %.2fs ago"),
              ElementsAre("asked for com.example.notes? click -1.00s ago (dock -), Return "
                          "-1.00s ago"));
}

TEST_F(ActivationJumpTest, AnAccessibilityBlindApplicationJumpsToItsWorkspace) {
  // It also ignores requests to hide, so in another workspace it stays where macOS can hand it the
  // front.
  AppProfile blindProfile;
  blindProfile.axBlind = true;
  blindProfile.hide = plat::sim::HideAnswer::Refuses;
  Pid blind = launchReady("com.example.blind", blindProfile);
  open(blind, "Canvas", {100, 100, 600, 400});
  advance(1.1);  // the look a second after its launch finds no window it can see
  ASSERT_EQ(wm().owner(std::string_view("com.example.blind")), mainID());
  wm().assignApp("com.example.blind", work_);
  desk().activate(blind);
  advance(0.2);
  EXPECT_EQ(active(), "Work");
  EXPECT_THAT(jumps(), ElementsAre("activation jump: AX-blind app com.example.blind"));

  // Back in Main, an activation right after a hide was handed the front: focus stays here.
  wm().switchToWorkspace(mainID(), false, std::nullopt);
  desk().activate(mail_);
  advance(1);
  world().log().clear();
  desk().hide(mail_);  // the blind application comes forward
  advance(0.2);
  EXPECT_EQ(active(), "Main");
  EXPECT_THAT(jumps(), IsEmpty());
  EXPECT_EQ(lines("%{public}@ was handed the front (an app hid or quit), focus stays here").size(),
            1u);
}

TEST_F(ActivationJumpTest, ClosingAWindowHereStaysHere) {
  desk().clickWindow(here_);
  advance(1);
  ASSERT_EQ(active(), "Main");
  world().log().clear();
  // The editor moves its focus to its window in Work.
  desk().closeWindow(here_);
  advance(1);
  EXPECT_EQ(active(), "Main");
  EXPECT_THAT(jumps(), IsEmpty());
  EXPECT_THAT(texts("window closed here: staying (%{public}@)"),
              ElementsAre("window closed here: staying (com.example.editor)"));
}

TEST_F(ActivationJumpTest, AWindowClosedHereExplainsItsApplicationsNextActivationForAMoment) {
  // The editor's only window here is a note; its others are in Work.
  wm().assignWindow(here_, work_);
  struct Case {
    const char* name;
    double after;  // from the close to the editor coming forward
    bool stays;
  };
  for (const Case c : {Case{"0.5 s later", 0.5, true}, Case{"0.6 s later", 0.6, false}}) {
    SCOPED_TRACE(c.name);
    const WindowID note = open(editor_, "Note", {100, 100, 800, 600});
    desk().activate(mail_);
    advance(1);
    ASSERT_EQ(active(), "Main");
    ASSERT_EQ(wm().owner(note), mainID());
    world().log().clear();
    desk().closeWindow(note);
    advance(c.after);
    desk().activate(editor_);
    advance(1);
    EXPECT_EQ(active(), c.stays ? "Main" : "Work");
    EXPECT_EQ(lines("window closed here: staying (%{public}@)").size(), c.stays ? 1u : 0u);
    if (active() != "Main") wm().switchToWorkspace(mainID(), false, std::nullopt);
    advance(1);
  }
}

TEST_F(ActivationJumpTest, FocusThatLeftAWindowHereIsJudgedTwice) {
  struct Case {
    const char* name;
    enum { None, FocusBack, Minimise } meanwhile;  // at 0.7 s
    bool jumps;
    bool stays;
  };
  const std::vector<Case> cases = {
      {"focus stays on the window elsewhere", Case::None, true, false},
      {"focus comes back", Case::FocusBack, false, false},
      {"the window here was minimised", Case::Minimise, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    desk().clickWindow(here_);
    advance(1);
    ASSERT_EQ(active(), "Main");
    world().log().clear();
    const double t0 = now();
    desk().setFocusedWindow(there_);
    advance(0.7);
    EXPECT_EQ(active(), "Main") << "judged at 0.4 s: not yet";
    if (c.meanwhile == Case::FocusBack) desk().setFocusedWindow(here_);
    if (c.meanwhile == Case::Minimise) desk().minimise(here_);
    advance(0.5);
    EXPECT_EQ(active(), c.jumps ? "Work" : "Main");
    if (c.jumps) {
      auto jumped = lines("activation jump: %{public}@");
      ASSERT_EQ(jumped.size(), 1u);
      EXPECT_NEAR(jumped[0].time - t0, 0.06 + 0.4 + 0.6, 1e-6);
      EXPECT_EQ(jumped[0].text, reason(there_, "com.example.editor"));
    }
    EXPECT_EQ(lines("window closed here: staying (%{public}@)").size(), c.stays ? 1u : 0u);
    // Back to the start.
    if (desk().window(here_)->minimized) desk().unminimise(here_);
    if (active() != "Main") wm().switchToWorkspace(mainID(), false, std::nullopt);
    desk().activate(desk().finderPid());
    advance(1);
  }
}

TEST_F(ActivationJumpTest, AnAppHandedTheFrontRaisesItsWindowHere) {
  // The editor's key window is the one in Work, and it has one here too.
  desk().clickWindow(there_);
  advance(1);
  wm().switchToWorkspace(mainID(), false, std::nullopt);
  desk().activate(mail_);
  advance(1);
  ASSERT_EQ(active(), "Main");
  world().log().clear();
  world().journal().clear();
  desk().hide(mail_);  // macOS hands the front to the editor
  advance(0.2);
  EXPECT_EQ(active(), "Main");
  EXPECT_THAT(jumps(), IsEmpty());
  EXPECT_THAT(
      texts("%{public}@ was handed the front on its window elsewhere; its window %u here instead"),
      ElementsAre("com.example.editor was handed the front on its window elsewhere; its window " +
                  std::to_string(here_) + " here instead"));
  EXPECT_TRUE(raised(here_));
}

TEST_F(ActivationJumpTest, NoDecisionWithinAQuarterSecondAfterASwitchThenOneCheck) {
  wm().switchToWorkspace(work_, false, std::nullopt);
  const double t0 = now();
  advance(0.1);
  // The mail application, whose only window is in Main, comes forward by itself right after the
  // switch.
  desk().activate(mail_);
  advance(0.25);
  EXPECT_EQ(active(), "Work") << "suppressed";
  EXPECT_THAT(jumps(), IsEmpty());
  // A second switch before the first one's check moves the check along with it.
  wm().switchToWorkspace(mainID(), false, std::nullopt);
  const double t1 = now();
  advance(0.2);
  wm().switchToWorkspace(work_, false, std::nullopt);
  const double t2 = now();
  advance(0.3);
  EXPECT_EQ(active(), "Work") << "the checks of the first two switches fell within the third's";
  advance(0.2);
  EXPECT_EQ(active(), "Main") << "judged once, 0.46 s after the last switch";
  auto jumped = lines("activation jump: %{public}@");
  ASSERT_EQ(jumped.size(), 1u);
  EXPECT_NEAR(jumped[0].time - t2, 0.46, 1e-6);
  EXPECT_EQ(jumped[0].text, reason(mailWin_, "com.example.mail"));
  EXPECT_LT(t1 - t0, 0.46);
}

TEST_F(ActivationJumpTest, WhileAnotherAppOpensAWindowHereAnUnaskedActivationDoesNotJump) {
  tracker().noteOpeningHere(mail_);
  desk().activate(editor_);
  desk().setFocusedWindow(there_);
  advance(0.2);
  EXPECT_EQ(active(), "Main");
  EXPECT_THAT(texts("not jumping: %{public}@ came forward while pid %d opens a window here"),
              ElementsAre("not jumping: com.example.editor came forward while pid " +
                          std::to_string(mail_) + " opens a window here"));
  // With the Return key pressed it is judged as usual.
  advance(1);
  tracker().noteLaunchKey();
  desk().activate(desk().finderPid());
  desk().activate(editor_);
  advance(0.2);
  EXPECT_EQ(active(), "Work");
}

}  // namespace
}  // namespace vemble
