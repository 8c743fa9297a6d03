// Keys and clicks while a pie is open, the direct workspace hotkeys, hyper digits and the trailing
// taps of a hyper key.

#include <gtest/gtest.h>

#include "input/HotkeyFixture.h"
#include "platform/sim/WindowStack.h"
#include "settings/SettingsWindowController.h"
#include "tracking/WindowTracker.h"

namespace vemble::test {
namespace {

using A = HotkeyAction;

struct OpenPieKeys {
  const char* name;
  void (*setup)(HotkeyTest&);
  const char* steps;
  const char* pie;
  const char* apps;
};

// The app pie on ⌃⌥A, the window pie on ⌃⌥W; each row opens one and leaves it open (a tap), then
// presses keys in it.
class KeysInAnOpenPie : public HotkeyTest, public ::testing::WithParamInterface<OpenPieKeys> {};

TEST_P(KeysInAnOpenPie, DriveThePieOrPass) {
  const OpenPieKeys& row = GetParam();
  bind(A::appPie, 0, kCtrlKey | kOptKey);
  bind(A::windowPie, 13, kCtrlKey | kOptKey);
  if (row.setup) row.setup(*this);
  start();
  keys(row.steps);
  advance(1);
  EXPECT_EQ(pieSays(), row.pie) << row.steps;
  EXPECT_EQ(appsGot(), row.apps) << row.steps;
}

// Open and left open by a tap; the modifiers let go.
#define WINDOW_PIE "⌃+ ⌥+ W ⌥- ⌃- "
#define APP_PIE "⌃+ ⌥+ A ⌥- ⌃- "
#define WORKSPACE_PIE "⌘+ ⇪ ⌘- "
#define OPENED_WINDOW "begin window; drawn; modifiersChanged ctrl; modifiersChanged"
#define OPENED_APP "begin app; drawn; modifiersChanged ctrl; modifiersChanged"
#define OPENED_WORKSPACE "begin workspace; drawn"

const OpenPieKeys kOpenPieKeys[] = {
    {"EscCloses", nullptr, WINDOW_PIE "Esc", OPENED_WINDOW "; cancel", ""},
    {"CommandCPassesWhenThePieHasNoCommand", nullptr, "⌃+ ⌥+ W↓ ⌘+ C",
     "begin window; drawn; modifiersChanged ctrl opt", "C↓ C↑"},
    {"CAloneIsSwallowed", nullptr, WINDOW_PIE "C", OPENED_WINDOW, ""},
    {"ShiftCAloneIsSwallowed", nullptr, WINDOW_PIE "⇧+ C", OPENED_WINDOW "; modifiersChanged shift",
     ""},
    {"ShiftCPassesWhileThePiesControlIsHeld", nullptr, "⌃+ ⌥+ W ⌥- ⇧+ C",
     "begin window; drawn; modifiersChanged ctrl; modifiersChanged shift ctrl", "C↓ C↑"},
    {"AnotherWindowPieKeyIsSwallowed", nullptr, WINDOW_PIE "⌃+ ` ⌃-",
     OPENED_WINDOW "; modifiersChanged ctrl; modifiersChanged", ""},
    {"TheAppPieKeyInTheWorkspacePieSwitches", nullptr, WORKSPACE_PIE "⌃+ ⌥+ A↓",
     OPENED_WORKSPACE "; modifiersChanged ctrl; modifiersChanged ctrl opt; begin app; drawn", ""},
    {"WInTheAppPieClosesTheAppsRecentWindow", nullptr, APP_PIE "W", OPENED_APP "; key close", ""},
    {"ThePiesOwnKeyAgainClosesIt", nullptr, WINDOW_PIE "W", OPENED_WINDOW "; cancel", ""},
    {"WInTheWorkspacePieIsNothing", nullptr, WORKSPACE_PIE "W", OPENED_WORKSPACE, ""},
    {"DeleteInTheWindowPieCloses", nullptr, WINDOW_PIE "Del", OPENED_WINDOW "; key close", ""},
    {"ForwardDeleteActsAsDelete", nullptr, WINDOW_PIE "FwdDel", OPENED_WINDOW "; key close", ""},
    {"MInTheWindowPieMinimizesOnceWhileRepeating", nullptr, WINDOW_PIE "M↓ M↻ M↻ M↑",
     OPENED_WINDOW "; key minimize", ""},
    {"QInTheAppPieQuits", nullptr, APP_PIE "Q", OPENED_APP "; key quit", ""},
    {"DeleteInTheAppPieClosesItsWindowsHere", nullptr, APP_PIE "Del",
     OPENED_APP "; keyPressed closeHere", ""},
    {"ADeleteKeptByItsBadgeKeepsThePie", [](HotkeyTest& t) { t.pie().answers.keptKey = true; },
     APP_PIE "Del", OPENED_APP "; pressKeptKey closeHere", ""},
    {"OInTheAppPieOpensTheWorkspacesApps", nullptr, APP_PIE "O", OPENED_APP "; openApps", ""},
    {"ReturnInTheWorkspacePieRenames", nullptr, WORKSPACE_PIE "Return",
     OPENED_WORKSPACE "; keyPressed rename", ""},
    {"ReturnInTheWindowPieIsAPlainPick", nullptr, WINDOW_PIE "Return",
     OPENED_WINDOW "; keyPressed plain", ""},
    {"EnterActsAsReturn", nullptr, WINDOW_PIE "Enter", OPENED_WINDOW "; keyPressed plain", ""},
    {"ControlReturnIsAPlainPickWhenControlIsThePiesOwn", nullptr, WINDOW_PIE "⌃+ Return",
     OPENED_WINDOW "; modifiersChanged ctrl; keyPressed plain", ""},
    {"ControlOInAPieOfCommandIsAnotherToolsShortcut", nullptr, WORKSPACE_PIE "⌃+ O",
     OPENED_WORKSPACE "; modifiersChanged ctrl", "O↓ O↑"},
    {"CommandOInAPieOfCommandOpensApps", nullptr, WORKSPACE_PIE "⌘+ O",
     OPENED_WORKSPACE "; modifiersChanged; openApps", ""},
    {"DeleteInTheWorkspacePieDeletes", nullptr, WORKSPACE_PIE "Del",
     OPENED_WORKSPACE "; keyPressed delete", ""},
    {"OptionDeleteInTheWorkspacePieDeletesTheOtherWay", nullptr, WORKSPACE_PIE "⌥+ Del",
     OPENED_WORKSPACE "; modifiersChanged opt; keyPressed deleteOther", ""},
    {"OInTheWorkspacePieOpensApps", nullptr, WORKSPACE_PIE "O", OPENED_WORKSPACE "; openApps", ""},
    {"SpacePicksTheSelection", nullptr, WINDOW_PIE "Space", OPENED_WINDOW "; key select", ""},
    {"SpaceOnAPagedPieTurnsThePageOnAnArrow",
     [](HotkeyTest& t) {
       t.pie().answers.pages = 2;
       t.pie().answers.onArrow = true;
     },
     WINDOW_PIE "Space", OPENED_WINDOW, ""},
    {"SpaceOnAPagedPieElsewherePicks", [](HotkeyTest& t) { t.pie().answers.pages = 2; },
     WINDOW_PIE "Space", OPENED_WINDOW "; key select", ""},
    {"TabStepsForwardAndShiftTabBack", nullptr, WINDOW_PIE "Tab ⇧+ Tab",
     OPENED_WINDOW "; key next; modifiersChanged shift; key previous", ""},
    // A step puts the arrow's code among the swallowed key-ups, so its auto-repeats are swallowed.
    {"ArrowsStepButTheirRepeatsAreSwallowed", nullptr, WINDOW_PIE "→ ←↓ ←↻ ←↑",
     OPENED_WINDOW "; key next; key previous", ""},
    {"ShiftArrowsAreSwallowed", nullptr, WINDOW_PIE "⇧+ →",
     OPENED_WINDOW "; modifiersChanged shift", ""},
    {"ADirectHotkeySwitchesWithThePieOpen", nullptr, WINDOW_PIE "⌃+ 2",
     OPENED_WINDOW "; modifiersChanged ctrl", ""},
    {"AHeldOptionOfThePieIsNotThePieKeys", nullptr, "⌃+ ⌥+ W↓ Del",
     "begin window; drawn; key close", ""},
    {"AnOptionOfThePiesOwnShortcutStillMatches", nullptr, WINDOW_PIE "⌥+ M",
     OPENED_WINDOW "; modifiersChanged opt; key minimize", ""},
    {"CommandWithAPieKeyStillMatches", nullptr, WINDOW_PIE "⌘+ M",
     OPENED_WINDOW "; modifiersChanged; key minimize", ""},
};

#undef WINDOW_PIE
#undef APP_PIE
#undef WORKSPACE_PIE
#undef OPENED_WINDOW
#undef OPENED_APP
#undef OPENED_WORKSPACE

INSTANTIATE_TEST_SUITE_P(Hotkeys, KeysInAnOpenPie, ::testing::ValuesIn(kOpenPieKeys),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(HotkeyTest, CommaOpensTheSettingsOnThePiesPage) {
  bind(A::appPie, 0, kCtrlKey | kOptKey);
  bind(A::windowPie, 13, kCtrlKey | kOptKey);
  start();
  keys("⌘+ ⇪ ⌘- , ⌃+ ⌥+ A , W , ⌥- ⌃-");
  EXPECT_EQ(SettingsWindowController::shared().shown(),
            (std::vector<std::optional<SettingsPane>>{
                SettingsPane::workspaces, SettingsPane::appPie, SettingsPane::windowPie}));
  EXPECT_EQ(appsGot(), "");
  EXPECT_EQ(pieSays(),
            "begin workspace; drawn; finish animated; begin app; drawn; finish animated; begin "
            "window; drawn; finish animated");
}

TEST_F(HotkeyTest, DirectWorkspaceHotkeys) {
  start(3);
  EXPECT_EQ(active(), 1);
  keys("⌃+ 3↓ 3↻ 3↻ 3↑");
  EXPECT_EQ(active(), 3);
  EXPECT_EQ(world().log().count("Workspaces", "switched to workspace"), 1u);
  keys("← ←");
  EXPECT_EQ(active(), 1);
  keys("← → 5 ⌃-");
  EXPECT_EQ(active(), 2);
  // ⌃5 with three workspaces is no hotkey; plain digits are none either.
  keys("1");
  EXPECT_EQ(appsGot(), "5↓ 5↑ 1↓ 1↑");
  EXPECT_EQ(active(), 2);
  // A rebinding reaches the tap at once.
  bind(A::workspaceNumber, 18, kCmdKey | kOptKey);
  keys("⌘+ ⌥+ 3 ⌥- ⌘-");
  EXPECT_EQ(active(), 3);
}

TEST_F(HotkeyTest, HyperDigitsGoToTheWorkspaceAndReachTheAppAsF18) {
  start(3);
  configure([](HotkeyManager::Config& c) { c.hyperNumbers = true; });
  keys("F20↓ 3↓ 3↻ 3↑ F20↑");
  EXPECT_EQ(active(), 3);
  EXPECT_EQ(appsGot(), "F20↓ F18↓ F18↻ F18↑ F20↑");
  clear();
  // Beyond the number of workspaces, with other modifiers, or without Caps Lock held: the digit.
  keys("F20↓ 4 ⌃+ 2 ⌃- F20↑ 2");
  EXPECT_EQ(appsGot(), "F20↓ 4↓ 4↑ F20↑ 2↓ 2↑");
  EXPECT_EQ(active(), 2);  // ⌃2 is the direct hotkey
  clear();
  // All four modifiers of a hyper key count as none; ⌘ with Caps Lock holds nothing.
  keys("⌃+ ⌥+ ⇧+ ⌘+ F20↓ 1 F20↑ ⌘- ⇧- ⌥- ⌃-");
  EXPECT_EQ(active(), 2);
  keys("F20↓ ⌃+ ⌥+ ⇧+ ⌘+ 1 ⌘- ⇧- ⌥- ⌃- F20↑");
  EXPECT_EQ(active(), 1);
  clear();
  configure([](HotkeyManager::Config& c) { c.hyperNumbers = false; });
  keys("F20↓ 3 F20↑");
  EXPECT_EQ(active(), 1);
  EXPECT_EQ(appsGot(), "F20↓ 3↓ 3↑ F20↑");
}

TEST_F(HotkeyTest, TrailingTapsOfAReleasedHyperKeyAreSwallowed) {
  // Karabiner-Elements makes Caps Lock a hyper key (⌘ added to ⌃⌥⇧).
  karabiner(karabinerRule("left_command", R"("left_control", "left_option", "left_shift")", true));
  start();
  auto chord = [&](uint64_t flags) {
    input().setModifiers(flags, 59);
    advance(0);
  };
  // ⌘ held, the hyper key pressed and let go with everything else: the let-go is now.
  auto hyperLetGo = [&] {
    keys("⌘+ wait:0.2");
    chord(kShiftKey | kCtrlKey | kOptKey | kCmdKey);
    keys("wait:0.5");
    chord(0);
  };
  hyperLetGo();
  keys("wait:0.29 tool:Esc↓ tool:Esc↑");
  hyperLetGo();
  keys("wait:0.07 tool:K↓ tool:K↑");
  hyperLetGo();
  keys("wait:0.1 tool:K↓ tool:K↑");
  // From the keyboard itself nothing is a trailing tap; after 0.3 s the guard is gone.
  hyperLetGo();
  keys("Esc wait:0.31 tool:Esc↓ tool:Esc↑");
  EXPECT_EQ(appsGot(), "K↓ K↑ Esc↓ Esc↑ Esc↓ Esc↑");
  EXPECT_EQ(swallowed(), "Esc↓ Esc↑ K↓ K↑");
  EXPECT_EQ(logged("after Caps Lock swallowed (already read as Caps Lock)"), 2u);
  // A Caps Lock toggle the tool sends is swallowed and the lock state put back.
  hyperLetGo();
  input().capsLock();
  advance(0);
  plat::TapEvent toggle;
  toggle.type = plat::EvType::FlagsChanged;
  toggle.key = 57;
  input().post(KeyScript::kToolPid, toggle);
  advance(0.1);
  EXPECT_FALSE(plat::capsLock().isOn());
  EXPECT_EQ(world().journal().countOf({"input", "swallow", "flagsChanged 57"}), 1u);
}

TEST_F(HotkeyTest, ClicksWithNoPieGoToTheAppAndTheTracker) {
  start();
  keys("click");
  EXPECT_EQ(mouseGot(), "leftDown leftUp");
  EXPECT_TRUE(WindowTracker::shared().clickedRecently());
}

TEST_F(HotkeyTest, ClicksAndDragsInAnOpenPie) {
  bind(A::windowPie, 13, kCtrlKey | kOptKey);
  start();
  // A press that moves 3.9 pt is a click: it picks.
  keys("⌃+ ⌥+ W ⌥- ⌃- at:720,450 down move:3.9,0 up");
  EXPECT_EQ(pieSays(), "begin window; drawn; modifiersChanged ctrl; modifiersChanged; release");
  EXPECT_EQ(mouseGot(), "mouseMoved");
  clear();
  // 4 pt is a drag: the application sees only moves, and the drop ends the drag.
  pie().answers.reorderable = true;
  pie().answers.reorderDropped = true;
  keys("⌃+ ⌥+ W ⌥- ⌃- at:720,450 down move:2,0 move:2,0 move:2,0 up");
  EXPECT_EQ(mouseGot(), "mouseMoved mouseMoved mouseMoved");
  EXPECT_EQ(pieSays(),
            "begin window; drawn; modifiersChanged ctrl; modifiersChanged; beginDrag 724,450; "
            "endDrag");
  EXPECT_TRUE(pie().hasPie());
  clear();
  // A drag that drops nothing ends like a click.
  pie().answers.reorderDropped = false;
  keys("at:720,450 down move:5,5 up");
  EXPECT_EQ(pieSays(), "beginDrag 725,445; endDrag; release");
}

TEST_F(HotkeyTest, RightClickCancelsUnlessItIsOnAWindowAboveThePie) {
  bind(A::windowPie, 13, kCtrlKey | kOptKey);
  start();
  Pid tool = launchReady("com.example.Overlay");
  desk().openWindow(tool, {.title = "HUD",
                           .frame = {600, 300, 200, 200},
                           .level = plat::sim::level::kPopUpMenu + 2,
                           .focus = false});
  keys("⌃+ ⌥+ W ⌥- ⌃- at:650,350 right click at:100,100 right");
  EXPECT_EQ(mouseGot(), "rightDown leftDown leftUp");
  EXPECT_EQ(logged("click passed to Overlay above the pie"), 1u);
  EXPECT_EQ(pieSays(), "begin window; drawn; modifiersChanged ctrl; modifiersChanged; cancel");
  // A window barely above the pie's own level, or invisible, does not count.
  keys("⌃+ ⌥+ W ⌥- ⌃-");
  desk().openWindow(tool, {.title = "Low",
                           .frame = {0, 0, 50, 50},
                           .level = plat::sim::level::kPopUpMenu + 1,
                           .focus = false});
  desk().openWindow(tool, {.title = "Clear",
                           .frame = {0, 0, 50, 50},
                           .level = plat::sim::level::kPopUpMenu + 5,
                           .alpha = 0,
                           .focus = false});
  keys("at:10,10 right");
  EXPECT_FALSE(pie().hasPie());
}

TEST_F(HotkeyTest, PressingTheTipsCloseBoxDismissesTheTip) {
  bind(A::windowPie, 13, kCtrlKey | kOptKey);
  start();
  pie().answers.tip = "pinTip";
  keys("⌃+ ⌥+ W ⌥- ⌃-");
  // From screen space: 900 − (500 + 20) = 380 from the top.
  hk().setTipClose(ScreenRect{100, 500, 20, 20});
  clear();
  keys("at:110,390 click");
  EXPECT_EQ(pieSays(), "hideTip animated");
  EXPECT_EQ(mouseGot(), "");
  EXPECT_EQ(settings().pieTipsDismissed(), (std::vector<std::string>{"pinTip"}));
  EXPECT_EQ(logged("pie tip dismissed: pinTip"), 1u);
  // Used once: the next press there belongs to the pie.
  keys("click");
  EXPECT_EQ(pieSays(), "hideTip animated; release");
}

}  // namespace
}  // namespace vemble::test
