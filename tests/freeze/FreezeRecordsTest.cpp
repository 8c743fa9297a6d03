// Pausing and resuming: the record written first, the identity check before every signal, the
// order of stops and continues, and the recovery of what a previous run left stopped.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "freeze/FreezeFixture.h"

namespace vemble {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Drives the freezer over simulated processes and stored defaults, and checks what it leaves
// behind: the signals sent, the frozenV1 record, the log lines and the stateChanged posts. Tests
// of pausing start the service, put an application out of sight and let a pass stop it; those that
// go on to resume it may clear the journal in between, so that the later counts cover the resume
// alone. The recovery tests skip the start, seed frozenV1 as an earlier run would have left it and
// call recoverFromPreviousRun directly.
class FreezeRecordsTest : public test::FreezeFixture {};

TEST_F(FreezeRecordsTest, StopsTheApplicationFirstAndContinuesItLast) {
  start();
  Pid app = outOfSight("com.example.big");
  Pid shell = child(app, "zsh");
  Pid tool = child(shell, "make");
  // Another application it started is not part of its tree, nor is anything below that.
  Pid browser = launchReady("com.example.browser");
  // The parent is set by hand, so a walk down the parent links from app reaches the browser and
  // its helper. Both must still be left out, which the stopped checks below confirm.
  procs().find(browser)->ppid = app;
  Pid helper = child(browser, "helper");

  pauseByPass({"com.example.big"});
  // Parents are stopped before their children. A shell with job control that still ran while its
  // child stopped would see the job as suspended; continuing in the reverse order keeps the shell
  // still until the child runs again.
  EXPECT_THAT(signals(),
              ElementsAre("SIGSTOP " + std::to_string(app), "SIGSTOP " + std::to_string(shell),
                          "SIGSTOP " + std::to_string(tool)));
  EXPECT_TRUE(stopped(app) && stopped(shell) && stopped(tool));
  EXPECT_FALSE(stopped(browser) || stopped(helper));
  // The record keeps the processes in the order they were stopped, the application's own first.
  // Resuming walks this list backwards.
  EXPECT_THAT(storedRecords(),
              ElementsAre(SmartFreeze::Record{
                  app, "com.example.big", {procOf(app), procOf(shell), procOf(tool)}}));
  EXPECT_EQ(logged("frozen com.example.big pid " + std::to_string(app) +
                   " (3 processes, hidden 10s, cpu 0.0%, 600 MB)"),
            1u);
  EXPECT_EQ(posts(SmartFreeze::stateChanged), 1u);

  // Clearing the journal also restarts the count of posts, so the single stateChanged at the end
  // belongs to the resume and not to the pause.
  world().journal().clear();
  freezer().resume(app, "its workspace is being shown");
  EXPECT_THAT(signals(),
              ElementsAre("SIGCONT " + std::to_string(tool), "SIGCONT " + std::to_string(shell),
                          "SIGCONT " + std::to_string(app)));
  EXPECT_FALSE(stopped(app) || stopped(shell) || stopped(tool));
  EXPECT_FALSE(freezer().isFrozen(app));
  // With no application left paused the key is removed, rather than an empty list being stored.
  EXPECT_EQ(stored("frozenV1"), std::nullopt);
  EXPECT_EQ(logged("resumed com.example.big pid " + std::to_string(app) +
                   " (its workspace is being shown)"),
            1u);
  EXPECT_EQ(posts(SmartFreeze::stateChanged), 1u);
}

TEST_F(FreezeRecordsTest, AnApplicationAloneCountsOneProcess) {
  start();
  Pid app = outOfSight("com.example.alone");
  pauseByPass({"com.example.alone"});
  // The text ends after the count because logged also matches part of a line. The application's
  // own process is included, so no children gives 1, not 0.
  EXPECT_EQ(logged("frozen com.example.alone pid " + std::to_string(app) + " (1 processes"), 1u);
}

TEST_F(FreezeRecordsTest, ResumingAnApplicationThatIsNotPausedDoesNothing) {
  start();
  Pid app = outOfSight("com.example.big");
  // Each of the three ways to end a pause is tried with nothing paused. None may signal, log, post
  // or touch frozenV1.
  freezer().resume(app, "activated");
  freezer().resumeAll("Vemble quitting");
  freezer().appTerminated(app);
  EXPECT_THAT(signals(), IsEmpty());
  EXPECT_THAT(logLines(), IsEmpty());
  EXPECT_EQ(posts(SmartFreeze::stateChanged), 0u);
  EXPECT_EQ(world().journal().countOf({"defaults", "", "frozenV1"}), 0u);
}

TEST_F(FreezeRecordsTest, AReusedPidIsNeverSignalled) {
  start();
  Pid app = outOfSight("com.example.big");
  Pid shell = child(app, "zsh");
  pauseByPass({"com.example.big"});
  // The shell ended and a new process got its pid.
  procs().end(shell);
  // The pid is the same but the process is not, so it no longer matches the identity that the
  // record holds for the shell.
  procs().reuse(shell, "intruder");
  world().journal().clear();

  freezer().resume(app, "activated");
  EXPECT_THAT(signals(), ElementsAre("SIGCONT " + std::to_string(app)));
  // The freezer still tries the shell's pid, and the identity check turns the signal away at the
  // moment of sending. The attempt shows up as refused instead of sent.
  EXPECT_EQ(
      world().journal().countOf({"signal", "refused", "SIGCONT pid " + std::to_string(shell)}), 1u);
  // A refused child does not hold up the rest: the application is resumed, its record goes and the
  // usual line is logged.
  EXPECT_FALSE(freezer().isFrozen(app));
  EXPECT_EQ(stored("frozenV1"), std::nullopt);
  EXPECT_EQ(logged("resumed com.example.big pid " + std::to_string(app) + " (activated)"), 1u);
}

TEST_F(FreezeRecordsTest, AnApplicationThatEndedWhilePausedLetsItsChildrenRun) {
  start();
  Pid app = outOfSight("com.example.big");
  Pid shell = child(app, "zsh");
  Pid other = outOfSight("com.example.other");
  pauseByPass({"com.example.big", "com.example.other"});
  world().journal().clear();

  // The application's own process is gone; its stopped child is still there.
  procs().end(app);
  // The shell was stopped by the freezer and would stay stopped for good if the record were
  // dropped without a SIGCONT. Only the shell gets one, as the application's own process has
  // ended.
  freezer().appTerminated(app);
  EXPECT_THAT(signals(), ElementsAre("SIGCONT " + std::to_string(shell)));
  EXPECT_FALSE(stopped(shell));
  // Lines are looked up by format, not by final text, so this lookup finds both variants. The last
  // placeholder is empty here and holds the note about resuming in the second case.
  auto lines = world().log().withFormat(
      "dropped %{public}@ pid %{public}d: app terminated while paused%{public}@");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text,
            "dropped com.example.big pid " + std::to_string(app) + ": app terminated while paused");
  EXPECT_EQ(lines[0].level, plat::Level::Info);

