// Pie shortcuts and hold sessions: which pie a key opens, and how letting it go picks, closes or
// leaves the pie open.

#include <gtest/gtest.h>

#include "input/HotkeyFixture.h"

namespace vemble::test {
namespace {

using A = HotkeyAction;

// One key sequence with what the pie menu was asked and what the applications got.
struct Sequence {
  const char* name;
  void (*setup)(HotkeyTest&);
  const char* steps;
  const char* pie;
  const char* apps;
};

// The app pie on ⌃⌥A and the window pie on ⌃⌥W; the workspace pie keeps ⌘ Caps Lock and the
// system's next-window key (Super+`, the stored ⌃) opens the window pie as a switcher.
void twoPies(HotkeyTest& t) {
  t.bind(A::appPie, 0, kCtrlKey | kOptKey);
  t.bind(A::windowPie, 13, kCtrlKey | kOptKey);
}

// A further key of the workspace pie: ⌃⌥G.
void furtherWorkspaceKey(HotkeyTest& t) {
  t.settings().setWorkspacePieKeys({{-1, kCmdKey}, {5, kCtrlKey | kOptKey}});
}
// Two further keys of the workspace pie: ⌃⌥G and ⌃⌥K.
void twoFurtherWorkspaceKeys(HotkeyTest& t) {
  t.settings().setWorkspacePieKeys(
      {{-1, kCmdKey}, {5, kCtrlKey | kOptKey}, {40, kCtrlKey | kOptKey}});
}
// The key-mapping tool sends F19 for Caps Lock.
void capsAlias(HotkeyTest& t) {
  t.hidutilMaps({{0x700000039, 0x70000006E}});
}

// Karabiner-Elements sends Esc for a tap of Caps Lock alone.
void escapeAlone(HotkeyTest& t) {
  t.karabiner(HotkeyTest::karabinerRule("left_control", "", true));
}

class KeySequences : public HotkeyTest, public ::testing::WithParamInterface<Sequence> {};

TEST_P(KeySequences, AskThePieAndReachTheApps) {
  const Sequence& s = GetParam();
  twoPies(*this);
  if (s.setup) s.setup(*this);
  start();
  keys(s.steps);
  advance(1);
  EXPECT_EQ(pieSays(), s.pie) << s.steps;
  EXPECT_EQ(appsGot(), s.apps) << s.steps;
}

const Sequence kSequences[] = {
    {"HeldAndLetGoAfterHalfASecondCloses", nullptr, "⌃+ ⌥+ W↓ wait:0.5 W↑ ⌥- ⌃-",
     "begin window; drawn; release ctrl byKey", ""},
    {"HeldPastThreeTenthsCloses", nullptr, "⌃+ ⌥+ W↓ wait:0.31 W↑ ⌥- ⌃-",
     "begin window; drawn; release ctrl byKey", ""},
    {"TappedItStaysOpen", nullptr, "⌃+ ⌥+ W ⌥- ⌃-",
     "begin window; drawn; modifiersChanged ctrl; modifiersChanged", ""},
    {"HeldJustUnderThreeTenthsStaysOpen", nullptr, "⌃+ ⌥+ W↓ wait:0.29 W↑", "begin window; drawn",
     ""},
    {"AppPieHeldAndLetGo", nullptr, "⌃+ ⌥+ A↓ wait:0.5 A↑ ⌥- ⌃-",
     "begin app; drawn; release ctrl byKey", ""},
    {"AppPieTapped", nullptr, "⌃+ ⌥+ A ⌥- ⌃-",
     "begin app; drawn; modifiersChanged ctrl; modifiersChanged", ""},
    {"AppPieTappedTwice", nullptr, "⌃+ ⌥+ A A ⌥- ⌃-", "begin app; drawn; cancel", ""},
    {"AppPieHeldPastThreeTenths", nullptr, "⌃+ ⌥+ A↓ wait:0.31 A↑ ⌥- ⌃-",
     "begin app; drawn; release ctrl byKey", ""},
    {"FurtherWorkspaceKeyHeldAndLetGo", furtherWorkspaceKey, "⌃+ ⌥+ G↓ wait:0.5 G↑ ⌥- ⌃-",
     "begin workspace; drawn; release ctrl byKey", ""},
    {"FurtherWorkspaceKeyTapped", furtherWorkspaceKey, "⌃+ ⌥+ G ⌥- ⌃-",
     "begin workspace; drawn; modifiersChanged ctrl; modifiersChanged", ""},
    {"FurtherWorkspaceKeyTappedTwice", furtherWorkspaceKey, "⌃+ ⌥+ G G ⌥- ⌃-",
     "begin workspace; drawn; cancel", ""},
    {"FurtherWorkspaceKeyHeldPastThreeTenths", furtherWorkspaceKey, "⌃+ ⌥+ G↓ wait:0.31 G↑",
     "begin workspace; drawn; release ctrl byKey", ""},
    {"RawCapsLockTappedStaysOpen", nullptr, "⌘+ ⇪ ⌘-", "begin workspace; drawn", ""},
    {"RawCapsLockPressedTwiceCloses", nullptr, "⌘+ ⇪ ⌘- ⌘+ ⇪ ⌘-",
     "begin workspace; drawn; modifiersChanged; cancel", ""},
    {"RawCapsLockHeldPastThreeTenths", nullptr, "⌘+ ⇪ wait:0.31 ⌘-",
     "begin workspace; drawn; release byKey", ""},
    {"AnAliasTappedStaysOpen", capsAlias, "⌘+ tool:F19↓ tool:F19↑ ⌘-",
     "begin workspace; drawn; modifiersChanged", ""},
    {"AnAliasHeldPastThreeTenths", capsAlias, "⌘+ tool:F19↓ wait:0.31 tool:F19↑",
     "begin workspace; drawn; release byKey", ""},
    {"TheWindowSwitcherTappedTwicePicksTwice", nullptr, "⌃+ ` ` ⌃-",
     "begin window drawAfter=0.08 switcher; release ctrl byKey; begin window drawAfter=0.08 "
     "switcher; release ctrl byKey",
     ""},
    {"TappedTwiceTheSecondPressCloses", nullptr, "⌃+ ⌥+ W W ⌥- ⌃-", "begin window; drawn; cancel",
     ""},
    {"AnAutoRepeatWhileHeldChangesNothing", nullptr, "⌃+ ⌥+ W↓ W↻ W↻ wait:0.5 W↑",
     "begin window; drawn; release ctrl byKey", ""},
    {"MovedTwentyScaledPointsCloses", nullptr, "⌃+ ⌥+ W↓ move:22,0 W↑",
     "begin window; drawn; release ctrl byKey", ""},
    {"MovedLessStaysOpen", nullptr, "⌃+ ⌥+ W↓ move:21,0 W↑", "begin window; drawn", ""},
    {"ShiftWithTheWindowKeyOpensItBackward", nullptr, "⌃+ ⌥+ ⇧+ W↓",
     "begin window(backward) shiftIsKey; drawn", ""},
    {"ShiftWithTheAppKeyLeavesShiftToThePie", nullptr, "⌃+ ⌥+ ⇧+ A↓", "begin app; drawn", ""},
    {"AnExactBindingWithShiftWins",
     [](HotkeyTest& t) { t.bind(A::appPie, 13, kCtrlKey | kOptKey | kShiftKey); }, "⌃+ ⌥+ ⇧+ W↓",
     "begin app shiftIsKey; drawn", ""},
    {"AnExtraCommandOpensNothing", nullptr, "⌘+ ⌃+ ⌥+ W ⌥- ⌃- ⌘-", "", "W↓ W↑"},
    {"TheWindowSwitcherTappedPicksAtOnce", nullptr, "⌃+ `↓ wait:0.1 `↑ ⌃-",
     "begin window drawAfter=0.08 switcher; drawn; release ctrl byKey", ""},
    {"TheWindowSwitcherTappedBeforeItDrawsNeverDraws", nullptr, "⌃+ `↓ wait:0.05 `↑ ⌃-",
     "begin window drawAfter=0.08 switcher; release ctrl byKey", ""},
    {"TheWindowSwitcherHeldDecidesOnRelease", nullptr, "⌃+ `↓ wait:0.5 `↑ ⌃-",
     "begin window drawAfter=0.08 switcher; drawn; release ctrl byKey", ""},
    {"TheWindowSwitchersCommandLetGoEndsIt", nullptr, "⌃+ `↓ wait:0.1 ⌃- `↑",
     "begin window drawAfter=0.08 switcher; drawn; release byKey", ""},
    {"ShiftWithTheSwitcherStepsBackward", nullptr, "⌃+ ⇧+ `↓",
     "begin window(backward) drawAfter=0.08 switcher shiftIsKey; drawn", ""},
    {"RawCapsLockHeldThenCommandLetGo", nullptr, "⌘+ ⇪ wait:0.5 ⌘-",
     "begin workspace; drawn; release byKey", ""},
    {"RawCapsLockTheNextPressEndsTheHold", nullptr, "⌘+ ⇪ wait:0.5 ⇪ ⌘-",
     "begin workspace; drawn; release byKey", ""},
    {"RawCapsLockTappedStaysOpenAndTheThirdPressCloses", nullptr, "⌘+ ⇪ ⇪ ⇪ ⌘-",
     "begin workspace; drawn; cancel", ""},
    {"RawCapsLockOpensNothingWhileTheWorkspacePieIsOff",
     [](HotkeyTest& t) { t.settings().store(std::vector<int64_t>{}, A::workspacePie); }, "⌘+ ⇪ ⌘-",
     "", ""},
    {"AnAliasPostedByAToolIsCapsLock", capsAlias, "⌘+ tool:F19↓ wait:0.5 tool:F19↑ ⌘-",
     "begin workspace; drawn; release byKey", ""},
    {"AnAliasTappedStaysOpenAndItsSecondPressCloses", capsAlias,
     "⌘+ tool:F19↓ tool:F19↑ tool:F19↓ tool:F19↑ ⌘-", "begin workspace; drawn; cancel", ""},
    {"TheAliasKeyFromTheKeyboardItselfIsNoCapsLock", capsAlias, "⌘+ F19 ⌘-", "", "F19↓ F19↑"},
    {"EscWithModifiersFromTheRemapperIsCapsLock", escapeAlone, "⌘+ tool:Esc↓ wait:0.5 tool:Esc↑ ⌘-",
     "begin workspace; drawn; release byKey", ""},
    {"PlainEscFromTheRemapperStaysEsc", escapeAlone, "tool:Esc↓ tool:Esc↑", "", "Esc↓ Esc↑"},
    {"OptionEscStaysEscWhenOptionCapsLockOpensNothing", escapeAlone, "⌥+ tool:Esc↓ tool:Esc↑ ⌥-",
     "", "Esc↓ Esc↑"},
    {"OnAPageArrowTheLetGoTurnsThePageAndStaysOpen",
     [](HotkeyTest& t) { t.pie().answers.onArrow = true; }, "⌃+ ⌥+ W↓ wait:0.5 W↑",
     "begin window; drawn", ""},
    {"ALetGoThatPicksClosesAtOnce", [](HotkeyTest& t) { t.pie().answers.keyReleasePicks = true; },
     "⌃+ ⌥+ W", "begin window; drawn; release ctrl byKey", ""},
    {"LetGoWithTheButtonDownTheMouseUpDecides", nullptr, "⌃+ ⌥+ W↓ down W↑ wait:0.5 up",
     "begin window; drawn; release ctrl opt", ""},
    {"AnotherPiesKeySwitchesPies", nullptr, "⌃+ ⌥+ W A", "begin window; drawn; begin app; drawn",
     ""},
    {"TheWindowPiesOtherKeyKeepsTheWindowPie", nullptr, "⌃+ ⌥+ W ⌃- ⌥- ⌃+ ` ⌃-",
     "begin window; drawn; modifiersChanged opt; modifiersChanged; modifiersChanged ctrl; "
     "modifiersChanged",
     ""},
    {"ReturnWithNoPieReachesTheApp", nullptr, "Return", "", "Return↓ Return↑"},
    {"AnotherWorkspacePieKeyClosesAStickyWorkspacePie", furtherWorkspaceKey, "⌘+ ⇪ ⌘- ⌃+ ⌥+ G",
     "begin workspace; drawn; modifiersChanged ctrl; modifiersChanged ctrl opt; cancel", ""},
    // While the hold is on, the other key neither closes the pie nor opens it again, and neither
    // its press nor its release reaches the application; the hold ends as it would have.
    {"AnotherWorkspacePieKeyWhileThePieKeyIsHeldIsSwallowed", twoFurtherWorkspaceKeys,
     "⌃+ ⌥+ G↓ K wait:0.5 G↑ ⌥- ⌃-", "begin workspace; drawn; release ctrl byKey", ""},
    {"CapsLockClosesAStickyWorkspacePieOfAnotherKey", furtherWorkspaceKey, "⌃+ ⌥+ G ⌥- ⌃- ⌘+ ⇪",
     "begin workspace; drawn; modifiersChanged ctrl; modifiersChanged; modifiersChanged; cancel",
     ""},
    {"CapsLockOverAStickyPieOfAnotherKindSwitches", nullptr, "⌃+ ⌥+ W ⌥- ⌃- ⌘+ ⇪",
     "begin window; drawn; modifiersChanged ctrl; modifiersChanged; modifiersChanged; begin "
     "workspace; drawn",
     ""},
};

INSTANTIATE_TEST_SUITE_P(Hotkeys, KeySequences, ::testing::ValuesIn(kSequences),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(HotkeyTest, LettingGoLogsWhatTheReleaseDid) {
  twoPies(*this);
  start();
  keys("⌃+ ⌥+ W↓ wait:0.5 W↑ ⌥- ⌃-");
  keys("⌃+ `↓ wait:0.1 `↑ ⌃-");
  advance(1);
  std::vector<std::string> lines;
  for (const auto& l : world().log().lines())
    if (l.category == "Hotkeys") lines.push_back(l.text);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "key let go: moved=0pt after 0.50s -> closes",
                       "session ended (sticky 1)",
                       "key let go after 0.10s: Cmd+` tap",
                       "release: key-up 50",
                   }));
}

