// The launch sequence on the simulated desktop: its steps in order, the early end when the program
// moved itself, the Accessibility check and its poll, reopen and URL lists.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/EngineStart.h"
#include "app/ShellFixture.h"
#include "base/Json.h"
#include "freeze/SmartFreeze.h"
#include "input/Gestures.h"
#include "input/HotkeyManager.h"
#include "onboarding/FirstRun.h"
#include "onboarding/MoveToApplications.h"
#include "onboarding/Onboarding.h"
#include "services/Updates.h"
#include "settings/SettingsWindowController.h"
#include "tracking/WindowTracker.h"

namespace vemble {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Step = Onboarding::Step;

// Launch steps that wait on a queue or a timer run only when a test advances the simulated clock,
// so the amounts passed to advance() are part of what is being tested.
class ShellLaunchTest : public test::ShellTest {
 protected:
  // A process the previous run left stopped, recorded in "frozenV1".
  Pid leftStopped() {
    Pid pid = launchReady("com.example.Stopped");
    // The record holds the start time beside the pid, because a system reuses pids: together they
    // tell the stopped process from a later one with the same number.
    auto info = world().processTable().info(pid);
    EXPECT_TRUE(info.has_value());
    std::vector<SmartFreeze::Record> records = {
        {pid, "com.example.Stopped", {{pid, info->start.sec, info->start.usec}}}};
    seedJson(std::string(SmartFreeze::stateKey), json::encode(records).value());
    return pid;
  }
};

TEST_F(ShellLaunchTest, TheLaunchRunsItsStepsInOrder) {
  Pid stopped = leftStopped();
  world().defaults().seed("NSGlassTintAmount", 0.3);  // a tint an earlier version wrote
  // Clears the traces of the setup, so that the order check sees only what the launch itself does.
  world().journal().clear();
  launchProgram();

  // Releasing the process left stopped comes first, ahead of the launch line. Its record is
  // removed before SIGCONT is sent, and the engine starts only after the status item and the
  // signal handlers are in place.
  EXPECT_TRUE(test::inOrder(world().journal(),
                            {{"defaults", "remove", "frozenV1"},
                             {"signal", "send", "SIGCONT pid " + std::to_string(stopped)},
                             {"log", "default", "Vemble launched, AXIsProcessTrusted=true"},
                             {"defaults", "remove", "NSGlassTintAmount"},
                             {"distributed", "post", "NSGlassTintAmountDidChangeNotification"},
                             {"login", "register", ""},
                             {"status", "create", ""},
                             {"status", "image", "vemble-glyph:1 template"},
                             {"status", "visible", "true"},
                             {"status", "mainMenu", "About Vemble"},
                             {"signal", "install", "3 signals"},
                             {"defaults", "set", "firstRunTrackV1=true"},
                             {"log", "default", "engine starting"},
                             {"log", "WindowTracker", "WindowTracker started"},
                             {"log", "default", "update framework did not start"},
                             {"status", "label", "Vemble, workspace 1: Main"}}))
      << journalText();
  EXPECT_TRUE(Engine::running());
  EXPECT_TRUE(WindowTracker::shared().started());
  EXPECT_GE(world().journal().countOf({"touch", "load", ""}), 1u);  // the swipes
  EXPECT_TRUE(Updates::shared().started());
  // Exactly one tap is expected, where the touch and sound loads around it may happen more than
  // once.
  EXPECT_EQ(world().journal().countOf({"input", "tap", "installed"}), 1u);  // the hotkeys' tap
  EXPECT_GE(world().journal().countOf({"sound", "load", ""}), 1u);          // the sound player
  // A first launch: the tour starts at its welcome.
  EXPECT_THAT(FirstRun::reached(), ElementsAre("launched", "trusted", "tour:welcome"));
  EXPECT_TRUE(app().hasStatusItem());
  EXPECT_TRUE(app().signalsInstalled());
  EXPECT_FALSE(app().movedAway());
}

TEST_F(ShellLaunchTest, TheTourIsCheckedHalfASecondAfterTheLaunchHandler) {
  AppDelegate& delegate = app();
  // Called directly and not through launchProgram(), which advances a whole second and would run
  // past the half-second delay.
  delegate.applicationDidFinishLaunching();
  EXPECT_THAT(Onboarding::shared().started(), IsEmpty());
  advance(0.49);
  EXPECT_THAT(Onboarding::shared().started(), IsEmpty());
  // Brings the total to 0.51 s, just past the delay; the check before it stood at 0.49 s.
  advance(0.02);
  // A new installation: the whole tour from its welcome.
  EXPECT_THAT(Onboarding::shared().started(), ElementsAre(std::pair{Step::welcome, false}));
}

TEST_F(ShellLaunchTest, TheTourDecision) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, Value>> seeds;
    bool trusted;
    // The steps the tour was started at, each with a flag. The flag is true in the cases that go
    // straight to the permission step and false in the others; an empty list means that no tour
    // opens.
    std::vector<std::pair<Step, bool>> started;
  };
  // Missing permission outweighs the rest: skipFirstRunUI suppresses the welcome, but an untrusted
  // program still gets the permission step. The simulated untrusted setting has the same effect
  // although the desktop grants the permission.
  const std::vector<Case> cases = {
      {"newInstall", {}, true, {{Step::welcome, false}}},
      {"seenAndTrusted", {{"hasSeenWelcome", true}}, true, {}},
      {"seenUntrusted", {{"hasSeenWelcome", true}}, false, {{Step::permission, true}}},
      {"simulatedUntrusted",
       {{"hasSeenWelcome", true}, {"onboardingSimulateUntrusted", true}},
       true,
       {{Step::permission, true}}},
      {"storedStep", {{"onboardingStep", int64_t{4}}}, true, {{Step::switchBack, false}}},
      {"storedStepOutOfRange", {{"onboardingStep", int64_t{9}}}, true, {{Step::welcome, false}}},
      {"skipFirstRunTrusted", {{"skipFirstRunUI", true}}, true, {}},
      {"skipFirstRunUntrusted", {{"skipFirstRunUI", true}}, false, {{Step::permission, true}}},
      // As the command line stores "-skipFirstRunUI 1" and "-skipFirstRunUI true".
      {"skipFirstRunAsOne", {{"skipFirstRunUI", int64_t{1}}}, true, {}},
      {"skipFirstRunAsText", {{"skipFirstRunUI", "true"}}, true, {}},
      {"skipFirstRunAsZero", {{"skipFirstRunUI", int64_t{0}}}, true, {{Step::welcome, false}}},
  };
  for (const Case& c : cases) {
    // Each case gets its own world, so seeds and the list of started steps do not add up from one
    // case to the next.
    plat::sim::World w;
    for (const auto& [k, v] : c.seeds) w.defaults().seed(k, v);
    w.desktop().setTrusted(c.trusted);
    // Called directly, which leaves out the half-second wait of a real launch.
    Onboarding::startIfNeeded();
    EXPECT_EQ(Onboarding::shared().started(), c.started) << c.name;
    // Wrapped in std::string because comparing two const char* values would compare addresses and
    // not text.
    if (c.name == std::string("storedStep")) {
      EXPECT_FALSE(w.defaults().get("onboardingStep").has_value()) << "a valid step is removed";
    }
    if (c.name == std::string("storedStepOutOfRange")) {
      EXPECT_TRUE(w.defaults().get("onboardingStep").has_value()) << "others stay";
    }
  }
}