  // One whose own process is in fact still there is resumed, and that is an error.
  freezer().appTerminated(other);
  EXPECT_FALSE(stopped(other));
  lines = world().log().withFormat(
      "dropped %{public}@ pid %{public}d: app terminated while paused%{public}@");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].text, "dropped com.example.other pid " + std::to_string(other) +
                               ": app terminated while paused (it was still there: resumed)");
  EXPECT_EQ(lines[1].level, plat::Level::Error);
  // One post for each dropped application, counted since the journal was cleared after the pauses.
  EXPECT_EQ(posts(SmartFreeze::stateChanged), 2u);
  EXPECT_EQ(stored("frozenV1"), std::nullopt);
}

TEST_F(FreezeRecordsTest, ResumeAllResumesEachApplicationOnce) {
  start();
  Pid a = outOfSight("com.example.a");
  Pid b = outOfSight("com.example.b");
  Pid c = outOfSight("com.example.c");
  pauseByPass({"com.example.a", "com.example.b", "com.example.c"});
  world().journal().clear();

  freezer().resumeAll("Vemble quitting");
  for (Pid pid : {a, b, c}) {
    EXPECT_FALSE(stopped(pid));
    EXPECT_EQ(logged("resumed com.example." +
                     std::string(1, pid == a   ? 'a'
                                    : pid == b ? 'b'
                                               : 'c') +
                     " pid " + std::to_string(pid) + " (Vemble quitting)"),
              1u);
  }
  EXPECT_EQ(posts(SmartFreeze::stateChanged), 3u);
  // The record is brought up to date after each application: three records become two, then one,
  // which makes two writes, and the last resume removes the key. A crash part way would still
  // leave the remaining stopped ones listed.
  EXPECT_EQ(writes("frozenV1"), 2u);
  EXPECT_EQ(world().journal().countOf({"defaults", "remove", "frozenV1"}), 1u);
  EXPECT_EQ(stored("frozenV1"), std::nullopt);
}

