// The event tap and its thread: installing it once Accessibility is granted, the watchdog, the
// console hand-over, stopping and starting, and a main thread that is busy for seconds.

#include <gtest/gtest.h>

#include "input/HotkeyFixture.h"
#include "platform/Dispatch.h"

namespace vemble::test {
namespace {

class HotkeyTap : public HotkeyTest {
 protected:
  // Engine and workspaces as start() makes them, without starting the hotkeys.
  void engine() {
    Engine::setRunning(true);
    WorkspaceManager::shared().restoreSession({});
    WorkspaceManager::shared().createWorkspace("W2");
    advance(0.01);
    clear();
  }
  // Runs the program in steps of 0.01 s until `done` holds (at most 10 s).
  void waitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 1000 && !done(); ++i) advance(0.01);
  }
  size_t installs() { return world().journal().countOf({"input", "tap", "installed"}); }
  // Whether ⌃2 still switches: the tap is there and decides.
  bool hotkeysWork() {
    WorkspaceManager& wm = WorkspaceManager::shared();
    wm.switchToWorkspace(*wm.mainWorkspaceID(), true, std::nullopt);
    keys("⌃+ 2 ⌃-");
    return active() == 2;
  }
};

TEST_F(HotkeyTap, WithoutAccessibilityItWaitsAndInstallsWithinThreeSecondsOfTheGrant) {
  engine();
  desk().setTrusted(false);
  hk().start();
  advance(0.01);
  EXPECT_EQ(logged("waiting for Accessibility to install the HID tap"), 1u);
  EXPECT_EQ(input().programTaps(), 0u);
  EXPECT_FALSE(hotkeysWork());
  advance(5);  // the watchdog keeps trying, silently
  EXPECT_EQ(logged("waiting for Accessibility"), 1u);
  desk().setTrusted(true);
  const double granted = now();
  waitFor([&] { return input().programTaps() == 1; });
  EXPECT_LE(since(granted), 3.0);
  EXPECT_EQ(logged("HID tap installed"), 1u);
  EXPECT_TRUE(hotkeysWork());
}

TEST_F(HotkeyTap, ASecondStartInstallsAgainOnTheSameThread) {
  engine();
  hk().start();
  advance(0.01);
  hk().start();
  advance(0.01);
  EXPECT_EQ(installs(), 2u);
  EXPECT_EQ(input().programTaps(), 1u);
  EXPECT_EQ(world().journal().countOf({"input", "tap", "removed"}), 1u);
  // One set of observers: a console change is logged once.
  desk().setOnConsole(false);
  advance(0.01);
  EXPECT_EQ(logged("session left the console"), 1u);
  // Every tap was made on the hotkey thread.
  for (const auto& e : world().journal().matching({"input", "tap", "installed"}))
    EXPECT_EQ(e.thread, "com.vemble.hotkeys");
}

TEST_F(HotkeyTap, AnotherSessionOnTheConsoleHasNoTapUntilItComesBack) {
  start(2);
  desk().setOnConsole(false);
  advance(0.01);
  EXPECT_EQ(input().programTaps(), 0u);
  EXPECT_EQ(logged("session left the console"), 1u);
  keys("⌃+ 2 ⌃-");
  EXPECT_EQ(appsGot(), "2↓ 2↑");
  advance(10);  // the watchdog leaves it off the console
  EXPECT_EQ(input().programTaps(), 0u);
  desk().setOnConsole(true);
  advance(0.01);
  EXPECT_EQ(logged("session got the console"), 1u);
  EXPECT_TRUE(hotkeysWork());
}

TEST_F(HotkeyTap, StopRemovesTheTapForGoodUntilTheNextStart) {
  start(2);
  keys("⌘+ ⇪");
  hk().stop();
  advance(0.01);
  EXPECT_EQ(logged("hotkeys stopped"), 1u);
  EXPECT_EQ(input().programTaps(), 0u);
  advance(10);
  EXPECT_EQ(input().programTaps(), 0u);
  keys("⌘- ⌃+ 2 ⌃-");
  EXPECT_EQ(appsGot(), "2↓ 2↑");
  hk().start();
  advance(0.01);
  EXPECT_TRUE(hotkeysWork());
  // The session open at the stop is gone: Caps Lock opens a new one.
  clear();
  keys("⌘+ ⇪");
  EXPECT_EQ(pieSays(), "begin workspace; drawn");
}

