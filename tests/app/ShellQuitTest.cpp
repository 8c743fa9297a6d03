// The quit sequence (from Quit and from the termination signals) and the reset.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/ShellFixture.h"
#include "freeze/SmartFreeze.h"
#include "input/Gestures.h"
#include "platform/Processes.h"
#include "store/SettingsManager.h"
#include "visibility/WindowVisibility.h"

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
  // An application the program hid that never shows again: the restore at quit waits its whole
  // second for it, running the main loop meanwhile.
  void aStickyHiddenApp() {
    Launched sticky =
        launchWith(appSpec("com.example.Sticky", {.hide = plat::sim::HideAnswer::NeverUnhides}),
                   {windowSpec("S")});
    WindowVisibility::shared().hideApp(*plat::apps().byPid(sticky.pid));
    advance(0.1);
    ASSERT_TRUE(desk().app(sticky.pid)->hidden);
  }
  // An application hidden in another workspace that the next pass of Dodar Idovav pauses: an
  // earlier pass saw it out of sight, and the delay has nearly passed.
  void runningWithAnAppAboutToBePaused() {
    launchProgram();
    Workspace mail = wm().createWorkspace("Mail");
    Launched notes = launchWith(appSpec("com.example.Notes"), {windowSpec("Notes")});
    for (WindowID w : notes.windows) wm().assignWindow(w, mail.id);
    desk().hide(notes.pid);
    pausedPid_ = notes.pid;
    SettingsManager::shared().setFreezeMode(SettingsManager::FreezeMode::always,
                                            "com.example.Notes");
    world().defaults().seed("smartFreezeDelay", 10.0);
    world().runUntil(
        [&] { return world().log().count("SmartFreeze", "candidate com.example.Notes") > 0; }, 30);
    ASSERT_EQ(world().log().count("SmartFreeze", "candidate com.example.Notes"), 1u);
  }
  // Media seconds until Dodar Idovav's next pass.
  double untilNextPass() {
    for (const auto& p : world().mainLoop().pending())
      if (p.what == "SmartFreeze.tick") return p.due - now();
    ADD_FAILURE() << "no pass is due";
    return 0;
  }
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
                             {"helpers", "post", "com.vemble.practice.quit"},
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
  EXPECT_EQ(world().journal().countOf({"helpers", "post", "com.vemble.practice.quit"}), 1u);
  EXPECT_EQ(writes("sessionV1"), 1u);
}

// The order of the quit: the session is safe before the restore, which may wait a second for
// applications to unhide (a session manager may not wait that long).
TEST_F(ShellQuitTest, TheSessionIsSavedBeforeTheWindowsComeBack) {
  runningWithAPausedApp();
  Launched mail =
      launchWith(appSpec("com.example.Mail"), {windowSpec("Inbox", {60, 80, 700, 500})});
  wm().assignWindow(mail.windows[0], named("Mail").id);
  WindowVisibility::shared().refresh(*plat::apps().byPid(mail.pid));
  advance(0.5);
  ASSERT_TRUE(WindowVisibility::shared().isParked(mail.windows[0]));
  world().journal().clear();
  world().raise(plat::TermSignal::Term);
  advance(0.1);
  EXPECT_TRUE(
      test::inOrder(world().journal(), {{"defaults", "set", "sessionV1"},
                                        {"ax", "set", "win=" + std::to_string(mail.windows[0])},
                                        {"apps", "selfTerminate", ""}}));
  EXPECT_EQ(desk().window(mail.windows[0])->frame, (Rect{60, 80, 700, 500}));
}

// Dodar Idovav's 10 s pass keeps its timer while the restore runs the main loop: a pass due
// then must not pause an application, which would stay stopped after the program ended.
class ShellPassTest : public ShellQuitTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ShellPassTest, NoPassPausesAnythingOnceTheQuitOrResetHasBegun) {
  const bool reset = GetParam();
  runningWithAnAppAboutToBePaused();
  aStickyHiddenApp();
  world().processes().setTool("/bin/sh", {});
  advance(untilNextPass() - 0.3);  // the next pass falls inside the restore's wait
  world().journal().clear();
  if (reset)
    app().resetVemble();
  else
    world().raise(plat::TermSignal::Term);
  advance(12);
  EXPECT_EQ(quits(), 1u);
  EXPECT_FALSE(world().processTable().isStopped(pausedPid_));
  EXPECT_EQ(world().journal().countOf({"signal", "send", "SIGSTOP"}), 0u) << journalText();
}

INSTANTIATE_TEST_SUITE_P(QuitOrReset, ShellPassTest, ::testing::Bool(),
                         [](const auto& test) { return test.param ? "Reset" : "Quit"; });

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
                             {"helpers", "post", "com.vemble.practice.quit"},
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

// restoreAll runs the main loop: a signal or a reset request may arrive inside it. What began
// as a reset ends as one (settings erased, relaunched, no session saved), and a quit as a quit.
TEST_F(ShellResetTest, ASignalDuringTheResetEndsItAsAReset) {
  runningWithAPausedApp();
  aStickyHiddenApp();
  world().defaults().seed("linkBrowser", "org.mozilla.firefox");
  world().processes().setTool("/bin/sh", {});
  std::vector<std::string> keysAtEnd;
  world().journal().beforeEffect("apps", "selfTerminate", [&](const plat::sim::Effect&) {
    keysAtEnd = storedKeys();
    return std::string();
  });
  world().journal().clear();
  world().log().clear();
  world().raise(plat::TermSignal::Term);  // delivered inside the reset's restore
  app().resetVemble();
  advance(2);
  EXPECT_TRUE(test::inOrder(world().journal(), {{"signal", "raise", "SIGTERM"},
                                                {"log", "default", "reset: settings erased"},
                                                {"proc", "spawnDetached", "/bin/sh"},
                                                {"apps", "selfTerminate", ""}}));
  EXPECT_EQ(quits(), 1u);
  // No session is left; what the restore could not resolve stays on record for the next launch.
  EXPECT_THAT(keysAtEnd, ElementsAre("linkBrowser", "recoveryStateV2"));
  EXPECT_THAT(defaultLog("quit:"), ElementsAre("quit: a reset is under way and ends Vemble"));
}

TEST_F(ShellResetTest, AResetAskedForDuringTheQuitIsIgnored) {
  runningWithAPausedApp();
  aStickyHiddenApp();
  world().processes().setTool("/bin/sh", {});
  world().log().clear();
  plat::mainLoop().postAfter(
      0.2, [this] { app().resetVemble(); }, "reset from the About page");
  world().raise(plat::TermSignal::Term);
  advance(2);
  EXPECT_EQ(quits(), 1u);
  EXPECT_FALSE(app().resetting());
  EXPECT_EQ(world().journal().countOf({"proc", "spawnDetached", ""}), 0u);
  EXPECT_THAT(defaultLog("reset:"), ElementsAre("reset: Vemble is quitting; no reset"));
  std::vector<std::string> saved;
  for (const auto& w : storedSession().workspaces) saved.push_back(w.name);
  EXPECT_THAT(saved, ElementsAre("Main", "Mail"));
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