TEST_F(FreezeRecordsTest, ResumeIfPresentAndResumeAppsLookAtTheWorkspace) {
  start();
  Pid app = outOfSight("com.example.big");
  pauseByPass({"com.example.big"});
  plat::AppInfo info = *plat::apps().byPid(app);

  // Not present in Main, and no workspace has an unknown identifier: it stays paused.
  EXPECT_TRUE(freezer().resumeIfPresent(info, mainID(), "refresh: it has a window here"));
  // True means the application is still paused after the call, false that it is not.
  EXPECT_TRUE(freezer().resumeIfPresent(info, Uuid::random(), "refresh: it has a window here"));
  freezer().resumeApps(mainID(), "its workspace is being shown");
  freezer().resumeApps(Uuid::random(), "its workspace is being shown");
  EXPECT_TRUE(freezer().isFrozen(app));
  EXPECT_TRUE(stopped(app));

  freezer().resumeApps(other(), "its workspace is being shown");
  EXPECT_FALSE(stopped(app));
  // The calls for Main and for the unknown workspace gave the same reason, so a count of 1 shows
  // that they logged nothing.
  EXPECT_EQ(logged("(its workspace is being shown)"), 1u);

  pauseByPass({"com.example.big"});
  // False here because the call itself resumed the application; the last call returns false
  // because there was nothing to resume.
  EXPECT_FALSE(freezer().resumeIfPresent(info, other(), "refresh: it has a window here"));
  EXPECT_FALSE(stopped(app));
  // Not paused: false, and nothing happens.
  EXPECT_FALSE(freezer().resumeIfPresent(info, mainID(), "refresh: it has a window here"));
}

TEST_F(FreezeRecordsTest, AWindowOfTheApplicationInTheWorkspaceIsAPresence) {
  start();
  Launched app = launchWith(appSpec("com.example.win"), {windowSpec("w")});
  // Only the window is assigned to the other workspace, so the presence that resumeIfPresent finds
  // there comes from the window.
  wm().assignWindow(app.windows[0], other());
  desk().hide(app.pid);
  setMemory(app.pid, 600);
  pauseByPass({"com.example.win"});
  plat::AppInfo info = *plat::apps().byPid(app.pid);
  EXPECT_TRUE(freezer().resumeIfPresent(info, mainID(), "r"));
  EXPECT_FALSE(freezer().resumeIfPresent(info, other(), "r"));
  EXPECT_FALSE(stopped(app.pid));
}

TEST_F(FreezeRecordsTest, AFailedRecordStopsNothing) {
  start();
  Pid app = outOfSight("com.example.big");
  // The record has to be stored before the first SIGSTOP. If that fails, a stopped process would
  // be unknown to the next run, so the pause must be given up with no signal sent.
  world().defaults().setSynchronizeFails(true);
  settings().setFreezeMode(SettingsManager::FreezeMode::always, "com.example.big");
  world().defaults().seed("smartFreezeDelay", 10.0);
  advance(30);
  EXPECT_THAT(signals(), IsEmpty());
  EXPECT_FALSE(freezer().isFrozen(app));
  // At least one, not exactly one, since a later pass within the 30 seconds may try and fail
  // again.
  EXPECT_GE(logged("freeze com.example.big: could not record state, not pausing"), 1u);
  // What is stored again says what is paused: nothing.
  EXPECT_THAT(storedRecords(), IsEmpty());
}

TEST_F(FreezeRecordsTest, AnApplicationThatCannotBeStoppedIsNotRecorded) {
  start();
  Pid app = outOfSight("com.example.big");
  Pid shell = child(app, "zsh");
  procs().setSendFails(app, EPERM);
  settings().setFreezeMode(SettingsManager::FreezeMode::always, "com.example.big");
  world().defaults().seed("smartFreezeDelay", 10.0);
  // The dry run test gets its first line at 20 s, so 21 s leaves room for one attempt and the
  // failure is logged exactly once.
  advance(21);
  EXPECT_EQ(logged("freeze com.example.big: SIGSTOP failed (errno " + std::to_string(EPERM) + ")"),
            1u);
  EXPECT_FALSE(freezer().isFrozen(app));
  // The application is the first to be stopped, so when that fails its children are never reached.
  EXPECT_FALSE(stopped(shell));
  // The record was written ahead of the signal, so a failed stop has to take it back.
  EXPECT_THAT(storedRecords(), IsEmpty());
  EXPECT_EQ(posts(SmartFreeze::stateChanged), 0u);
}

TEST_F(FreezeRecordsTest, ADryRunRecordsAndStopsNothing) {
  world().defaults().seed("smartFreezeDryRun", true);
  start();
  Pid app = outOfSight("com.example.big");
  settings().setFreezeMode(SettingsManager::FreezeMode::always, "com.example.big");
  world().defaults().seed("smartFreezeDelay", 10.0);
  advance(200);
  EXPECT_THAT(signals(), IsEmpty());
  EXPECT_FALSE(freezer().isFrozen(app));
  EXPECT_EQ(stored("frozenV1"), std::nullopt);
  // One line a minute: at 20 s, 80 s, 140 s and 200 s after the start.
  auto lines = world().log().withFormat(
      "WOULD FREEZE %{public}@ pid %{public}d (hidden %.0fs, cpu %.1f%%, %.0f MB, mode "
      "%{public}@)");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].text, "WOULD FREEZE com.example.big pid " + std::to_string(app) +
                               " (hidden 10s, cpu 0.0%, 600 MB, mode always)");
  EXPECT_EQ(lines[0].level, plat::Level::Default);
}

