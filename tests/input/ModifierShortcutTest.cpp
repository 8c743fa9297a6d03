// Modifier-only shortcuts and Cmd+Tab.

#include <gtest/gtest.h>

#include "input/HotkeyFixture.h"
#include "platform/Dispatch.h"
#include "tracking/WindowTracker.h"

namespace vemble::test {
namespace {

using A = HotkeyAction;

// One row of the table below: setup may be null, steps is the key script, and pie and apps are
// compared whole with what the pie was asked and what the applications received, so an unexpected
// extra call fails the row too.
struct ModifierSequence {
  const char* name;
  void (*setup)(HotkeyTest&);
  const char* steps;
  const char* pie;
  const char* apps;
};

// The app pie opens on ⌥ held alone; ⌘Tab opens the app pie too (the setting's default).
class ModifierSequences : public HotkeyTest,
                          public ::testing::WithParamInterface<ModifierSequence> {};

TEST_P(ModifierSequences, AskThePieAndReachTheApps) {
  const ModifierSequence& row = GetParam();
  bind(A::appPie, -2, kOptKey);
  // Runs after the default binding, so a row can bind the app pie to other modifiers, as the ⌘⌥
  // and fn⌃ rows do, and before start().
  if (row.setup) row.setup(*this);
  start();
  keys(row.steps);
  // Lets delayed drawing happen before the checks. The row with steps "⌘+ ⌥+" has no wait of its
  // own, so its "drawn" (due after 0.15 s) comes from this second.
  advance(1);
  EXPECT_EQ(pieSays(), row.pie) << row.steps;
  EXPECT_EQ(appsGot(), row.apps) << row.steps;
}

// The pie's opening when ⌥ alone is the shortcut. It has to be a string literal, because the rows
// join it to the rest of their expected text by placing literals side by side. held carries the
// modifier flags: 0x80000 for ⌥, against 0x180000 in the ⌘⌥ row.
#define OPTION_PIE "begin app drawAfter=0.15 held=0x80000"

// Waits of 0.1 s and 0.2 s fall on either side of the 0.15 s drawing delay. Shift cancels before
// it but only changes the mode after it, while another modifier cancels on both sides. In the
// CommandTab rows that open the app pie, the key held is ⌃; ⌘ with Tab goes through to the
// applications.
const ModifierSequence kModifierSequences[] = {
    {"HeldAndLetGoCloses", nullptr, "⌥+ wait:0.5 ⌥-", OPTION_PIE "; drawn; drawNow; release byKey",
     ""},
    {"TappedItDrawsAtOnceAndStaysOpen", nullptr, "⌥+ ⌥-", OPTION_PIE "; drawNow; drawn", ""},
    {"AnotherModifierWithinTheDelayCancelsBeforeItDraws", nullptr, "⌥+ wait:0.1 ⌘+ ⌘- ⌥-",
     OPTION_PIE "; cancel", ""},
    {"ShiftWithinTheDelayCancels", nullptr, "⌥+ wait:0.1 ⇧+ ⇧- ⌥-", OPTION_PIE "; cancel", ""},
    {"ShiftAfterTheDelayOnlyChangesTheMode", nullptr, "⌥+ wait:0.2 ⇧+",
     OPTION_PIE "; drawn; modifiersChanged shift opt", ""},
    {"AnotherModifierAfterTheDelayCancelsToo", nullptr, "⌥+ wait:0.2 ⌃+",
     OPTION_PIE "; drawn; cancel", ""},
    {"AClickWithinTheDelayCancels", nullptr, "⌥+ wait:0.1 click ⌥-", OPTION_PIE "; cancel", ""},
    {"AKeyWhileHoldingCancelsAndTheKeyWorks", nullptr, "⌥+ wait:0.2 K ⌥-",
     OPTION_PIE "; drawn; cancel", "K↓ K↑"},
    {"TheGlobeKeyDoesNotCancel", nullptr, "⌥+ Globe wait:0.5 ⌥-",
     OPTION_PIE "; drawn; drawNow; release byKey", ""},
    {"PressedAgainAndLetGoCloses", nullptr, "⌥+ ⌥- ⌥+ ⌥-",
     OPTION_PIE "; drawNow; drawn; modifiersChanged opt; cancel", ""},
    {"AnotherModifierBetweenDisarmsTheSecondPress", nullptr, "⌥+ ⌥- ⌥+ ⌘+ ⌘- ⌥-",
     OPTION_PIE
     "; drawNow; drawn; modifiersChanged opt; modifiersChanged opt; modifiersChanged opt; "
     "modifiersChanged",
     ""},
    {"AKeyBetweenDisarmsTheSecondPress", nullptr, "⌥+ ⌥- ⌥+ J ⌥-",
     OPTION_PIE "; drawNow; drawn; modifiersChanged opt; modifiersChanged", ""},
    {"AKeyUsedWithModifiersPreventsTheModifierPie",
     [](HotkeyTest& t) { t.bind(A::appPie, -2, kCmdKey | kOptKey); }, "⌘+ C ⌥+ ⌥- ⌘-", "", "C↓ C↑"},
    {"TheSameModifiersFreshlyPressedOpenIt",
     [](HotkeyTest& t) { t.bind(A::appPie, -2, kCmdKey | kOptKey); }, "⌘+ ⌥+",
     "begin app drawAfter=0.15 held=0x180000; drawn", ""},
    {"FnIsPartOfTheChord", [](HotkeyTest& t) { t.bind(A::appPie, -2, kFnKey | kCtrlKey); },
     "fn+ ⌃+ wait:0.2", "begin app drawAfter=0.15 held=0x40000; drawn", ""},
    {"AFurtherWorkspaceKeyOpensTheWorkspacePie",
     [](HotkeyTest& t) {
       // Key -1 is Caps Lock and -2 means modifiers alone, so this list holds ⌘ Caps Lock and ⌃
       // held by itself.
       t.settings().setWorkspacePieKeys({{-1, kCmdKey}, {-2, kCtrlKey}});
     },
     "⌃+ wait:0.2", "begin workspace drawAfter=0.15 held=0x40000; drawn", ""},
    {"ItReplacesAStickyPieOfAnotherKind", [](HotkeyTest& t) { t.bind(A::windowPie, 13, kCtrlKey); },
     "⌃+ W ⌃- ⌥+ wait:0.2",
     "begin window; drawn; modifiersChanged; begin app drawAfter=0.15 held=0x80000; drawn", ""},
    {"QuickCommandTabNeverDrawsTheAppPie", nullptr, "⌃+ Tab ⌃-",
     "begin app drawAfter=0.08 preselect; release byKey", ""},
    {"CommandTabHeldDrawsIt", nullptr, "⌃+ Tab wait:0.1 ⌃-",
     "begin app drawAfter=0.08 preselect; drawn; release byKey", ""},
    {"TabStepsShiftTabStepsBackARepeatDoesNot", nullptr,
     "⌃+ Tab wait:0.1 Tab ⇧+ Tab ⇧- Tab↓ Tab↻ Tab↑ ⌃-",
     "begin app drawAfter=0.08 preselect; drawn; drawNow; key next; modifiersChanged shift ctrl; "
     "drawNow; key previous; modifiersChanged ctrl; drawNow; key next; release byKey",
     ""},
    {"OnAPagedPieLettingGoOnAnArrowFlipsAndKeepsIt",
     [](HotkeyTest& t) {
       // Both answers are needed: with two pages but no arrow under the pointer, letting ⌃ go
       // picks, as the next row shows. Here no release is sent, and the Tab pressed afterwards
       // without ⌃ still steps the open pie.
       t.pie().answers.pages = 2;
       t.pie().answers.onArrow = true;
     },
     "⌃+ Tab wait:0.1 ⌃- Tab", "begin app drawAfter=0.08 preselect; drawn; drawNow; key next", ""},
    {"OnAPagedPieLettingGoElsewherePicks", [](HotkeyTest& t) { t.pie().answers.pages = 2; },
     "⌃+ Tab wait:0.1 ⌃-", "begin app drawAfter=0.08 preselect; drawn; release byKey", ""},
    {"CommandTabClosesAnotherStickyPieAndOpensTheAppPie", nullptr, "⌥+ ⌥- ⌃+ Tab",
     OPTION_PIE
     "; drawNow; drawn; modifiersChanged ctrl; cancel; begin app drawAfter=0.08 preselect; drawn",
     ""},
    {"WithTheAppPieOffCommandTabGoesToTheSystem",
     [](HotkeyTest& t) { t.settings().setCmdTabAppPie(false); }, "⌘+ Tab Tab ⌘-", "",
     "Tab↓ Tab↑ Tab↓ Tab↑"},
    {"OtherModifiersWithCommandTabGoToTheSystem", nullptr, "⌘+ ⌃+ Tab ⌃- ⌘-", "", "Tab↓ Tab↑"},
    // The app pie's switcher is Super+Tab: Alt+Tab stays the window manager's.
    {"AltTabGoesToTheSystemWithTheAppPieOn", nullptr, "⌘+ Tab Tab ⌘-", "", "Tab↓ Tab↑ Tab↓ Tab↑"},
    {"ABoundCommandTabOpensItsPieWhenTheAppPieIsOff",
     [](HotkeyTest& t) {
       t.settings().setCmdTabAppPie(false);
       // 48 is Tab. Without this binding ⌘⌃Tab reaches the applications, as in
       // OtherModifiersWithCommandTabGoToTheSystem.
       t.bind(A::windowPie, 48, kCmdKey | kCtrlKey);
     },
     "⌘+ ⌃+ Tab", "begin window; drawn", ""},
};

#undef OPTION_PIE

// The row names become test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Hotkeys, ModifierSequences, ::testing::ValuesIn(kModifierSequences),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(HotkeyTest, ModifierOnlyCancellationsSayWhy) {
  bind(A::appPie, -2, kOptKey);
  start();
  // Four holds of ⌥, each ended by a different cause. The first two are cut off at 0.1 s, before
  // the pie draws, the last two at 0.2 s, after it has drawn. Letting ⌥ go in between lets the
  // next press start afresh.
  keys("⌥+ wait:0.1 ⌘+ ⌘- ⌥- ⌥+ wait:0.1 click ⌥- ⌥+ wait:0.2 K ⌥- ⌥+ wait:0.2 ⇪ ⌥-");
  // A count of exactly one also shows that no cancellation is logged under a second reason.
  for (const char* reason : {"another modifier", "a click", "a key", "Caps Lock"})
    EXPECT_EQ(logged(std::string("modifier-only shortcut cancelled: ") + reason), 1u) << reason;
}

TEST_F(HotkeyTest, ACommandTabReleaseQueuedBeforeThePieShowsKeepsItHidden) {
  start();
  keys("⌃+ Tab");
  // The drawing is due now and shows one main-queue turn later; in between the main thread is
  // busy while Super is let go.
  plat::mainLoop().postAfter(0.08, [] { plat::dispatch().sleep(0.01); });
  // 0.085 s lies inside the busy stretch from 0.08 to 0.09 s, so the let-go is waiting in the
  // queue by the time the main thread can show the pie.
  world().after(0.085, [this] { input().modifierUp(kCtrlKey); });
  advance(0.2);
  // There is no "drawn" here, unlike the CommandTabHeldDrawsIt row, where ⌃ is held until 0.1 s.
  EXPECT_EQ(pieSays(), "begin app drawAfter=0.08 preselect; release byKey");
}

TEST_F(HotkeyTest, CommandTabInAOneAppWorkspace) {
  start();
  settings().setCmdTabAppPie(false);
  Pid a = launchReady("com.example.A");
  Pid b = launchReady("com.example.B");
  // The order matters: B ends up in front with A just behind it, so one Tab step in the switcher
  // lands on A, which the frontmost check at the end relies on.
  desk().activate(a);
  desk().activate(b);
  hk().setSoloWorkspace(true);
  clear();
  // Tapped: nothing at all.
  keys("⌘+ Tab ⌘- wait:0.5");
  // The tap is swallowed whole: the application in front does not get the Tab either.
  EXPECT_EQ(appsGot(), "");
  EXPECT_EQ(logged("Cmd+Tab in a one-app workspace: nothing"), 1u);
  EXPECT_FALSE(input().switcherShown());
  // Held for 0.3 s: the system's switcher shows, and letting ⌘ go picks there.
  keys("⌘+ Tab↓ wait:0.35");
  EXPECT_EQ(logged("Cmd+Tab in a one-app workspace: held, showing the switcher"), 1u);
  EXPECT_TRUE(input().switcherShown());
  // Tab comes up first and ⌘ last, since it is letting ⌘ go that makes the choice.
  keys("Tab↑ ⌘-");
  EXPECT_EQ(desk().frontmostPid(), a);
  EXPECT_TRUE(WindowTracker::shared().switchChosen().has_value());
}

TEST_F(HotkeyTest, EscInTheSystemsSwitcherReportsNoChoice) {
  start();
  settings().setCmdTabAppPie(false);
  launchReady("com.example.A");
  clear();
  // Esc is pressed while ⌘ is still down, so the switcher is already dismissed when ⌘ comes up and
  // there is nothing to choose.
  keys("⌘+ Tab Esc ⌘-");
  EXPECT_EQ(appsGot(), "Tab↓ Tab↑ Esc↓ Esc↑");
  EXPECT_FALSE(WindowTracker::shared().switchChosen().has_value());
  // The same sequence without Esc does report a choice, which shows that the empty result above
  // comes from Esc and not from a tracker that never hears of switches.
  keys("⌘+ Tab ⌘-");
  EXPECT_TRUE(WindowTracker::shared().switchChosen().has_value());
}

}  // namespace
}  // namespace vemble::test