// The system toggles the lock as Caps Lock goes down; a Caps Lock that opens a pie puts it back
// at once, to what it was: the words typed while the pie is open or after it are as before.
TEST_F(HotkeyTest, ACapsLockPieKeyNeverChangesTheLock) {
  start();
  keys("⌘+ ⇪");
  EXPECT_TRUE(plat::capsLock().isOn());
  advance(0.05);
  EXPECT_FALSE(plat::capsLock().isOn()) << "the pie is open, the lock is back already";
  keys("wait:0.5 ⌘-");
  advance(0.05);
  EXPECT_FALSE(plat::capsLock().isOn());
  EXPECT_EQ(pieSays(), "begin workspace; drawn; release byKey");

  // Caps Lock alone is no pie key: it toggles the lock as ever. A pie key then leaves it on.
  clear();
  keys("⇪ wait:0.1");
  EXPECT_TRUE(plat::capsLock().isOn());
  keys("⌘+ ⇪ wait:0.1");
  EXPECT_TRUE(plat::capsLock().isOn()) << "on before the pie key, on after it";
  keys("wait:0.4 ⌘- wait:0.5");
  EXPECT_TRUE(plat::capsLock().isOn());
  EXPECT_EQ(pieSays(), "begin workspace; drawn; release byKey");
}