TEST_F(ShellLaunchTest, ALaunchThatMovedTheProgramEndsAtOnce) {
  launchReady("com.vemble.app.practice");  // a practice build a quit would tell to quit
  // Replaces the offer to move with one that reports the program as moved, which makes the launch
  // handler stop there.
  MoveToApplications::offer() = [] { return true; };
  world().journal().clear();
  launchProgram();
  // Goes well past the half-second tour check, so a step that was only delayed would show up in
  // the checks below.
  advance(5);

  EXPECT_TRUE(test::inOrder(world().journal(),
                            {{"log", "default", "Vemble launched, AXIsProcessTrusted=true"},
                             {"apps", "selfTerminate", ""}}));
  EXPECT_TRUE(app().movedAway());
  EXPECT_FALSE(Engine::running());
  EXPECT_FALSE(status().exists());
  EXPECT_FALSE(app().signalsInstalled());
  // The login item and the engine are both part of a normal launch, so a zero count shows that the
  // handler returned before reaching them.
  EXPECT_EQ(world().journal().countOf({"login", "register", ""}), 0u);
  EXPECT_EQ(world().journal().countOf({"log", "default", "engine starting"}), 0u);
  // The quit handler did nothing: no practice build told to quit, no session, no gestures.
  EXPECT_EQ(world().journal().countOf({"helpers", "post", "com.vemble.practice.quit"}), 0u);
  // Quitting must not write a session here, as the engine that holds the workspaces was not
  // started.
  EXPECT_EQ(writes("sessionV1"), 0u);
  EXPECT_FALSE(Gestures::shared().stopped);
  EXPECT_THAT(Onboarding::shared().started(), IsEmpty());
  EXPECT_THAT(FirstRun::reached(), IsEmpty());
}