TEST_F(HotkeyTap, AnotherProcessAheadWithAnActiveKeyTapIsOvertakenWithinThreeSeconds) {
  start(2);
  auto first = [] { return plat::eventTaps().list(128)->front().tappingPid; };
  // A listening tap ahead, or one for the mouse only, does not count.
  input().addTap(
      {.pid = 901, .mask = 0x400, .active = false, .filter = [](auto&) { return true; }});
  input().addTap({.pid = 902, .mask = 0x2, .filter = [](auto&) { return true; }});
  advance(4);
  EXPECT_EQ(logged("outranked"), 0u);
  // An active key tap ahead does.
  input().addTap({.pid = 903, .mask = 0x400, .filter = [](auto&) { return true; }});
  const double at = now();
  waitFor([&] { return first() == desk().selfPid(); });
  EXPECT_LE(since(at), 3.0);
  EXPECT_EQ(logged("HID tap disabled or outranked; reinstalling"), 1u);
  EXPECT_EQ(input().programTaps(), 1u);
  advance(10);
  EXPECT_EQ(logged("outranked"), 1u);
  // An unreadable list counts as not outranked.
  input().setTapListFails(true);
  input().addTap({.pid = 904, .mask = 0x400, .filter = [](auto&) { return true; }});
  advance(10);
  EXPECT_EQ(logged("outranked"), 1u);
}

TEST_F(HotkeyTap, ADisabledTapIsEnabledAgainAtOnceOrReinstalled) {
  start(2);
  input().disableProgramTaps(plat::EvType::TapDisabledUser, true);
  advance(0.01);
  EXPECT_EQ(input().enabledProgramTaps(), 1u);
  EXPECT_EQ(logged("reinstalling"), 0u);
  // Left disabled without a notice: the watchdog puts a new tap at the head.
  input().disableProgramTaps(plat::EvType::TapDisabledUser, false);
  const double at = now();
  waitFor([&] { return input().enabledProgramTaps() == 1; });
  EXPECT_LE(since(at), 3.0);
  EXPECT_EQ(logged("HID tap disabled or outranked; reinstalling"), 1u);
  EXPECT_TRUE(hotkeysWork());
}

TEST_F(HotkeyTap, TheDisabledNoticeIsAnsweredWhileTheLockIsHeld) {
  start(2);
  // A worker holds the manager's lock for two seconds.
  plat::dispatch().global(plat::Qos::UserInitiated).async([this] {
    plat::LockGuard guard(hk().lock());
    plat::dispatch().sleep(2);
  });
  advance(0.1);
  input().disableProgramTaps(plat::EvType::TapDisabledTimeout, true);
  advance(0.1);
  EXPECT_EQ(input().enabledProgramTaps(), 1u);
}

TEST_F(HotkeyTap, AMainThreadBusyForSecondsDoesNotDelayTheTapsDecisions) {
  bind(HotkeyAction::windowPie, 13, kCtrlKey | kOptKey);
  start(3);
  const double t0 = now();
  world().after(1.0, [this] { input().modifierDown(kCtrlKey); });
  world().after(1.1, [this] { input().press(20); });  // ⌃3
  world().after(1.2, [this] { input().press(8); });   // ⌃C
  world().after(1.3, [this] { input().modifierDown(kOptKey); });
  world().after(1.4, [this] { input().keyDown(13); });  // ⌃⌥W opens the window pie
  world().after(1.5, [this] { input().keyDown(13, true); });
  world().after(1.9, [this] { input().keyUp(13); });
  // The main thread is busy for five seconds.
  plat::dispatch().sleep(5);
  // Every decision was made when its event came, none waited for the main thread.
  auto at = [&](const std::string& verb, const std::string& what) {
    for (const auto& e : world().journal().matching({"input", verb, what}))
      return std::round((e.time - t0) * 1000) / 1000;
    return -1.0;
  };
  EXPECT_EQ(at("swallow", "keyDown 20"), 1.1);
  EXPECT_EQ(at("pass", "keyDown 8"), 1.2);
  EXPECT_EQ(at("swallow", "keyDown 13 flags=0xc0000"), 1.4);
  EXPECT_EQ(at("swallow", "keyDown 13 flags=0xc0000 repeat"), 1.5);
  EXPECT_EQ(at("swallow", "keyUp 13"), 1.9);
  EXPECT_EQ(input().enabledProgramTaps(), 1u);
  // The work for the main thread waited for it, in order.
  EXPECT_EQ(active(), 1);
  EXPECT_EQ(pieSays(), "");
  advance(0);
  EXPECT_EQ(active(), 3);
  EXPECT_EQ(pieSays(), "begin window; drawn; release ctrl byKey");
}

}  // namespace
}  // namespace vemble::test