// ---- Recovery at launch ----

TEST_F(FreezeRecordsTest, RecoveryResumesEveryRecordedProcessChildrenFirst) {
  Pid a = launchReady("com.example.a");
  Pid a1 = child(a, "zsh");
  Pid b = launchReady("com.example.b");
  Pid b1 = child(b, "helper");
  Pid b2 = child(b, "helper2");
  // A previous run stopped them, then crashed; b2's pid now belongs to another process.
  seedRecords({{a, "com.example.a", {procOf(a), procOf(a1)}},
               {b, "com.example.b", {procOf(b), procOf(b1), procOf(b2)}}});
  for (Pid pid : {a, a1, b, b1, b2}) {
    auto info = procs().info(pid);
    // The processes are stopped directly, not through the freezer, which therefore knows of them
    // only from the seeded record. The start time was read just before, so the identity check lets
    // the signal through.
    procs().signalIfSame(pid, info->start, plat::Sig::Stop, nullptr);
  }
  // The pid changes hands after the record was seeded, so the record still describes the old b2.
  procs().end(b2);
  procs().reuse(b2, "intruder");
  world().journal().clear();

  freezer().recoverFromPreviousRun();
  // Records are handled in stored order and each list backwards: a, a1 is continued as a1, a. For
  // b the walk begins with b2, which is refused and so missing here.
  EXPECT_THAT(signals(),
              ElementsAre("SIGCONT " + std::to_string(a1), "SIGCONT " + std::to_string(a),
                          "SIGCONT " + std::to_string(b1), "SIGCONT " + std::to_string(b)));
  for (Pid pid : {a, a1, b, b1}) EXPECT_FALSE(stopped(pid));
  // The total counts recorded processes, the first number those really continued: b lists three,
  // and the reused b2 leaves 2 of 3.
  EXPECT_THAT(logLines(), ElementsAre("recovered com.example.a pid " + std::to_string(a) +
                                          ": 2 of 2 processes resumed",
                                      "recovered com.example.b pid " + std::to_string(b) +
                                          ": 2 of 3 processes resumed"));
  EXPECT_EQ(stored("frozenV1"), std::nullopt);
  EXPECT_FALSE(freezer().isFrozen(a));
  EXPECT_EQ(posts(SmartFreeze::stateChanged), 0u);
}

TEST_F(FreezeRecordsTest, AnUnreadableRecordIsDroppedBeforeAnythingElse) {
  // Three ways to be unreadable: text that is not JSON, JSON with fields missing, and a complete
  // entry with a negative pid and negative seconds.
  for (const char* text : {"not json", "[{\"pid\": 1}]",
                           "[{\"pid\": -1, \"bundleID\": \"x\", "
                           "\"procs\": [{\"pid\": 1, \"sec\": -5, "
                           "\"usec\": 0}]}]"}) {
    seedJson("frozenV1", text);
    world().journal().clear();
    world().log().clear();
    freezer().recoverFromPreviousRun();
    EXPECT_EQ(stored("frozenV1"), std::nullopt) << text;
    EXPECT_THAT(logLines(), ElementsAre("recovery: unreadable frozenV1 record dropped")) << text;
    EXPECT_EQ(world().log().lines().back().level, plat::Level::Error);
    EXPECT_THAT(signals(), IsEmpty());
  }
  // Nothing stored: nothing happens.
  freezer().recoverFromPreviousRun();
  // The journal was last cleared in the third round, so the one removal is from that round and the
  // call with nothing stored added none.
  EXPECT_EQ(world().journal().countOf({"defaults", "remove", "frozenV1"}), 1u);
}

TEST_F(FreezeRecordsTest, TheStoredRecordIsCompactJsonWithItsFieldsInOrder) {
  start();
  Pid app = outOfSight("com.example.big");
  Pid shell = child(app, "zsh");
  pauseByPass({"com.example.big"});
  auto v = stored("frozenV1");
  ASSERT_TRUE(v && asBytes(*v));
  std::string text(asBytes(*v)->begin(), asBytes(*v)->end());
  auto p = procOf(app), s = procOf(shell);
  // Compared as text, because parsing it first would hide a changed field order or added spaces.
  EXPECT_EQ(text,
            "[{\"pid\":" + std::to_string(app) +
                ",\"bundleID\":\"com.example.big\",\"procs\":[{\"pid\":" + std::to_string(app) +
                ",\"sec\":" + std::to_string(p.sec) + ",\"usec\":" + std::to_string(p.usec) +
                "},{\"pid\":" + std::to_string(shell) + ",\"sec\":" + std::to_string(s.sec) +
                ",\"usec\":" + std::to_string(s.usec) + "}]}]");
}

}  // namespace
}  // namespace vemble