TEST_F(ShellLaunchTest, WithoutAccessibilityTheWarningShowsUntilThePollSeesThePermission) {
  desk().setTrusted(false);
  launchProgram();
  EXPECT_EQ(defaultLogged("Vemble launched, AXIsProcessTrusted=false"), 1u);
  EXPECT_EQ(status().title().text, "⚠ Vemble");
  EXPECT_EQ(status().toolTip(), "Vemble requires Accessibility access — click for options");
  EXPECT_TRUE(status().image().isNull());
  // The milestone "trusted" is missing here and arrives after the tour's welcome once permission
  // is given. In a launch that is trusted from the start it comes before the welcome.
  EXPECT_THAT(FirstRun::reached(), ElementsAre("launched", "tour:welcome"));
  EXPECT_TRUE(Engine::running());
  EXPECT_FALSE(WindowTracker::shared().started());  // it waits for the permission by itself

  // An event that redraws the button keeps the warning look.
  plat::notes().post(std::string(activeWorkspaceChanged));
  EXPECT_EQ(status().title().text, "⚠ Vemble");

  // Polls every 2 s, without a limit.
  advance(7);
  // Several polls have passed without the permission, and the warning must still be there.
  EXPECT_EQ(status().title().text, "⚠ Vemble");
  const double granted = now();
  desk().setTrusted(true);
  // One poll interval and a small margin, so at least one poll falls after the grant wherever it
  // stood in its cycle.
  advance(2.01);
  EXPECT_THAT(FirstRun::reached(), ElementsAre("launched", "tour:welcome", "trusted"));
  EXPECT_EQ(status().image().tag, "vemble-glyph:1");
  EXPECT_TRUE(status().isTemplate());
  // The tracker starts with the permission; its check mark beside the icon lasts 2 s.
  advance(2.1);
  EXPECT_EQ(status().title().text, "");
  EXPECT_EQ(status().toolTip(), "Vemble: Main (Alt+Caps Lock for the workspace pie)");
  // The poll ended with the permission: no more milestones, no more redraws of its own.
  size_t redraws = world().journal().countOf({"status", "image", ""});
  advance(10);
  EXPECT_THAT(FirstRun::reached(), ElementsAre("launched", "tour:welcome", "trusted"));
  EXPECT_EQ(world().journal().countOf({"status", "image", ""}), redraws);
  // Guards the timing of the test itself: 2.01 + 2.1 + 10 makes 14.11 s since the grant.
  EXPECT_LE(since(granted), 14.2);
}

TEST_F(ShellLaunchTest, ReopeningShowsTheSettingsOnTheirLastPage) {
  launchProgram();
  world().handoff().reopen();
  advance(0.1);
  // The empty optional means that no page was asked for, which leaves the window on its last one.
  EXPECT_THAT(SettingsWindowController::shared().shown(), ElementsAre(std::nullopt));
  // By AppKit's convention, false says that the program has dealt with the reopen itself, even
  // though a window is visible.
  EXPECT_FALSE(app().applicationShouldHandleReopen(true));
}

TEST_F(ShellLaunchTest, URLsOpenedTogetherAreHandledInTheirOrder) {
  launchProgram();
  world().log().clear();
  // Both URLs arrive in a single call. The log lines prove the order, and the program ends on Main
  // as the last URL asks.
  world().handoff().open({"vemble://new?name=Mail", "vemble://switch?name=Main"});
  advance(0.1);
  EXPECT_THAT(defaultLog("URL:"), ElementsAre("URL: new name=Mail", "URL: switch name=Main"));
  EXPECT_EQ(activeName(), "Main");
  EXPECT_THAT(names(), ElementsAre("Main", "Mail"));
}