namespace vemble::test {
namespace {

// The tap thread against the main thread's writes, in the interleavings a seed explores: the
// settings store rebinds keys and the workspace count changes while keys flow; every order of the
// threads ends the same way, and no lock is taken out of order.
class TapAgainstMainWrites : public HotkeyTest, public ::testing::WithParamInterface<uint64_t> {
 public:
  TapAgainstMainWrites() : HotkeyTest(plat::sim::World::Options{GetParam()}) {}
};

TEST_P(TapAgainstMainWrites, EndTheSameWayInEveryInterleaving) {
  bind(HotkeyAction::appPie, 0, kCtrlKey | kOptKey);
  start(2);
  world().after(0.05, [this] { input().modifierDown(kCtrlKey); });
  world().after(0.10, [this] { input().modifierDown(kOptKey); });
  world().after(0.15, [this] { input().keyDown(0); });
  world().after(0.70, [this] { input().keyUp(0); });
  world().after(0.80, [this] { input().modifierUp(kOptKey); });
  world().after(0.85, [this] { input().press(19); });  // ⌃2
  world().after(0.90, [this] { input().modifierUp(kCtrlKey); });
  for (int i = 0; i < 10; ++i) {
    bind(HotkeyAction::windowPie, 13 + i % 2, kCtrlKey | kOptKey);
    settings().setCmdTabAppPie(i % 2 == 0);
    WorkspaceManager::shared().createWorkspace("More " + std::to_string(i));
    advance(0.1);
  }
  advance(1);
  EXPECT_EQ(pieSays(), "begin app; drawn; release ctrl byKey");
  EXPECT_EQ(active(), 2);
  EXPECT_EQ(appsGot(), "");
}

INSTANTIATE_TEST_SUITE_P(Seeds, TapAgainstMainWrites, ::testing::Values(1, 2, 3, 5, 8, 13, 21, 34));

// The program quits, and its services go, while the tap thread is in the middle of a decision: it
// waits for the manager's lock, which a worker holds. The manager stops the thread and waits for
// it before it goes, so the decision ends on a live manager in every interleaving, and the worker
// lets go of a lock that still exists.
class QuitMidDecision : public HotkeyTest, public ::testing::WithParamInterface<uint64_t> {
 public:
  QuitMidDecision() : HotkeyTest(plat::sim::World::Options{GetParam()}) {}
};

TEST_P(QuitMidDecision, TheTapThreadEndsBeforeTheManagerGoes) {
  start(2);
  HotkeyManager& manager = hk();
  bool holding = false, released = false;
  plat::dispatch().global(plat::Qos::UserInitiated).async([&] {
    plat::LockGuard guard(manager.lock());
    holding = true;
    plat::dispatch().sleep(1);
    released = true;
  });
  for (int i = 0; i < 100 && !holding; ++i) advance(0.01);
  ASSERT_TRUE(holding);
  input().keyDown(0);
  advance(0.1);
  EXPECT_FALSE(released);
  ASSERT_EQ(swallowed() + appsGot(), "");  // still undecided
  world().services().clear();
  EXPECT_TRUE(released);
  EXPECT_EQ(appsGot(), "A↓");
}

INSTANTIATE_TEST_SUITE_P(Seeds, QuitMidDecision, ::testing::Range<uint64_t>(1, 17));

}  // namespace
}  // namespace vemble::test