TEST_F(HotkeyTest, KeysThatOpenNothingSayWhichActionIsOff) {
  start();
  settings().store(std::vector<int64_t>{}, A::workspacePie);
  settings().store(std::vector<int64_t>{}, A::workspaceNumber);
  settings().store(std::vector<int64_t>{}, A::nextWorkspace);
  clear();
  keys("⌘+ ⇪ ⌘- ⌃+ 3 → ← ⌃-");
  EXPECT_EQ(logged("key passes: workspacePie is off"), 1u);
  EXPECT_EQ(logged("key passes: workspaceNumber is off"), 1u);
  EXPECT_EQ(logged("key passes: nextWorkspace is off"), 1u);
  EXPECT_EQ(logged("key passes"), 3u);
  EXPECT_EQ(appsGot(), "3↓ 3↑ →↓ →↑");
}

TEST_F(HotkeyTest, TheScriptedPieEndsOnlyThroughItsOwnCalls) {
  start();
  auto scripted = [&](bool sticky) {
    hk().beginScripted(PieKind::workspace(), sticky);
    pie().begin(PieKind::workspace(), 0, std::nullopt, false, std::nullopt, false, false);
  };
  // Held: the let-go follows the rules of a key (after 0.5 s it closes); no key ends the hold.
  scripted(false);
  keys("⌘+ ⌘- wait:0.5");
  hk().scriptedLetGo();
  advance(0);
  EXPECT_EQ(pieSays(), "begin workspace; drawn; modifiersChanged; modifiersChanged; release byKey");
  clear();
  scripted(false);
  advance(0.1);
  hk().scriptedLetGo();
  advance(0);
  EXPECT_EQ(pieSays(), "begin workspace; drawn");
  EXPECT_EQ(logged("scripted pie: key let go"), 1u);
  hk().scriptedClose();
  EXPECT_EQ(pieSays(), "begin workspace; drawn; cancel");
  // Sticky: the let-go does nothing, the close cancels.
  clear();
  scripted(true);
  hk().scriptedLetGo();
  advance(1);
  EXPECT_EQ(pieSays(), "begin workspace; drawn");
  hk().scriptedClose();
  EXPECT_EQ(pieSays(), "begin workspace; drawn; cancel");
  EXPECT_EQ(logged("scripted pie"), 0u);
}

}  // namespace
}  // namespace vemble::test