TEST_F(ShellLaunchTest, LeavingSystemSettingsRereadsTheNextWindowKey) {
  launchProgram();
  Pid settings = launchReady("com.apple.systempreferences");
  Pid other = launchReady("com.example.Editor");
  // Counts reads of the one preference domain that holds the window key, so other preference reads
  // do not disturb the totals.
  auto reads = [&] {
    return world().journal().countOf({"prefs", "read", "com.apple.symbolichotkeys"});
  };
  desk().activate(settings);
  advance(0.1);
  // Taken after System Settings became active, so the difference covers only leaving it.
  size_t before = reads();
  desk().activate(other);  // System Settings stops being the active application
  advance(0.1);
  EXPECT_EQ(reads(), before + 1);
  desk().activate(settings);
  advance(0.1);
  // This leaves System Settings again and may cause another read, which is why the count is taken
  // afresh below.
  desk().activate(desk().finderPid());
  advance(0.1);
  before = reads();  // leaving another application reads nothing
  desk().activate(settings);
  advance(0.1);
  EXPECT_EQ(reads(), before);
}

TEST_F(ShellLaunchTest, NotificationsRedrawTheStatusButton) {
  launchProgram();
  // Seeding goes past the setter and posts nothing, so the test posts the notification itself. The
  // redraw must pick up the new value from the store.
  world().defaults().seed("coloredMenuBarIcon", true);
  plat::notes().post(std::string(SettingsManager::menuBarLookChanged));
  EXPECT_EQ(status().image().tag, "vemble-badge:1:-1:0:0:0");
  // A colored badge must not be a template image, since AppKit draws a template from its shape
  // alone and the colors would be lost.
  EXPECT_FALSE(status().isTemplate());
  world().defaults().seed("showMenuBarItem", false);
  plat::notes().post(std::string(SettingsManager::menuBarItemVisibilityChanged));
  EXPECT_FALSE(status().visible());
  EXPECT_TRUE(status().exists());  // hidden, not gone
}

// The tray icon is all a user sees of the program: a desktop without a tray gets one line, at
// launch, on how to reach it instead; a user who hid the item needs none.
struct NoTrayCase {
  const char* name;
  // Whether the desktop shows status items at all.
  bool tray;
  // The user's own setting, seeded before the launch. With this false no line is logged, even on a
  // desktop without a tray.
  bool itemShown;
  size_t lines;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name where it would
// otherwise dump the bytes of the struct.
void PrintTo(const NoTrayCase& c, std::ostream* os) {
  *os << c.name;
}

class ShellNoTrayTest : public test::ShellTest, public ::testing::WithParamInterface<NoTrayCase> {};

TEST_P(ShellNoTrayTest, TheLaunchSaysOnceHowToReachVemble) {
  status().setShownByDesktop(GetParam().tray);
  world().defaults().seed("showMenuBarItem", GetParam().itemShown);
  launchProgram();
  // A long wait and then a visibility notification give the message two chances to repeat; the
  // count must stay at one.
  advance(60);
  plat::notes().post(std::string(SettingsManager::menuBarItemVisibilityChanged));
  advance(1);
  std::vector<std::string> lines = defaultLog("no system tray");
  ASSERT_EQ(lines.size(), GetParam().lines);
  if (!lines.empty()) {
    EXPECT_THAT(lines[0], ::testing::HasSubstr("`vemble` opens the settings window"));
    EXPECT_THAT(lines[0], ::testing::HasSubstr("vemble://switch?name="));
  }
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ShellNoTrayTest,
                         ::testing::Values(NoTrayCase{"noTray", false, true, 1},
                                           NoTrayCase{"tray", true, true, 0},
                                           NoTrayCase{"noTrayItemHidden", false, false, 0}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(ShellLaunchTest, TheEngineStartsOnce) {
  startEngine();
  // Taken between the two calls, so the first start has to log its line at once and the second
  // must add none.
  size_t starts = world().log().count("", "engine starting");
  startEngine();
  EXPECT_EQ(world().log().count("", "engine starting"), starts);
  EXPECT_EQ(starts, 1u);
}

}  // namespace
}  // namespace vemble
