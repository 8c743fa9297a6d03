/*
 * Feeds made-up facts to the functions that decide what happens when an application comes to the
 * front, and checks their decisions. The simple ones are called once per row. The decisions about
 * a focused window, a window elsewhere and no usable window work in rounds: each call returns a
 * step, which either asks for one more fact or is the outcome. The run helpers play the caller,
 * filling in the answer and calling again, so the tests fix the order of the questions as well as
 * the result.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tracking/core/ActivationCore.h"

namespace vemble {
namespace {

namespace ac = ActivationCore;
using ac::Step;
using ::testing::ElementsAreArray;
using PlacementKind = AppRuleCore::Placement::Kind;

// The three ids matter just by being different. Each text must be a valid UUID, because the parse
// result is dereferenced without a check.
const Uuid kActiveSpace = *Uuid::parse("00000000-0000-4000-8000-0000000000C1");
const Uuid kOtherSpace = *Uuid::parse("00000000-0000-4000-8000-0000000000C2");
const Uuid kThirdSpace = *Uuid::parse("00000000-0000-4000-8000-0000000000C3");
constexpr Pid kFront = 10;
constexpr Pid kOpener = 20;

// An application the check judges: started, not switching, a regular application with a bundle
// identifier in front, nothing recorded.
ac::GateFacts judgedFront() {
  ac::GateFacts f;
  f.started = true;
  // Times in the rows are relative to this value. A deadline of 100.01 is still running, while one
  // of exactly 100 has ended.
  f.now = 100;
  f.hasActiveWorkspace = true;
  f.hasFrontApp = true;
  f.regular = true;
  f.hasBundleID = true;
  f.pid = kFront;
  return f;
}

// Each row changes the judged baseline and names the reason for skipping, or none when the
// application is to be judged. Rows that break several conditions at once show which is checked
// first.
TEST(ActivationCoreTest, WhetherTheFrontApplicationIsJudged) {
  using ac::Skip;
  struct Case {
    const char* what;
    std::function<void(ac::GateFacts&)> set;
    Skip skip;
    // Expected when the front application's own opening entry has run out and the caller should
    // remove it.
    bool dropOpening = false;
    // The application whose opening caused the skip; it stays 0 when the front application is
    // itself the one opening a window.
    Pid openingPid = 0;
  } cases[] = {
      {"judged", [](ac::GateFacts&) {}, Skip::none},
      {"tracker not started", [](ac::GateFacts& f) { f.started = false; }, Skip::notStarted},
      {"a switch is running", [](ac::GateFacts& f) { f.switching = true; }, Skip::switching},
      {"suppressed until later", [](ac::GateFacts& f) { f.suppressJumpsUntil = 100.01; },
       Skip::suppressed},
      {"suppression ends at its deadline", [](ac::GateFacts& f) { f.suppressJumpsUntil = 100; },
       Skip::none},
      {"no active workspace", [](ac::GateFacts& f) { f.hasActiveWorkspace = false; },
       Skip::noActiveWorkspace},
      {"no front application", [](ac::GateFacts& f) { f.hasFrontApp = false; }, Skip::noFrontApp},
      {"accessory application", [](ac::GateFacts& f) { f.regular = false; }, Skip::notRegular},
      {"no bundle identifier", [](ac::GateFacts& f) { f.hasBundleID = false; }, Skip::noBundleID},
      {"ignored bundle", [](ac::GateFacts& f) { f.ignored = true; }, Skip::ignored},
      {"pinned bundle", [](ac::GateFacts& f) { f.pinned = true; }, Skip::pinned},
      {"not started wins over everything",
       [](ac::GateFacts& f) {
         // No front application and a live opening entry would each give another reason, so this
         // row shows that the start check comes before both.
         f.started = false;
         f.hasFrontApp = false;
         f.openingHereUntil = {{kFront, 200}};
       },
       Skip::notStarted},
      {"opening a window here itself",
       [](ac::GateFacts& f) {
         f.openingHereUntil = {{kFront, 100.5}};
       },
       Skip::openingHere},
      {"own opening expired: dropped, judged",
       [](ac::GateFacts& f) {
         // The deadline equals now and so counts as over: the entry is dropped and the application
         // is judged in the same call.
         f.openingHereUntil = {{kFront, 100}};
       },
       Skip::none, true},
      {"another opens here, no intent",
       [](ac::GateFacts& f) {
         f.openingHereUntil = {{kOpener, 101}};
       },
       Skip::otherOpeningHere, false, kOpener},
      {"own expired and another opens here: dropped and skipped",
       [](ac::GateFacts& f) {
         // The two results are independent. The front application's entry ended at 99 and is
         // dropped, yet the other one runs until 101 and still causes the skip.
         f.openingHereUntil = {{kFront, 99}, {kOpener, 101}};
       },
       Skip::otherOpeningHere, true, kOpener},
      {"another's opening expired",
       [](ac::GateFacts& f) {
         f.openingHereUntil = {{kOpener, 100}};
       },
       Skip::none},
      {"another opens here after a click",
       [](ac::GateFacts& f) {
         f.openingHereUntil = {{kOpener, 101}};
         // A click shows that the user wanted this application, so another one's opening no longer
         // holds it back. Return and a switcher choice do the same in the next rows.
         f.clicked = true;
       },
       Skip::none},
      {"another opens here after Return",
       [](ac::GateFacts& f) {
         f.openingHereUntil = {{kOpener, 101}};
         // Half a second before now, recent enough to count as intent.
         f.launchKeyAt = 99.5;
       },
       Skip::none},
      {"another opens here after a switcher choice",
       [](ac::GateFacts& f) {
         f.openingHereUntil = {{kOpener, 101}};
         f.switchChosen = true;
       },
       Skip::none},
      {"the first live opener is named",
       [](ac::GateFacts& f) {
         // The entry of 5 ended at 90 and is passed over. Those of 20 and 30 are both live, and
         // the earlier one is reported.
         f.openingHereUntil = {{5, 90}, {kOpener, 101}, {30, 102}};
       },
       Skip::otherOpeningHere, false, kOpener},
      {"ignored before opening here is looked at",
       [](ac::GateFacts& f) {
         f.ignored = true;
         // This entry has expired, yet dropOpening stays false: an ignored bundle returns before
         // the openings are looked at.
         f.openingHereUntil = {{kFront, 99}};
       },
       Skip::ignored},
  };
  for (const Case& c : cases) {
    // A fresh baseline for each row, so no change leaks into the next one.
    ac::GateFacts f = judgedFront();
    c.set(f);
    const ac::Gate g = ac::gate(f);
    EXPECT_EQ(g.skip, c.skip) << c.what;
    EXPECT_EQ(g.dropOpening, c.dropOpening) << c.what;
    EXPECT_EQ(g.openingPid, c.openingPid) << c.what;
  }
}

// A primed window is taken when it belongs to the application, is in a workspace and has an
// element. If one of these fails, the history supplies the candidates, filtered by the same
// conditions. In the long history row, window 1 belongs to another application, 2 is in no
// workspace, 3 has no element and 4 has no known process, which leaves 5 and 6.
TEST(ActivationCoreTest, TheWindowASwitcherChoiceNames) {
  using R = ac::Registered;
  struct Case {
    const char* what;
    std::optional<R> primed;
    std::vector<R> mru;
    std::optional<WindowID> target;
    // Stays empty when the primed window is usable, so the two results are not mixed. The order is
    // that of the history and must be kept, as the caller tries these in turn.
    std::vector<WindowID> unlessMinimised;
  } cases[] = {
      {"primed window of the application",
       R{7, kFront, true, true},
       {R{8, kFront, true, true}},
       7,
       {}},
      {"primed for another application",
       R{7, kOpener, true, true},
       {R{8, kFront, true, true}},
       std::nullopt,
       {8}},
      {"primed window in no workspace",
       R{7, kFront, false, true},
       {R{8, kFront, true, true}},
       std::nullopt,
       {8}},
      {"primed window without an element",
       R{7, kFront, true, false},
       {R{8, kFront, true, true}},
       std::nullopt,
       {8}},
      {"history: only the application's registered, owned windows, in order",
       std::nullopt,
       {R{1, kOpener, true, true}, R{2, kFront, false, true}, R{3, kFront, true, false},
        R{4, std::nullopt, true, true}, R{5, kFront, true, true}, R{6, kFront, true, true}},
       std::nullopt,
       {5, 6}},
      {"nothing of the application", std::nullopt, {R{1, kOpener, true, true}}, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    const ac::SwitchCandidates got = ac::switchCandidates(kFront, c.primed, c.mru);
    EXPECT_EQ(got.primed, c.target) << c.what;
    EXPECT_THAT(got.unlessMinimised, ElementsAreArray(c.unlessMinimised)) << c.what;
  }
}

TEST(ActivationCoreTest, SwitcherChoicesAndMovesToTheTarget) {
  // A choice counts for less than one second: 100.99 - 100 is fresh, and a difference of exactly 1
  // is stale.
  struct Case {
    const char* what;
    double now, chosenAt;
    bool fresh;
  } fresh[] = {
      {"just chosen", 100, 100, true},
      {"0.99 s ago", 100.99, 100, true},
      {"1 s ago is stale", 101, 100, false},
  };
  for (const Case& c : fresh)
    EXPECT_EQ(ac::switchChoiceFresh(c.now, c.chosenAt), c.fresh) << c.what;

  // The display setting matters just for a window that is here. One elsewhere leads to a workspace
  // switch either way.
  struct MoveCase {
    const char* what;
    bool here, perDisplay;
    ac::Move move;
  } moves[] = {
      {"here", true, false, ac::Move::none},
      {"here, per display", true, true, ac::Move::focusMovedOnDisplay},
      {"elsewhere", false, false, ac::Move::switchWorkspace},
      {"elsewhere, per display", false, true, ac::Move::switchWorkspace},
  };
  for (const MoveCase& c : moves) EXPECT_EQ(ac::moveTo(c.here, c.perDisplay), c.move) << c.what;
}

TEST(ActivationCoreTest, AskedForOrHandedTheFront) {
  using C = ac::Click;
  // The facts are positional: now, the process, the time of Return, the launch intent, the process
  // of the clicked Dock tile, the last click and the time of the last hide. A time left at 0 lies
  // 100 s back and so counts as long past.
  struct Case {
    const char* what;
    ac::IntentFacts facts;
    // The limits are exclusive. Return and a hide count for less than 1 s, so 99.1 does and 99
    // does not; a Dock click counts for less than 2 s, so 98.1 does and 98 does not. A click not
    // known to be on the Dock is treated as off it. When both a Return and a hide are recent,
    // asked wins and handed stays false.
    bool asked, handed;
  } cases[] = {
      {"nothing recorded", {100, kFront}, false, false},
      {"Return 0.9 s ago", {100, kFront, 99.1}, true, false},
      {"Return 1 s ago, no other intent", {100, kFront, 99}, false, false},
      {"launch intent, no Dock tile clicked", {100, kFront, 0, true}, true, false},
      {"launch intent, its own Dock tile", {100, kFront, 0, true, kFront}, true, false},
      {"launch intent from another's Dock tile", {100, kFront, 0, true, kOpener}, false, false},
      {"another's Dock tile clicked 1.9 s ago",
       {100, kFront, 0, true, kOpener, C{98.1, true}},
       false,
       true},
      {"another's Dock tile clicked 2 s ago",
       {100, kFront, 0, false, kOpener, C{98, true}},
       false,
       false},
      {"a click off the Dock", {100, kFront, 0, false, kOpener, C{99.5, false}}, false, false},
      {"an unclassified click",
       {100, kFront, 0, false, kOpener, C{99.5, std::nullopt}},
       false,
       false},
      {"its own Dock tile without intent",
       {100, kFront, 0, false, kFront, C{99.5, true}},
       false,
       false},
      {"a hide 0.9 s ago", {100, kFront, 0, false, std::nullopt, std::nullopt, 99.1}, false, true},
      {"a hide 1 s ago", {100, kFront, 0, false, std::nullopt, std::nullopt, 99}, false, false},
      {"asked wins over a hide",
       {100, kFront, 99.5, false, std::nullopt, std::nullopt, 99.5},
       true,
       false},
  };
  for (const Case& c : cases) {
    const ac::Intent got = ac::intent(c.facts);
    EXPECT_EQ(got.asked, c.asked) << c.what;
    EXPECT_EQ(got.handed, c.handed) << c.what;
  }
}

// The answers the caller would read when a decision asks; the steps record every question and the
// outcome, so a row shows which facts are read and in which order.
struct FocusedAnswers {
  // Defaults describe a window that nobody claimed, has no special placement and goes to a
  // workspace not on screen.
  bool claimedLate = false;
  PlacementKind placement = PlacementKind::normal;
  bool shown = false;
};

// Works on its own copy of the facts, so the answers filled in here do not reach the caller's row.
std::vector<Step> runFocused(ac::FocusedFacts f, const FocusedAnswers& a) {
  std::vector<Step> steps;
  // The bound ends a decision that keeps asking the same question. The row then fails on a long
  // list of steps instead of hanging.
  for (int i = 0; i < 10; ++i) {
    const Step s = ac::focused(f).step;
    steps.push_back(s);
    if (s == Step::claimLate) {
      f.claimedLate = a.claimedLate;
    } else if (s == Step::claimNew) {
      f.placement = a.placement;
    } else if (s == Step::readShown) {
      f.shown = a.shown;
    } else {
      // Any other step is the outcome. It has already been recorded, so it forms the last element
      // of the list.
      break;
    }
  }
  return steps;
}

// A late claim settles a new window at once. Otherwise the window is claimed as new and its
// placement decides. Whether the workspace is shown is read just for a jump, and if it is already
// on screen a refresh is enough.
TEST(ActivationCoreTest, TheFocusedWindowNewOrHere) {
  struct Case {
    const char* what;
    // The rows for owned windows set the first, fifth and sixth fact: owned, here and per display.
    // The empty ones between are answers that an owned window never needs.
    ac::FocusedFacts facts;
    FocusedAnswers answers;
    std::vector<Step> steps;
  } cases[] = {
      {"new window claimed late", {}, {true}, {Step::claimLate, Step::refresh}},
      {"new window, no rule",
       {},
       {false, PlacementKind::normal},
       {Step::claimLate, Step::claimNew, Step::showHereAndRefresh}},
      {"new window, quiet rule",
       {},
       {false, PlacementKind::quiet},
       {Step::claimLate, Step::claimNew, Step::refresh}},
      {"new window, jump rule to a workspace not on screen",
       {},
       {false, PlacementKind::jump, false},
       {Step::claimLate, Step::claimNew, Step::readShown, Step::followAppRule}},
      {"new window, jump rule to the workspace on screen",
       {},
       {false, PlacementKind::jump, true},
       {Step::claimLate, Step::claimNew, Step::readShown, Step::refresh}},
      {"owned, here", {true, {}, {}, {}, true, false}, {}, {Step::mainIsHere}},
      {"owned, here, per display",
       {true, {}, {}, {}, true, true},
       {},
       {Step::focusMovedAndMainIsHere}},
      {"owned, elsewhere", {true, {}, {}, {}, false, true}, {}, {Step::judgeElsewhere}},
  };
  for (const Case& c : cases)
    EXPECT_THAT(runFocused(c.facts, c.answers), ElementsAreArray(c.steps)) << c.what;
}

struct ElsewhereAnswers {
  bool closeIntent = false;
  bool closedHere = false;
  // Empty when no previous window is known. That is handled like false: the search goes on, and
  // just true leads to judging whether focus left.
  std::optional<bool> previousInActive;
  std::size_t hereCount = 0;
  bool parkedMain = false;
  bool parkedIntent = false;
  bool picked = false;
};

std::vector<Step> runElsewhere(ac::ElsewhereFacts f, const ElsewhereAnswers& a) {
  std::vector<Step> steps;
  // The longest expected path has seven steps, so twelve leaves room while still ending an endless
  // exchange.
  for (int i = 0; i < 12; ++i) {
    const Step s = ac::elsewhere(f).step;
    steps.push_back(s);
    switch (s) {
      case Step::readCloseIntent:
        f.closeIntent = a.closeIntent;
        break;
      case Step::checkClosedHere:
        f.closedHere = a.closedHere;
        break;
      case Step::locate:
        // Marks the question as answered. previousInActive cannot do that itself, because empty is
        // one of its valid answers.
        f.located = true;
        f.previousInActive = a.previousInActive;
        break;
      case Step::listHere:
        // One question brings two facts: how many of the application's windows are here, and
        // whether its main window is parked.
        f.hereCount = a.hereCount;
        f.parkedMain = a.parkedMain;
        break;
      case Step::readParkedIntent:
        f.parkedIntent = a.parkedIntent;
        break;
      case Step::pickHere:
        f.picked = a.picked;
        break;
      default:
        // Returns directly, since a break would leave just the switch and ask again.
        return steps;
    }
  }
  return steps;
}

// The order of the questions carries meaning. A launch intent skips the check for a closed window,
// and a closed window here wins even over being handed the front. The parked intent is read just
// when a window is here to raise and the application was not handed the front; in the other rows
// it must stay unread.
TEST(ActivationCoreTest, TheFocusedWindowLivesElsewhere) {
  ac::ElsewhereFacts fresh;
  fresh.now = 100;
  fresh.pid = kFront;
  ac::ElsewhereFacts handed = fresh;
  handed.handed = true;
  ac::ElsewhereFacts justActivated = fresh;
  justActivated.lastActivatedPid = kFront;
  // 0.4 s before now, so the activation counts as the application's own choice and the previous
  // window here is not judged.
  justActivated.lastActivatedAt = 99.6;
  ac::ElsewhereFacts otherActivated = justActivated;
  // The same moment but another process, which gives the front application no such claim.
  otherActivated.lastActivatedPid = kOpener;
  ac::ElsewhereFacts activatedEarlier = justActivated;
  // Exactly 0.5 s ago no longer counts; the limit is exclusive.
  activatedEarlier.lastActivatedAt = 99.5;

  // Most rows begin with these two questions, so they list just what follows.
  const std::vector<Step> closeChecked = {Step::readCloseIntent, Step::checkClosedHere};
  // Takes the head by value, so appending leaves closeChecked as it is for the next row.
  auto then = [&](std::vector<Step> head, std::initializer_list<Step> tail) {
    head.insert(head.end(), tail);
    return head;
  };
  // With no window here the outcome is to jump or open one here, with at least one it is a plain
  // jump. When handed the front, a pick is tried even with a count of 0, and if it finds nothing
  // focus stays. When the main window is parked, a failed pick falls back to the jump.
  struct Case {
    const char* what;
    ac::ElsewhereFacts facts;
    ElsewhereAnswers answers;
    std::vector<Step> steps;
  } cases[] = {
      {"a window here was just closed",
       fresh,
       {false, true},
       then(closeChecked, {Step::stayAfterClose})},
      {"with a launch intent the close is not looked at",
       fresh,
       {true, true},
       {Step::readCloseIntent, Step::locate, Step::listHere, Step::jumpOrOpenHere}},
      {"nothing of it here: jump or open here",
       fresh,
       {},
       then(closeChecked, {Step::locate, Step::listHere, Step::jumpOrOpenHere})},
      {"a window of it here: jump",
       fresh,
       {.hereCount = 2},
       then(closeChecked, {Step::locate, Step::listHere, Step::jump})},
      {"focus left its window here",
       fresh,
       {.previousInActive = true},
       then(closeChecked, {Step::locate, Step::judgeFocusLeft})},
      {"its previous window is elsewhere too",
       fresh,
       {.previousInActive = false},
       then(closeChecked, {Step::locate, Step::listHere, Step::jumpOrOpenHere})},
      {"just activated: its own choice",
       justActivated,
       {.previousInActive = true},
       then(closeChecked, {Step::locate, Step::listHere, Step::jumpOrOpenHere})},
      {"another application just activated",
       otherActivated,
       {.previousInActive = true},
       then(closeChecked, {Step::locate, Step::judgeFocusLeft})},
      {"activated 0.5 s ago",
       activatedEarlier,
       {.previousInActive = true},
       then(closeChecked, {Step::locate, Step::judgeFocusLeft})},
      {"parked main, asked: its window here instead",
       fresh,
       {.hereCount = 1, .parkedMain = true, .parkedIntent = true, .picked = true},
       then(closeChecked, {Step::locate, Step::listHere, Step::readParkedIntent, Step::pickHere,
                           Step::raiseInsteadOfParked})},
      {"parked main, asked, all minimised: jump",
       fresh,
       {.hereCount = 1, .parkedMain = true, .parkedIntent = true, .picked = false},
       then(closeChecked,
            {Step::locate, Step::listHere, Step::readParkedIntent, Step::pickHere, Step::jump})},
      {"parked main, not asked: jump",
       fresh,
       {.hereCount = 1, .parkedMain = true, .parkedIntent = false},
       then(closeChecked, {Step::locate, Step::listHere, Step::readParkedIntent, Step::jump})},
      {"parked main, nothing here: the intent stays",
       fresh,
       {.hereCount = 0, .parkedMain = true, .parkedIntent = true},
       then(closeChecked, {Step::locate, Step::listHere, Step::jumpOrOpenHere})},
      {"handed the front: its window here instead",
       handed,
       {.hereCount = 1, .picked = true},
       then(closeChecked,
            {Step::locate, Step::listHere, Step::pickHere, Step::raiseInsteadOfHanded})},
      {"handed the front, nothing to raise: focus stays",
       handed,
       {.hereCount = 0},
       then(closeChecked, {Step::locate, Step::listHere, Step::pickHere, Step::keepFocusHere})},
      {"handed the front on a parked main: no intent used",
       handed,
       {.hereCount = 1, .parkedMain = true, .parkedIntent = true, .picked = true},
       then(closeChecked,
            {Step::locate, Step::listHere, Step::pickHere, Step::raiseInsteadOfHanded})},
      {"handed, but a window here was just closed",
       handed,
       {false, true},
       then(closeChecked, {Step::stayAfterClose})},
  };
  for (const Case& c : cases)
    EXPECT_THAT(runElsewhere(c.facts, c.answers), ElementsAreArray(c.steps)) << c.what;
}

// Answers for an application without a usable focused window. An empty list stands for an
// application with no windows at all.
struct UnfocusedAnswers {
  std::vector<ac::Listed> windows;
  bool closeIntent = false;
  bool closedHere = false;
};

// The questions asked, and the decision that ended them.
std::pair<std::vector<Step>, ac::Decision> runUnfocused(ac::UnfocusedFacts f,
                                                        const UnfocusedAnswers& a) {
  std::vector<Step> steps;
  for (int i = 0; i < 10; ++i) {
    const ac::Decision d = ac::unfocused(f);
    if (d.step == Step::listWindows) {
      f.windows = a.windows;
    } else if (d.step == Step::readCloseIntent) {
      f.closeIntent = a.closeIntent;
    } else if (d.step == Step::checkClosedHere) {
      f.closedHere = a.closedHere;
    } else {
      // The final decision is returned apart from the steps, as it also carries a reason or a
      // workspace. The step list holds just the questions.
      return {steps, d};
    }
    steps.push_back(d.step);
  }
  // Reached when ten questions brought no decision.
  return {steps, {}};
}

TEST(ActivationCoreTest, NoUsableFocusedWindow) {
  ac::UnfocusedFacts plain;
  plain.active = kActiveSpace;
  ac::UnfocusedFacts perDisplay = plain;
  perDisplay.perDisplay = true;
  ac::UnfocusedFacts handed = plain;
  handed.handed = true;
  ac::UnfocusedFacts finder = plain;
  finder.finder = true;
  ac::UnfocusedFacts blind = plain;
  // Such an application is judged by the workspace that owns it as a whole. Its rows expect no
  // questions, so its windows are not listed.
  blind.axBlind = true;
  blind.appOwner = kOtherSpace;
  ac::UnfocusedFacts blindHandedFinder = blind;
  // Both facts are set to show the order: being handed the front decides before the Finder is
  // recognised.
  blindHandedFinder.handed = true;
  blindHandedFinder.finder = true;
  ac::UnfocusedFacts blindHere = blind;
  blindHere.appOwner = kActiveSpace;
  ac::UnfocusedFacts blindNowhere = blind;
  blindNowhere.appOwner.reset();
  ac::UnfocusedFacts blindOnADisplay = blind;
  blindOnADisplay.perDisplay = true;
  // With a workspace per display, here means shown on some display. The owner is in this list, so
  // the decision is to stop.
  blindOnADisplay.currentWorkspaces = {kActiveSpace, kOtherSpace};
  ac::UnfocusedFacts blindOffDisplays = blindOnADisplay;
  // The owner is now on no display, so the same application leads to a jump.
  blindOffDisplays.currentWorkspaces = {kActiveSpace};

  using L = ac::Listed;
  // The first window is in no workspace and is passed over. The first owned one then names the
  // workspace to go to, and the later ones have no say.
  const std::vector<L> elsewhereOnly = {L{}, L{kOtherSpace}, L{kThirdSpace}, L{kOtherSpace}};
  const std::vector<Step> listed = {Step::listWindows};
  const std::vector<Step> closeChecked = {Step::listWindows, Step::readCloseIntent,
                                          Step::checkClosedHere};
  const ac::Decision jumpOrOpen{Step::jumpOrOpenHere, {}, kOtherSpace, 1};
  // The reason is a view, not a copy, so it must come from text that outlives the decision; the
  // rows pass literals.
  auto stop = [](std::string_view why) { return ac::Decision{Step::stop, why, {}, {}}; };
  auto only = [](Step s) { return ac::Decision{s, {}, {}, {}}; };

  // Per display, a window is here when it is shown, whatever its workspace: a shown one in the
  // third workspace stops the search, while an unshown one in the active workspace does not.
  // Without that setting, being in the active workspace is what counts.
  struct Case {
    const char* what;
    ac::UnfocusedFacts facts;
    UnfocusedAnswers answers;
    std::vector<Step> asked;
    ac::Decision decision;
  } cases[] = {
      {"AX-blind app elsewhere: jump, no display",
       blind,
       {},
       {},
       ac::Decision{Step::jump, {}, kOtherSpace, {}}},
      {"AX-blind app handed the front, even when it is the Finder",
       blindHandedFinder,
       {},
       {},
       only(Step::keepFocusHere)},
      {"AX-blind app here", blindHere, {}, {}, stop("AX-blind app here")},
      {"AX-blind app in no workspace", blindNowhere, {}, {}, stop("AX-blind app in no workspace")},
      {"AX-blind app on some display", blindOnADisplay, {}, {}, stop("AX-blind app here")},
      {"AX-blind app on no display",
       blindOffDisplays,
       {},
       {},
       ac::Decision{Step::jump, {}, kOtherSpace, {}}},
      {"the Finder without a window", finder, {}, {}, stop("Finder")},
      {"no windows listed", plain, {}, listed, stop("no window in a workspace")},
      {"only windows in no workspace",
       plain,
       {{L{}, L{}}},
       listed,
       stop("no window in a workspace")},
      {"a window here", plain, {{L{kOtherSpace}, L{kActiveSpace}}}, listed, stop("a window here")},
      {"per display: a shown window",
       perDisplay,
       {{L{kOtherSpace}, L{kThirdSpace, true}}},
       listed,
       stop("a window here")},
      {"per display: the active workspace's window not shown",
       perDisplay,
       {{L{}, L{kOtherSpace}, L{kActiveSpace, false}}},
       closeChecked,
       jumpOrOpen},
      {"a window here was just closed",
       plain,
       {elsewhereOnly, false, true},
       closeChecked,
       only(Step::stayAfterClose)},
      {"with a launch intent the close is not looked at",
       plain,
       {elsewhereOnly, true, true},
       {Step::listWindows, Step::readCloseIntent},
       jumpOrOpen},
      {"handed the front", handed, {elsewhereOnly}, closeChecked, only(Step::keepFocusHere)},
      {"the first owned window's workspace", plain, {elsewhereOnly}, closeChecked, jumpOrOpen},
  };
  for (const Case& c : cases) {
    const auto [asked, decision] = runUnfocused(c.facts, c.answers);
    EXPECT_THAT(asked, ElementsAreArray(c.asked)) << c.what;
    EXPECT_EQ(decision, c.decision) << c.what;
  }
}

}  // namespace
}  // namespace vemble
