// Trackpad swipes on the simulated desktop: a trackpad's fingers move, frames reach the program on
// the devices' thread, and a swipe switches workspace while the switch display follows it.

#include <gtest/gtest.h>

#include "input/Gestures.h"
#include "pies/SwitchHUD.h"
#include "platform/Notifications.h"
#include "platform/sim/SimInputDevices.h"
#include "store/Engine.h"
#include "store/SettingsManager.h"
#include "support/SimTest.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble::test {
namespace {

using Touch = plat::sim::SimMultitouch;

// Plays finger swipes on a simulated touch surface and checks what comes out at the other end: the
// active workspace, the switch display, the log and the journal of device starts and stops. Frames
// go through Gestures, which moves SwitchHUD while the fingers are down and has WorkspaceManager
// switch after the release. The constructor leaves three workspaces with the first one active and
// one trackpad attached, but nothing listens until start() is called. Whatever a start has to
// find, such as preferences, Spaces or further devices, must therefore be set up before it. Time
// moves only through advance(), so a check made half way through a swipe is exact.
class GesturesTest : public SimTest {
 public:
  GesturesTest() {
    Engine::setRunning(true);
    WorkspaceManager& wm = WorkspaceManager::shared();
    wm.restoreSession({});
    wm.createWorkspace("W2");
    wm.createWorkspace("W3");
    trackpad = touch().addDevice(0);
  }
  void start() {
    Gestures::shared().start();
    advance(0.01);
  }
  Touch& touch() { return desk().touch(); }
  SwitchHUD& hud() { return SwitchHUD::shared(); }
  // A swipe of n fingers across dx of the surface in 0.2 s, played to its end.
  void swipe(int n, float dx, Touch::DeviceRef device = 0) {
    // Device 0 means none was given, so the fixture's trackpad is used. The movement takes 0.2 s
    // of the 0.5 s that follow, which leaves 0.3 s for the release and the switch.
    touch().swipe(device ? device : trackpad, n, dx, 0.2);
    advance(0.5);
  }
  // Counts from 1, as the log lines do; 0 means that no workspace in the list is the active one.
  int active() {
    WorkspaceManager& wm = WorkspaceManager::shared();
    for (size_t i = 0; i < wm.workspaces().size(); ++i)
      if (wm.activeWorkspaceID() == wm.workspaces()[i].id) return static_cast<int>(i) + 1;
    return 0;
  }
  // n counts from 1 and must not exceed the number of workspaces, since it indexes the list
  // unchecked. The second that follows lets the switch settle before a swipe starts from there.
  void goTo(int n) {
    WorkspaceManager& wm = WorkspaceManager::shared();
    wm.switchToWorkspace(wm.workspaces()[static_cast<size_t>(n) - 1].id, true, std::nullopt);
    advance(1);
  }
  size_t logged(std::string_view part) { return world().log().count("Gestures", part); }
  // Counts devices, not restarts: one restart can add several entries.
  size_t journaled(const char* verb) {
    return world().journal().matching({"touch", verb, ""}).size();
  }
  // Needed after a direct write to the defaults, which goes around SettingsManager. Tests that
  // call setSwipeFingers() do without it.
  void settingsChanged() {
    plat::notes().post(std::string(SettingsManager::swipeSettingsChanged));
    advance(0.01);
  }
  Touch::DeviceRef trackpad = 0;
};

TEST_F(GesturesTest, ThreeFingersToTheLeftGoToTheNextWorkspaceAndTheDisplayFollows) {
  start();
  ASSERT_TRUE(touch().running(trackpad));
  EXPECT_EQ(logged("swipe: started multitouch device, family 0"), 1u);
  touch().swipe(trackpad, 3, -0.2f, 0.2);
  advance(0.1);  // half way
  ASSERT_TRUE(hud().swipeDrag());
  EXPECT_EQ(hud().swipeDrag()->step, 1);
  EXPECT_EQ(hud().swipeDrag()->toward, WorkspaceManager::shared().workspaces()[1].id);
  // Half of the 0.2 travel is 0.1, and 0.1 / 0.22 is about 0.45, so roughly 0.40 to 0.50 passes.
  // Progress is positive although the fingers move to the left.
  EXPECT_NEAR(hud().swipeDrag()->progress, 0.1 / 0.22, 0.05);
  advance(0.5);
  EXPECT_EQ(active(), 2);
  EXPECT_EQ(logged("swipe left from workspace 1 of 3, step 1"), 1u);
  EXPECT_EQ(logged("swipe released: dx -0.200 dy 0.000"), 1u);
  EXPECT_EQ(hud().springBacks(), 0);  // the switch itself moves the display on

  swipe(3, 0.2f);  // back to the right: the previous one
  EXPECT_EQ(active(), 1);
}

TEST_F(GesturesTest, WithoutNaturalScrollingTheDirectionsFlip) {
  world().defaults().set("com.apple.swipescrolldirection", false);
  start();
  // The middle workspace has a neighbour on both sides, so either direction can switch.
  goTo(2);
  swipe(3, -0.2f);
  EXPECT_EQ(active(), 1);
  // The log names the way the fingers went; only the step carries the flip.
  EXPECT_EQ(logged("swipe left from workspace 2 of 3, step -1"), 1u);
  swipe(3, 0.2f);
  EXPECT_EQ(active(), 2);
  // Not a Bool: natural, as when absent.
  world().defaults().set("com.apple.swipescrolldirection", int64_t{0});
  // Nothing restarts or announces a change here, so the swipe itself has to pick up the new value.
  // Left is step 1 again, from 2 to 3.
  swipe(3, -0.2f);
  EXPECT_EQ(active(), 3);
}

TEST_F(GesturesTest, PastTheLastWorkspaceNothingSwitchesAndTheDisplaySpringsBack) {
  start();
  goTo(3);
  swipe(3, -0.2f);
  EXPECT_EQ(active(), 3);
  // No switch takes place that would move the display on, so it has to return by itself.
  EXPECT_EQ(hud().springBacks(), 1);
  EXPECT_FALSE(hud().swipeDrag());
}

TEST_F(GesturesTest, FourFingersWhenTheSettingSaysFour) {
  SettingsManager::shared().setSwipeFingers(4);
  start();
  swipe(3, -0.2f);
  EXPECT_EQ(active(), 1);
  swipe(4, -0.2f);
  EXPECT_EQ(active(), 2);
}

// A swipe is left to macOS only when its own gesture uses the same number of fingers and the
// display has more than one Space. The paused count is then the number of Spaces, and empty
// otherwise.
TEST_F(GesturesTest, ASwipeThatMacOSsSpacesSwipeOwnsIsLeftToIt) {
  world().prefs().seed("com.apple.AppleMultitouchTrackpad", "TrackpadThreeFingerHorizSwipeGesture",
                       int64_t{2});
  desk().addSpace(1);
  start();
  EXPECT_EQ(Gestures::spacesOnPointerDisplay(), 2);
  EXPECT_EQ(Gestures::spacesSwipePausedCount(), 2);
  swipe(3, -0.2f);
  EXPECT_EQ(active(), 1);
  EXPECT_EQ(logged("swipe left left to macOS: its Spaces swipe uses these fingers and the display "
                   "has 2 Spaces"),
            1u);
  EXPECT_EQ(hud().springBacks(), 0);  // it never followed
  EXPECT_FALSE(hud().swipeDrag());

  // Four fingers are the program's own while macOS takes three.
  SettingsManager::shared().setSwipeFingers(4);
  advance(0.01);
  EXPECT_EQ(Gestures::spacesSwipePausedCount(), std::nullopt);
  swipe(4, -0.2f);
  EXPECT_EQ(active(), 2);
}

TEST_F(GesturesTest, WithOneSpaceTheSwipeIsTheProgramsOwn) {
  world().prefs().seed("com.apple.driver.AppleBluetoothMultitouch.trackpad",
                       "TrackpadThreeFingerHorizSwipeGesture", int64_t{2});
  start();
  EXPECT_EQ(Gestures::spacesSwipePausedCount(), std::nullopt);
  swipe(3, -0.2f);
  EXPECT_EQ(active(), 2);
  // With the failure on, the Space added next cannot be counted. A readable count of 2 would leave
  // this three-finger swipe to macOS.
  desk().setDisplaySpacesFails(true);
  desk().addSpace(1);
  swipe(3, -0.2f);  // the Spaces cannot be read: never left to macOS
  EXPECT_EQ(active(), 3);
}

TEST_F(GesturesTest, WithReduceMotionTheDisplayDoesNotFollowButTheSwipeSwitches) {
  desk().look().setReduceMotion(true);
  start();
  touch().swipe(trackpad, 3, -0.2f, 0.2);
  // The check has to come mid-swipe, because after the end there is no drag to see with or without
  // Reduce Motion.
  advance(0.1);
  EXPECT_FALSE(hud().swipeDrag());
  advance(0.5);
  EXPECT_EQ(active(), 2);
}

TEST_F(GesturesTest, TheSwipeSwitchTurnsTheDevicesOffAndOn) {
  start();
  world().defaults().set("swipeEnabled", false);
  settingsChanged();
  EXPECT_FALSE(touch().running(trackpad));
  swipe(3, -0.2f);
  EXPECT_EQ(active(), 1);
  world().defaults().set("swipeEnabled", true);
  settingsChanged();
  EXPECT_TRUE(touch().running(trackpad));
  swipe(3, -0.2f);
  EXPECT_EQ(active(), 2);
}

TEST_F(GesturesTest, AFingerSettingReAppliedMidSwipeOnlyResetsRecognisersWhoseRangeChanged) {
  start();
  touch().swipe(trackpad, 3, -0.2f, 0.2);
  advance(0.1);
  settingsChanged();  // same range: the swipe goes on
  advance(0.5);
  EXPECT_EQ(active(), 2);

  touch().swipe(trackpad, 3, -0.2f, 0.2);
  advance(0.1);
  SettingsManager::shared().setSwipeFingers(4);  // the swipe in progress is dropped
  advance(0.5);
  // Workspace 3 was still free to go to, so staying on 2 shows that the swipe was dropped and not
  // merely out of room.
  EXPECT_EQ(active(), 2);
  EXPECT_EQ(journaled("stop"), 0u);  // the devices kept running
}

TEST_F(GesturesTest, LeavingTheConsoleStopsTheDevicesAndComingBackStartsThem) {
  start();
  desk().setOnConsole(false);
  advance(0.01);
  EXPECT_FALSE(touch().running(trackpad));
  swipe(3, -0.2f);
  EXPECT_EQ(active(), 1);
  desk().setOnConsole(true);
  advance(0.01);
  EXPECT_TRUE(touch().running(trackpad));
}

TEST_F(GesturesTest, AnArrivalAndAWakeWithinASecondRestartOnce) {
  start();
  // Forgets the first start, so the counts below belong to the restart alone.
  world().journal().clear();
  const double t0 = now();
  const Touch::DeviceRef second = touch().addDevice(0);
  advance(0.5);
  desk().didWake();
  // This is 0.99 s after the arrival. The wake at 0.5 s neither brings the restart forward nor
  // puts it off to 1.5 s.
  advance(0.49);
  EXPECT_EQ(journaled("stop"), 0u);
  advance(0.02);  // 1.0 s after the arrival
  EXPECT_EQ(journaled("stop"), 1u);
  // Only the first trackpad was running and had to be stopped, but both are started.
  EXPECT_EQ(journaled("start"), 2u);
  EXPECT_TRUE(touch().running(second));
  EXPECT_NEAR(world().journal().matching({"touch", "start", ""}).front().time - t0, 1.0, 1e-6);
  // Runs well past 1.5 s, when a second restart counted from the wake would have come.
  advance(3);
  EXPECT_EQ(journaled("stop"), 1u);
}

TEST_F(GesturesTest, MiceWithATouchSurfaceAreNeverStarted) {
  const Touch::DeviceRef mouse = touch().addDevice(Touch::kMouseFamily);
  const Touch::DeviceRef unknown = touch().addDevice(std::nullopt);  // family unreadable
  start();
  EXPECT_FALSE(touch().running(mouse));
  EXPECT_TRUE(touch().running(unknown));
  swipe(3, -0.2f, mouse);
  EXPECT_EQ(active(), 1);
  // The trackpad and the device with the unreadable family, which is logged as family 0 too; the
  // mouse adds no line.
  EXPECT_EQ(logged("swipe: started multitouch device, family 0"), 2u);
}

TEST_F(GesturesTest, EightDevicesAtMost) {
  std::vector<Touch::DeviceRef> more;
  // Together with the fixture's trackpad this makes nine devices, one over the limit, so the last
  // one added is left out.
  for (int i = 0; i < 8; ++i) more.push_back(touch().addDevice(0));
  start();
  EXPECT_TRUE(touch().running(trackpad));
  for (int i = 0; i < 7; ++i) EXPECT_TRUE(touch().running(more[static_cast<size_t>(i)]));
  EXPECT_FALSE(touch().running(more[7]));
}

TEST_F(GesturesTest, NoDevicesUntilOneArrives) {
  touch().removeDevice(trackpad);
  start();
  EXPECT_EQ(logged("no multitouch devices"), 1u);
  const Touch::DeviceRef later = touch().addDevice(0);
  // Just past the one second that a restart waits after an arrival.
  advance(1.01);
  EXPECT_TRUE(touch().running(later));
  swipe(3, -0.2f, later);
  EXPECT_EQ(active(), 2);
}

TEST_F(GesturesTest, WithoutTheTouchInterfaceTheSwipeIsOff) {
  touch().setLoadFails("a symbol is missing");
  start();
  EXPECT_EQ(world().log().count("Gestures", "swipe off: a MultitouchSupport symbol is missing"),
            1u);
  EXPECT_FALSE(touch().running(trackpad));
  Gestures::shared().start();  // a later start changes nothing and logs nothing more
  advance(0.01);
  EXPECT_EQ(world().log().count("Gestures", "swipe off"), 1u);
  EXPECT_FALSE(touch().running(trackpad));
}

TEST_F(GesturesTest, StoppedForQuitNothingStartsThemAgain) {
  start();
  Gestures& g = Gestures::shared();
  // Set before the devices stop: the flag is what keeps the settings change and the wake below
  // from starting them again.
  g.stopped = true;
  g.stopDevices();
  EXPECT_FALSE(touch().running(trackpad));
  settingsChanged();
  desk().didWake();
  // Longer than the one-second wait, so a restart queued by the wake would have shown.
  advance(2);
  EXPECT_FALSE(touch().running(trackpad));
  swipe(3, -0.2f);
  EXPECT_EQ(active(), 1);
}

// Posts made between two turns of the loop share one delivery. Newer progress replaces older, but
// a fired swipe stays in place whatever is posted after it.
TEST(GesturesMailbox, KeepsTheNewestProgressAndNeverLosesAFiredSwipe) {
  plat::sim::World world;
  std::vector<std::string> got;
  auto latest = std::make_shared<Gestures::Latest>([&got](const Gestures::Event& e) {
    got.push_back(e.fired
                      ? (e.direction == Gestures::Direction::left ? "fired left" : "fired right")
                  : e.progress ? std::to_string(*e.progress).substr(0, 4)
                               : "none");
  });
  latest->post({false, 0.1f});
  latest->post({false, 0.2f});
  // Runs what is due without moving the clock.
  world.advance(0);
  EXPECT_EQ(got, (std::vector<std::string>{"0.20"}));

  latest->post({false, 0.3f});
  latest->post({true, std::nullopt, Gestures::Direction::left});
  latest->post({false, 0.4f});
  latest->post({false, std::nullopt});
  // Of the four posts only the fired swipe is delivered: 0.3 came before it and is replaced, while
  // 0.4 and the empty progress after it are dropped. The next empty post arrives as usual, giving
  // "none".
  world.advance(0);
  latest->post({false, std::nullopt});
  world.advance(0);
  EXPECT_EQ(got, (std::vector<std::string>{"0.20", "fired left", "none"}));
  // One delivery per burst: nothing else was queued.
  EXPECT_TRUE(world.mainLoop().pending().empty());
}

}  // namespace
}  // namespace vemble::test
