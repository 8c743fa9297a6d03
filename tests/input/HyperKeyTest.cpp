// Caps Lock as a pie key when other tools stand in its way: the Caps Lock check's report applied to
// the hotkeys, the keyboards' own Caps Lock read from the devices (with Input Monitoring), and a
// hyper key made by Karabiner-Elements recognised from the timing of its modifiers.

#include <gtest/gtest.h>

#include "input/HotkeyFixture.h"
#include "platform/Screens.h"

namespace vemble::test {
namespace {

using A = HotkeyAction;

constexpr uint64_t kHyper = kShiftKey | kCtrlKey | kOptKey | kCmdKey;
// The keys that hold ⌘ and ⌥ on a Linux keyboard: Left Alt and Left Ctrl.
constexpr uint32_t kCapsUsage = 57, kLeftCmdUsage = 226, kLeftOptUsage = 224,
                   kRightShiftUsage = 229;

class HyperKeyTest : public HotkeyTest {
 public:
  // The table rows set the desktop up.
  using SimTest::desk;
  using SimTest::launchReady;
  // A key of a keyboard itself changes, as the devices report it.
  void hid(uint32_t usage, bool down, int keyboard = 1) {
    desk().keyboards().key(usage, down, keyboard);
    advance(0);
  }
  // The keyboard's own Caps Lock: its press toggles the lock and goes through the taps as the
  // Caps Lock flags change, and the device reports it.
  void capsDown(int keyboard = 1) {
    input().capsLock();
    advance(0);
    hid(kCapsUsage, true, keyboard);
  }
  void capsUp(int keyboard = 1) { hid(kCapsUsage, false, keyboard); }
  // ⌘ held on keyboard 1: on the device and in the events.
  void commandDown() {
    hid(kLeftCmdUsage, true);
    keys("⌘+");
  }
  void commandUp() {
    hid(kLeftCmdUsage, false);
    keys("⌘-");
  }
  // The held modifiers become `flags` in one change, as a remapping tool sends them.
  void chord(uint64_t flags) {
    input().setModifiers(flags, 59);
    advance(0);
  }
  std::vector<std::string> hotkeyLines(std::string_view part) {
    std::vector<std::string> out;
    for (const auto& line : world().log().find("Hotkeys", part)) out.push_back(line.text);
    return out;
  }
};

// ---- The report ----

struct ReportCase {
  const char* name;
  void (*setup)(HyperKeyTest&);
  const char* line;  // what the hotkeys' start logs about Caps Lock; empty: nothing
};

class ReportLines : public HyperKeyTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(ReportLines, SayHowCapsLockIsRead) {
  const ReportCase& c = GetParam();
  if (c.setup) c.setup(*this);
  Engine::setRunning(true);
  hk().start();
  advance(0.01);
  std::vector<std::string> lines = hotkeyLines("Caps Lock: ");
  if (*c.line)
    EXPECT_EQ(lines, std::vector<std::string>{c.line});
  else
    EXPECT_TRUE(lines.empty());
}

const ReportCase kReports[] = {
    {"NothingInTheWay", nullptr, ""},
    {"InputMonitoring", [](HyperKeyTest& t) { t.desk().listenAccess().setGranted(true); },
     "Caps Lock: not remapped, read as Caps Lock: the keyboard's own Caps Lock"},
    {"AnAliasAndRaycastsF20",
     [](HyperKeyTest& t) {
       t.hidutilMaps({{0x700000039, 0x70000006D}, {0x700000039, 0x70000006F}});
     },
     "Caps Lock: hidutil, read as Caps Lock: keycode 79 "},
    {"RaycastsF20Alone",
     [](HyperKeyTest& t) {
       t.desk().listenAccess().setGranted(true);
       t.hidutilMaps({{0x700000039, 0x70000006F}});
     },
     ""},
    {"KarabinersHyperKeyWithEscapeAlone",
     [](HyperKeyTest& t) {
       t.karabiner(HotkeyTest::karabinerRule(
           "left_command", R"("left_control", "left_option", "left_shift")", true));
     },
     "Caps Lock: karabiner, read as Caps Lock: Karabiner hyper 1e0000 ⌘Esc (Karabiner tap = "
     "Esc) "},
    {"HyperkeyWithoutInputMonitoring",
     [](HyperKeyTest& t) { t.launchReady("com.knollsoft.Hyperkey"); },
     "Caps Lock: hyperkey, read as Caps Lock: (needs Input Monitoring)"},
    {"HyperkeyWithInputMonitoring",
     [](HyperKeyTest& t) {
       t.desk().listenAccess().setGranted(true);
       t.launchReady("com.knollsoft.Hyperkey");
     },
     "Caps Lock: hyperkey, read as Caps Lock: the keyboard's own Caps Lock"},
};

INSTANTIATE_TEST_SUITE_P(Hotkeys, ReportLines, ::testing::ValuesIn(kReports),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(HyperKeyTest, ARemappingToolStartingOrQuittingRunsTheCheckAgainASecondLater) {
  start();
  auto checks = [this] {
    size_t n = 0;
    for (const auto& run : world().processes().runs()) n += run.argv.front() == "/usr/bin/hidutil";
    return n;
  };
  const size_t before = checks();
  const Pid other = launchReady("com.example.Editor");
  advance(2);
  EXPECT_EQ(checks(), before);
  const Pid tool = launchReady("org.pqrs.Karabiner-Menu");
  advance(0.99);
  EXPECT_EQ(checks(), before);
  advance(0.02);
  EXPECT_EQ(checks(), before + 1);
  desk().quit(tool);
  advance(0.99);
  EXPECT_EQ(checks(), before + 1);
  advance(0.02);
  const size_t afterQuit = checks();
  EXPECT_GT(afterQuit, before + 1);
  desk().quit(other);
  advance(2);
  EXPECT_EQ(checks(), afterQuit);
}

// ---- The keyboards' own Caps Lock ----

class OwnCapsLock : public HyperKeyTest {
 public:
  OwnCapsLock() {
    desk().listenAccess().setGranted(true);
    start();
  }
};

TEST_F(OwnCapsLock, APressAndReleaseOpenAndEndASessionAndTheLockGoesOff) {
  ASSERT_TRUE(desk().keyboards().isOpen());
  commandDown();
  capsDown();
  EXPECT_TRUE(plat::capsLock().isOn());
  EXPECT_EQ(pieSays(), "begin workspace; drawn");
  EXPECT_EQ(logged("keyboard's Caps Lock over 100000: pie"), 1u);
  advance(0.5);
  capsUp();
  advance(0.01);
  EXPECT_EQ(pieSays(), "begin workspace; drawn; release byKey");
  advance(0.28);
  EXPECT_TRUE(plat::capsLock().isOn());
  advance(0.01);  // 0.3 s after the release
  EXPECT_FALSE(plat::capsLock().isOn());
  EXPECT_EQ(swallowed(), "");  // the keyboard's own Caps Lock events pass untouched
}

TEST_F(OwnCapsLock, WhenTheDeviceSpeaksFirstTheLockGoesOffRightAfterThePress) {
  commandDown();
  hid(kCapsUsage, true);
  input().capsLock();  // its flags change finds the session open
  advance(0.049);
  EXPECT_TRUE(plat::capsLock().isOn());
  advance(0.001);
  EXPECT_FALSE(plat::capsLock().isOn());
  EXPECT_EQ(pieSays(), "begin workspace; drawn");
}

TEST_F(OwnCapsLock, AloneItOpensNothing) {
  capsDown();
  advance(0.5);
  capsUp();
  advance(1);
  EXPECT_EQ(pieSays(), "");
  EXPECT_TRUE(plat::capsLock().isOn());  // the user's own Caps Lock, left as it is
}

TEST_F(OwnCapsLock, HeldOnTwoKeyboardsItIsOnePressAndOneRelease) {
  commandDown();
  capsDown(1);
  hid(kCapsUsage, true, 2);
  advance(0.5);
  capsUp(1);
  advance(0.5);
  EXPECT_EQ(pieSays(), "begin workspace; drawn");
  capsUp(2);
  advance(0.01);
  EXPECT_EQ(pieSays(), "begin workspace; drawn; release byKey");
  // Releases beyond the presses change nothing.
  capsUp(2);
  capsDown(2);
  advance(0.5);
  capsUp(2);
  advance(0.01);
  EXPECT_EQ(pieSays(),
            "begin workspace; drawn; release byKey; begin workspace; drawn; release byKey");
}

TEST_F(OwnCapsLock, PressedAgainWhileItsPieStaysOpenCloses) {
  commandDown();
  capsDown();
  capsUp();  // a tap: the pie stays open
  advance(0.1);
  EXPECT_EQ(pieSays(), "begin workspace; drawn");
  capsDown();
  advance(0.01);
  EXPECT_EQ(pieSays(), "begin workspace; drawn; cancel");
  EXPECT_EQ(logged("keyboard's Caps Lock pressed again: close"), 1u);
  capsUp();
  advance(0.3);
  EXPECT_FALSE(plat::capsLock().isOn());
}

TEST_F(OwnCapsLock, ModifiersAddedOnTheKeyboardActOnThePick) {
  commandDown();
  capsDown();
  hid(kLeftOptUsage, true);
  keys("⌥+");
  hid(kRightShiftUsage, true);
  keys("⇧+");
  advance(0.5);
  capsUp();
  advance(0.01);
  // The events' own ⌥ and ⇧ are hidden from the pie while Caps Lock holds it.
  EXPECT_EQ(pieSays(),
            "begin workspace; drawn; modifiersChanged; modifiersChanged; release shift opt byKey");
}

TEST_F(OwnCapsLock, AWindowSwitcherOnCapsLockTappedPicksAtOnce) {
  configure([](HotkeyManager::Config& c) { c.windowSwitcher = Shortcut{-1, kCmdKey}; });
  commandDown();
  capsDown();
  advance(0.1);
  capsUp();
  advance(0.01);
  EXPECT_EQ(pieSays(), "begin window drawAfter=0.08 switcher; drawn; release byKey");
  EXPECT_EQ(logged("Cmd+` tap"), 1u);
  EXPECT_EQ(logged("release: keyboard's Caps Lock let go"), 1u);

  clear();
  capsDown();
  advance(0.5);
  capsUp();
  advance(0.01);
  EXPECT_EQ(logged("Cmd+` tap"), 0u);
  EXPECT_EQ(logged("key let go: moved=0pt after 0.50s -> closes"), 1u);
}

TEST_F(HyperKeyTest, WithoutInputMonitoringTheKeyboardsAreNotRead) {
  start();
  EXPECT_FALSE(desk().keyboards().isOpen());
  commandDown();
  hid(kCapsUsage, true);
  EXPECT_EQ(pieSays(), "");
  keys("⇪");  // Caps Lock reaches the taps as ever
  EXPECT_EQ(pieSays(), "begin workspace; drawn");
}

TEST_F(HyperKeyTest, InputMonitoringGrantedLaterIsUsedAtTheNextCheck) {
  start();
  desk().listenAccess().setGranted(true);
  hk().refreshCapsLock();
  advance(0.01);
  EXPECT_TRUE(desk().keyboards().isOpen());
  EXPECT_EQ(logged("keyboard's own keys: reading"), 1u);
  // A remapping tool appears: its aliases are read instead, and the keyboards are let go.
  hidutilMaps({{0x700000039, 0x70000006E}});
  hk().refreshCapsLock();
  advance(0.01);
  EXPECT_FALSE(desk().keyboards().isOpen());
  EXPECT_EQ(logged("keyboard's own keys: stopped"), 1u);
}

TEST_F(HyperKeyTest, AReportAppliedBeforeTheHotkeyThreadRunsStillStartsTheReader) {
  Engine::setRunning(true);
  desk().listenAccess().setGranted(true);
  hk().refreshCapsLock();  // before the hotkeys start: no thread to open the reader on
  advance(0.01);
  plat::sim::SimProcesses::Tool slow;
  slow.duration = 1.5;  // the start's own check answers late
  world().processes().setTool("/usr/bin/hidutil", slow);
  hk().start();
  advance(0.5);
  EXPECT_TRUE(desk().keyboards().isOpen());
  commandDown();
  capsDown();
  EXPECT_EQ(pie().requests().size(), 2u);  // begin, drawn
}

// ---- A hyper key made by Karabiner-Elements ----

class HyperChord : public HyperKeyTest {
 public:
  HyperChord() {
    karabiner(HotkeyTest::karabinerRule("left_command",
                                        R"("left_control", "left_option", "left_shift")", true));
    start();
  }
};

TEST_F(HyperChord, CommandHeldBeforeTheChordIsCommandCapsLock) {
  keys("⌘+ wait:0.2");
  chord(kHyper);
  EXPECT_EQ(pieSays(), "begin workspace; drawn");
  EXPECT_EQ(logged("hyper over 100000 read as Caps Lock: pie"), 1u);
  keys("wait:0.5");
  chord(kCmdKey);  // the tool lets its modifiers go
  advance(0.01);
  EXPECT_EQ(pieSays(), "begin workspace; drawn; release byKey");
  EXPECT_EQ(logged("key let go: moved=0pt after 0.50s -> closes"), 1u);
}

TEST_F(HyperChord, ThePieIsToldWhereThePointerWasWhenTheChordWasLetGo) {
  keys("at:400,300 ⌘+ wait:0.2");
  chord(kHyper);
  keys("wait:0.5");
  input().setModifiers(kCmdKey, 59);
  input().setPointer(Point{700, 520});
  advance(0.01);
  EXPECT_EQ(pieSays(), "begin workspace; drawn; release byKey");
  const double height = plat::screens().screens().at(0).frame.height();
  EXPECT_EQ(pie().releasedAt(), toScreen(Point{400, 300}, height));
}

TEST_F(HyperChord, AChordArrivingInStepsIsReadByItsLastGap) {
  keys("⌘+ wait:0.2");
  chord(kCmdKey | kCtrlKey);
  keys("wait:0.001");
  chord(kCmdKey | kCtrlKey | kOptKey);
  keys("wait:0.001");
  chord(kHyper);
  EXPECT_EQ(pieSays(), "begin workspace; drawn");
}

TEST_F(HyperChord, LettingGoOfOnlyTheUsersOwnCommandKeepsThePress) {
  keys("⌘+ wait:0.2");
  chord(kHyper);
  keys("wait:0.5");
  chord(kHyper & ~kCmdKey);
  advance(0.01);
  EXPECT_EQ(pieSays(), "begin workspace; drawn; modifiersChanged");
  chord(0);
  advance(0.01);
  EXPECT_EQ(pieSays(), "begin workspace; drawn; modifiersChanged; release byKey");
}

TEST_F(HyperChord, PressedAgainWhileItsPieStaysOpenCloses) {
  keys("⌘+ wait:0.2");
  chord(kHyper);
  chord(kCmdKey);  // a tap: the pie stays open
  keys("wait:0.2");
  chord(kHyper);
  advance(0.01);
  EXPECT_EQ(pieSays(), "begin workspace; drawn; cancel");
  EXPECT_EQ(logged("hyper (Caps Lock) pressed again: close"), 1u);
}

TEST_F(HyperChord, AChordItCannotReadIsLoggedWithItsClimb) {
  keys("⇧+ ⇧- wait:0.3");
  chord(kHyper);  // nothing held before
  keys("wait:0.1");
  chord(0);
  keys("⌘+ wait:0.01");
  chord(kHyper);  // every step closer than 22 ms
  advance(0.01);
  EXPECT_EQ(pieSays(), "");
  EXPECT_EQ(
      hotkeyLines("hyper not read as Caps Lock"),
      (std::vector<std::string>{"hyper not read as Caps Lock: 0@-300ms 1e0000@0ms",
                                "hyper not read as Caps Lock: 0@-10ms 100000@-10ms 1e0000@0ms"}));
}

TEST_F(HyperChord, TheToolsEscAfterTheHyperKeyIsLetGoIsSwallowed) {
  keys("⌘+ wait:0.2");
  chord(kHyper);
  keys("wait:0.5");
  chord(0);
  keys("tool:Esc↓ tool:Esc↑ wait:0.4 tool:Esc↓ tool:Esc↑");
  EXPECT_EQ(swallowed(), "Esc↓ Esc↑");
  EXPECT_EQ(appsGot(), "Esc↓ Esc↑");
}

TEST_F(HotkeyTest, OptionEscStaysEscWhenOptionCapsLockOpensNoPie) {
  karabiner(karabinerRule("left_control", "", true));
  start();
  keys("⌥+ tool:Esc↓ tool:Esc↑ ⌥- ⌘+ tool:Esc↓ wait:0.5 tool:Esc↑ ⌘-");
  advance(0.01);
  EXPECT_EQ(appsGot(), "Esc↓ Esc↑");
  EXPECT_EQ(pieSays(), "begin workspace; drawn; release byKey");
}

}  // namespace
}  // namespace vemble::test
