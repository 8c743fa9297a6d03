// The quit sequence (from Quit and from the termination signals) and the reset.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/SettingsManager.h"
#include "app/ShellFixture.h"
#include "freeze/SmartFreeze.h"
#include "input/Gestures.h"
#include "platform/Processes.h"

namespace vemble {
namespace {

using ::testing::ElementsAre;

class ShellQuitTest : public test::ShellTest {
 protected:
  // The program runs with one workspace besides Main, an application that Dodar Idovav paused
  // there, and a practice build of the tour; the journal starts empty.
  void runningWithAPausedApp() {
    launchProgram();
    Workspace mail = wm().createWorkspace("Mail");
    Launched paused = launchWith(appSpec("com.example.Notes"), {windowSpec("Notes")});
    for (WindowID w : paused.windows) wm().assignWindow(w, mail.id);
    desk().hide(paused.pid);
    pausedPid_ = paused.pid;
    SettingsManager::shared().setFreezeMode(SettingsManager::FreezeMode::always,
                                            "com.example.Notes");
    world().defaults().seed("smartFreezeDelay", 10.0);
    world().runUntil([&] { return SmartFreeze::shared().isFrozen(pausedPid_); }, 60);
    ASSERT_TRUE(SmartFreeze::shared().isFrozen(pausedPid_)) << journalText();
    launchReady("com.vemble.app.practice.notes");
    advance(1);
    world().journal().clear();
  }
  size_t quits() { return world().journal().countOf({"apps", "selfTerminate", ""}); }
  Pid pausedPid_ = 0;
};

class ShellSignalTest : public ShellQuitTest,
                        public ::testing::WithParamInterface<plat::TermSignal> {};

TEST_P(ShellSignalTest, ASignalEndsThroughTheQuitSequence) {
  runningWithAPausedApp();
  world().raise(GetParam());
  advance(0.1);
  EXPECT_TRUE(test::inOrder(world().journal(),
                            {{"signal", "send", "SIGCONT pid " + std::to_string(pausedPid_)},
                             {"distributed", "post", "com.vemble.practice.quit"},
                             {"defaults", "set", "sessionV1"},
                             {"apps", "selfTerminate", ""}}));
  EXPECT_FALSE(world().processTable().isStopped(pausedPid_));
  EXPECT_TRUE(Gestures::shared().stopped);
  // The saved session holds the workspaces of this moment.
  std::vector<std::string> saved;
  for (const auto& w : storedSession().workspaces) saved.push_back(w.name);
  EXPECT_THAT(saved, ElementsAre("Main", "Mail"));
  EXPECT_EQ(quits(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Signals, ShellSignalTest,
                         ::testing::Values(plat::TermSignal::Term, plat::TermSignal::Int,
                                           plat::TermSignal::Hup),
                         [](const auto& test) {
                           switch (test.param) {
                             case plat::TermSignal::Term:
                               return std::string("Term");
                             case plat::TermSignal::Int:
                               return std::string("Int");
                             case plat::TermSignal::Hup:
                               return std::string("Hup");
                           }
                           return std::string("?");
                         });

TEST_F(ShellQuitTest, FurtherSignalsWhileQuittingAreIgnored) {
  runningWithAPausedApp();
  world().raise(plat::TermSignal::Term);
  world().raise(plat::TermSignal::Int);
  world().raise(plat::TermSignal::Hup);
  advance(0.1);
  EXPECT_EQ(quits(), 1u);
  EXPECT_EQ(world().journal().countOf({"distributed", "post", "com.vemble.practice.quit"}), 1u);
  EXPECT_EQ(writes("sessionV1"), 1u);
}

TEST_F(ShellQuitTest, QuitFromTheStatusMenu) {
  runningWithAPausedApp();
  status().chooseNext("Quit Vemble");
  status().click();
  advance(1);
  EXPECT_TRUE(test::inOrder(world().journal(), {{"status", "choose", "Quit Vemble"},
                                                {"signal", "send", "SIGCONT"},
                                                {"defaults", "set", "sessionV1"},
                                                {"apps", "selfTerminate", ""}}));
  EXPECT_EQ(quits(), 1u);
}

class ShellResetTest : public ShellQuitTest {
 protected:
  std::vector<std::string> storedKeys() {
    std::vector<std::string> keys;
    for (const auto& e : world().defaults().persistentDomain()) keys.push_back(e.key);
    std::sort(keys.begin(), keys.end());
    return keys;
  }
};

TEST_F(ShellResetTest, TheResetBringsEverythingBackErasesTheSettingsAndRelaunches) {
  runningWithAPausedApp();
  world().defaults().seed("linkBrowser", "org.mozilla.firefox");
  world().defaults().seed("recoveryStateV2", Value(Bytes{1, 2, 3}));
  world().processes().setTool("/bin/sh", {});
  world().log().clear();
  // The simulated program goes on after it asked to terminate; what counts is the instant it ends.
  std::vector<std::string> keysAtEnd;
  world().journal().beforeEffect("apps", "selfTerminate", [&](const plat::sim::Effect&) {
    keysAtEnd = storedKeys();
    return std::string();
  });
  app().resetVemble();
  advance(0.1);

  EXPECT_TRUE(test::inOrder(world().journal(),
                            {{"log", "default", "reset: bringing every window back"},
                             {"signal", "send", "SIGCONT pid " + std::to_string(pausedPid_)},
                             {"distributed", "post", "com.vemble.practice.quit"},
                             {"log", "default", "reset: settings erased, kept"},
                             {"log", "default", "reset: tccutil skipped"},
                             {"proc", "spawnDetached", "/bin/sh"},
                             {"apps", "selfTerminate", ""}}));
  // "frozenV1" went when the paused application was resumed, and "recoveryStateV2" when the
  // restore found nothing left parked or hidden; the browser choice stays.
  EXPECT_THAT(defaultLog("kept"), ElementsAre("reset: settings erased, kept linkBrowser"));
  EXPECT_THAT(keysAtEnd, ElementsAre("linkBrowser"));
  // The program's path travels as $0, never inside the script.
  const auto& runs = world().processes().runs();
  ASSERT_FALSE(runs.empty());
  EXPECT_THAT(runs.back().argv,
              ElementsAre("/bin/sh", "-c", "sleep 1; exec \"$0\"",
                          desk().app(desk().selfPid())->executablePath.value_or("?")));
  EXPECT_TRUE(runs.back().detached);
  EXPECT_TRUE(app().resetting());
}

TEST_F(ShellResetTest, WritesAfterTheEraseAreErasedAgainAtTheQuit) {
  launchProgram();
  world().defaults().seed("frozenV1", Value(Bytes{9}));
  world().defaults().seed("hasSeenWelcome", true);
  world().processes().setTool("/bin/sh", {});
  // The quit is held back by the platform until the test lets it run.
  app().resetVemble();
  advance(0.1);
  EXPECT_THAT(defaultLog("kept"), ElementsAre("reset: settings erased, kept frozenV1"));
  // A late write (a delayed save) after the erase, then the program ends: it goes again.
  world().defaults().set("sessionV1", Value(Bytes{1}));
  app().applicationWillTerminate();
  EXPECT_THAT(storedKeys(), ElementsAre("frozenV1"));
  // A second reset does nothing.
  world().log().clear();
  app().resetVemble();
  EXPECT_THAT(defaultLog("reset:"), ::testing::IsEmpty());
}

TEST_F(ShellResetTest, ThePermissionToolRunsWhereTheSystemHasOne) {
  launchProgram();
  world().system().setCapability(plat::SystemInfo::Cap::PermissionReset, true);
  world().processes().setTool("/usr/bin/tccutil", {.status = 1});
  world().processes().setTool("/bin/sh", {.launchError = "Permission denied"});
  app().resetVemble();
  advance(0.1);
  EXPECT_THAT(defaultLog("tccutil"), ElementsAre("reset: tccutil reset Accessibility exited 1"));
  std::vector<std::vector<std::string>> tools;
  for (const auto& run : world().processes().runs())
    if (!run.argv.empty() && run.argv.front() == "/usr/bin/tccutil") tools.push_back(run.argv);
  EXPECT_THAT(tools, ElementsAre(ElementsAre("/usr/bin/tccutil", "reset", "Accessibility",
                                             "com.vemble.app")));
  EXPECT_THAT(defaultLog("relaunch"),
              ElementsAre("reset: relaunch didn't start: Permission denied"));
  EXPECT_EQ(world().log().find("", "relaunch").front().level, plat::Level::Error);
  EXPECT_EQ(quits(), 1u);  // the program still ends
}

TEST_F(ShellResetTest, AMissingPermissionToolIsLoggedAndTheResetGoesOn) {
  launchProgram();
  world().system().setCapability(plat::SystemInfo::Cap::PermissionReset, true);
  world().processes().setTool("/bin/sh", {});
  app().resetVemble();
  advance(0.1);
  EXPECT_THAT(defaultLog("tccutil"),
              ElementsAre("reset: tccutil didn't run: No such file or directory"));
  EXPECT_EQ(world().journal().countOf({"proc", "spawnDetached", "/bin/sh"}), 1u);
  EXPECT_EQ(quits(), 1u);
}

}  // namespace
}  // namespace vemble
