// The 10 s pass: who is a candidate, the delay, the memory floor, the busy checks in their order,
// the dry run, the settings and the throttled log lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "freeze/FreezeFixture.h"
#include "platform/Processes.h"

namespace vemble {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Mode = SettingsManager::FreezeMode;

// Checks when the periodic pass of the freezer pauses an application that is out of sight, and
// when it leaves it running or wakes it. Each test calls start() first, because outOfSight()
// assigns windows to the workspace created there, then advances simulated time and reads process
// states and log lines. Passes fall on multiples of 10 s after the freezer starts, while start()
// itself uses 0.5 s, which explains the half seconds in the expected times. Table-driven tests
// share one running freezer, so every case must undo its settings, probes and log lines before the
// next.
class FreezePassTest : public test::FreezeFixture {
 protected:
  // Seconds from the start to the pause, or -1 when it did not come within `limit`.
  double pausedAfter(Pid pid, double limit) {
    const double t0 = now();
    // This is the world's runUntil and not the fixture's, which would itself fail the test when
    // the condition does not come true in time.
    world().runUntil([&] { return freezer().isFrozen(pid); }, limit);
    return freezer().isFrozen(pid) ? since(t0) : -1;
  }
  std::vector<std::string> busyLines() {
    std::vector<std::string> out;
    // Selects by the format string and not by the finished text, so it must equal the freezer's
    // format character for character; otherwise the list is empty.
    for (const auto& l : world().log().withFormat("busy %{public}@: %{public}@"))
      out.push_back(l.text);
    return out;
  }
};

TEST_F(FreezePassTest, AnIdleHiddenApplicationIsPausedAfterTwoMinutes) {
  start();
  Pid app = outOfSight("com.example.big");
  // Ends at 10.5 s, just after the pass at 10 s that logs the candidate. The pause is due 120 s
  // after that line, at the pass at 130 s, hence the 119.5 s measured below.
  advance(10);
  EXPECT_THAT(logLines(), ElementsAre("candidate com.example.big hidden 0s, 600 MB"));
  EXPECT_EQ(world().log().lines().back().level, plat::Level::Info);
  // The first pass at which the candidate line is at least 120 s old.
  EXPECT_EQ(pausedAfter(app, 200), 119.5) << ::testing::PrintToString(logLines());
  EXPECT_TRUE(stopped(app));
  EXPECT_EQ(logged("frozen com.example.big pid " + std::to_string(app) +
                   " (1 processes, hidden 120s, cpu 0.0%, 600 MB)"),
            1u);
}

// Every case starts from an application that meets the other conditions, and expects not even a
// candidate line. Settings that concern the launch are written before it, while changes to windows
// or policy come after outOfSight().
TEST_F(FreezePassTest, WhoIsACandidate) {
  struct Case {
    const char* what;
    std::function<Pid()> setUp;
  };
  // Each application would be paused but for one thing.
  const Case cases[] = {
      {"assigned to no workspace",
       [this] {
         Pid pid = outOfSight("com.example.x");
         for (WindowID w : desk().windowsOf(pid)) wm().removeWindow(w);
         return pid;
       }},
      {"in the workspace on screen",
       [this] {
         Pid pid = outOfSight("com.example.x");
         for (WindowID w : desk().windowsOf(pid)) wm().assignWindow(w, mainID());
         return pid;
       }},
      {"showing a window (not hidden)",
       [this] {
         Pid pid = outOfSight("com.example.x");
         desk().unhide(pid);
         return pid;
       }},
      {"the active application (no window on screen)",
       [this] {
         // Launched without a window and assigned as a whole application, since outOfSight() would
         // assign a window and hide it. Being active is then the one thing that keeps it running.
         Pid pid = launchReady("com.example.x");
         wm().assignApp("com.example.x", other());
         setMemory(pid, 600);
         desk().activate(pid);
         return pid;
       }},
      {"an accessory application",
       [this] {
         Pid pid = outOfSight("com.example.x");
         desk().setPolicy(pid, plat::Policy::Accessory);
         return pid;
       }},
      {"pinned",
       [this] {
         settings().writePinned({"com.example.x"});
         return outOfSight("com.example.x");
       }},
      {"mode Never",
       [this] {
         settings().setFreezeMode(Mode::never, "com.example.x");
         return outOfSight("com.example.x");
       }},
      {"built-in Never", [this] { return outOfSight("com.tinyspeck.slackmacgap"); }},
      {"a practice build", [this] { return outOfSight("com.vemble.app.practice.notes"); }},
      {"not on the test-only list",
       [this] {
         world().defaults().seed("smartFreezeTestOnly", Array{"com.example.y"});
         return outOfSight("com.example.x");
       }},
      {"a system application",
       [this] {
         // The bundle path has to be in the spec at launch, so this case repeats the steps of
         // outOfSight() by hand.
         plat::sim::AppSpec spec = appSpec("com.example.x");
         spec.bundlePath = "/System/Applications/X.app";
         Pid pid = launchReady(spec);
         wm().assignApp("com.example.x", other());
         desk().hide(pid);
         setMemory(pid, 600);
         return pid;
       }},
      {"an ancestor of this program",
       [this] {
         Pid pid = outOfSight("com.example.x");
         // Makes the application the parent of this program's own process. The cleanup in the loop
         // does not restore this link, so the case belongs at the end of the table.
         procs().find(procs().selfPid())->ppid = pid;
         return pid;
       }},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pid pid = c.setUp();
    // Well past the 130 s or so that a pause would need, so a missing pause is not just a late
    // one.
    advance(300);
    EXPECT_FALSE(freezer().isFrozen(pid));
    EXPECT_FALSE(stopped(pid));
    EXPECT_EQ(logged("candidate"), 0u);
    // Undoes whatever any case may have set, whether or not this one did. A pin, a Never mode or a
    // test-only list left behind would make later cases pass for the wrong reason.
    desk().quit(pid);
    advance(1);
    wm().removeApp("com.example.x");
    settings().writePinned({});
    world().defaults().remove("smartFreezeTestOnly");
    settings().setFreezeMode(Mode::smart, "com.example.x");
    // The candidate count above covers the whole log, so it must start empty for each case.
    world().log().clear();
  }
}

TEST_F(FreezePassTest, TheMemoryFloorHoldsInSmartModeOnly) {
  start();
  Pid app = outOfSight("com.example.big", 400);
  // 400 MB stays under the default floor of 500 MB, so the application never becomes a candidate
  // in this time.
  advance(1300);
  EXPECT_FALSE(freezer().isFrozen(app));
  // At most every ten minutes: at 10 s, 610 s and 1210 s.
  EXPECT_THAT(logLines(),
              ElementsAre("too small com.example.big 400 MB", "too small com.example.big 400 MB",
                          "too small com.example.big 400 MB"));
  // Always: paused after the delay whatever its size and processor use.
  procs().setLoad(app, 0.5);
  settings().setFreezeMode(Mode::always, "com.example.big");
  // The time starts at 1300.5 s. The pass at 1310 s makes it a candidate and the one at 1430 s
  // pauses it, 129.5 s later: the time spent as too small does not count towards the delay.
  EXPECT_EQ(pausedAfter(app, 200), 129.5);
  // A floor of its own.
  freezer().resume(app, "test");
  settings().setFreezeMode(Mode::smart, "com.example.big");
  // Smart mode looks at processor use again, so the load set for Always has to go. The footprint
  // is still 400 MB, now above a floor of 300.
  procs().setLoad(app, 0);
  world().defaults().seed("smartFreezeMinMemoryMB", int64_t{300});
  EXPECT_GT(pausedAfter(app, 200), 0);
}

TEST_F(FreezePassTest, TheDelay) {
  struct Case {
    const char* what;
    std::optional<double> delay;
    double pausedAfter;  // seconds after the candidate line
  } cases[] = {
      {"none", std::nullopt, 120},
      {"0", 0.0, 120},
      {"negative", -5.0, 120},
      {"30 s", 30.0, 30},
      // Below 25 s the pause still waits for 25 s of processor samples.
      {"10 s", 10.0, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.delay)
      world().defaults().seed("smartFreezeDelay", *c.delay);
    else
      world().defaults().remove("smartFreezeDelay");
    // Only the first case starts the engine; later ones reuse it and change the delay while it
    // runs.
    if (!freezer().started()) start();
    Pid app = outOfSight("com.example.big");
    // Stops at the candidate line itself, so the time measured from here is the delay in whole
    // passes, without the wait for the first pass.
    world().runUntil([&] { return logged("candidate") > 0; }, 20);
    const double t0 = now();
    world().runUntil([&] { return freezer().isFrozen(app); }, 200);
    EXPECT_EQ(since(t0), c.pausedAfter);
    // With a 10 s delay the first check has 10 s of samples and logs this line. The pass at 20 s
    // is still short of 25 s but its line is throttled, and the one at 30 s pauses.
    if (c.delay == 10.0) {
      EXPECT_THAT(busyLines(), ElementsAre("busy com.example.big: measuring CPU (10s of samples)"));
    }
    desk().quit(app);
    // Reported by hand so that the freezer forgets the application before the next case launches
    // one with the same bundle ID.
    freezer().appTerminated(app);
    advance(1);
    // Without this the wait for a candidate line would end at once on the line of the case before.
    world().log().clear();
  }
}

// Each application gets a child shell, and most cases attach the activity to that child, so the
// checks must cover the whole process tree and not just the application's own process.
TEST_F(FreezePassTest, TheBusyChecksInTheirOrder) {
  struct Case {
    const char* what;
    std::string bundleID;
    std::function<void(Pid app, Pid child)> setUp;
    std::string reason;  // with "<child>" for the child's pid; empty: paused
  } cases[] = {
      {"idle", "com.example.big", [](Pid, Pid) {}, ""},
      {"processor", "com.example.big", [this](Pid, Pid child) { procs().setLoad(child, 0.05); },
       "CPU 5.0% over the last 30s"},
      {"sound before the camera", "com.example.big",
       [this](Pid, Pid child) {
         // The camera is on as well, yet the expected reason names the sound only, which fixes the
         // order of the two checks.
         probes().setAudioClients({{child, true, false}, {child, true, true}});
         probes().setCameraRunning(true);
       },
       "audio playing and recording (pid <child>)"},
      {"sound of another process", "com.example.big",
       [this](Pid, Pid) {
         // This process is outside the application's tree, so its sound must not keep the
         // application running.
         probes().setAudioClients({{procs().selfPid(), true, false}});
       },
       ""},
      {"the camera, anywhere", "com.example.big",
       [this](Pid, Pid) { probes().setCameraRunning(true); },
       "a camera is in use (no per-app attribution)"},
      {"a terminal with shells only", "com.googlecode.iterm2",
       [this](Pid app, Pid) { child(app, "iTermServer-3.5.0"); }, ""},
      {"a terminal running a tool", "com.apple.Terminal",
       [this](Pid app, Pid) { child(app, "make"); }, "running make (pid <tool>)"},
      {"a recent sleep assertion", "com.example.big",
       [this](Pid, Pid child) {
         // This case starts at 924.5 s, after seven cases of 132 s each. Its candidate pass comes
         // at 930 s and the check at 1050 s, 125.5 s later; with the 5 s already passed the age is
         // reported as 130 s. Adding or removing a case before this one, or changing the times in
         // the loop, shifts that number.
         probes().setAssertions({{child, std::string("PreventUserIdleSystemSleep"),
                                  plat::clock().wall() - 5, std::string("Playing audio")}});
       },
       "PreventUserIdleSystemSleep assertion taken 130s ago (Playing audio)"},
      {"an event tap", "com.example.big",
       [this](Pid, Pid child) {
         probes().setEventTaps({{child, true, true}});
       },
       "holds an active event tap"},
      {"a listen-only or disabled tap", "com.example.big",
       [this](Pid, Pid child) {
         // Each entry has one of the two flags unset, and neither counts: a tap holds the
         // application only when both are set.
         probes().setEventTaps({{child, true, false}, {child, false, true}});
       },
       ""},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pid app = outOfSight(c.bundleID);
    Pid shell = child(app, "zsh");
    c.setUp(app, shell);
    Pid tool = 0;
    // The case's setUp returns nothing, so the tool is found again by its parent and name. In the
    // cases without one the pid stays 0 and is not used.
    for (Pid pid : procs().listPids())
      if (procs().find(pid)->ppid == app && procs().find(pid)->name == "make") tool = pid;
    // Long enough for any position between two passes: at most 10 s until the candidate line, then
    // 120 s of delay. It also keeps a second busy line, due a minute later, out of the log.
    advance(131);
    std::string reason = c.reason;
    if (auto at = reason.find("<child>"); at != std::string::npos)
      reason.replace(at, 7, std::to_string(shell));
    if (auto at = reason.find("<tool>"); at != std::string::npos)
      reason.replace(at, 6, std::to_string(tool));
    if (reason.empty()) {
      EXPECT_TRUE(freezer().isFrozen(app));
      EXPECT_THAT(busyLines(), IsEmpty());
    } else {
      EXPECT_FALSE(freezer().isFrozen(app));
      // A single line also shows that the checks end at the first reason found.
      EXPECT_THAT(busyLines(), ElementsAre("busy " + c.bundleID + ": " + reason));
    }
    desk().quit(app);
    freezer().appTerminated(app);
    // The probes are shared by the whole world, and the camera counts for every application, so a
    // source left on would make the next case busy.
    probes().setAudioClients({});
    probes().setCameraRunning(false);
    probes().setAssertions({});
    probes().setEventTaps({});
    advance(1);
    world().log().clear();
  }
}

TEST_F(FreezePassTest, TheCameraKeepsSmartApplicationsRunningOnly) {
  start();
  probes().setCameraRunning(true);
  Pid smart = outOfSight("com.example.smart");
  Pid smart2 = outOfSight("com.example.smart2");
  Pid always = outOfSight("com.example.always");
  settings().setFreezeMode(Mode::always, "com.example.always");
  // Lets the launches and the mode change settle before the journal is cleared, so that the count
  // at the end covers the passes alone.
  advance(0.1);
  world().journal().clear();
  advance(130);
  EXPECT_TRUE(freezer().isFrozen(always));
  EXPECT_FALSE(freezer().isFrozen(smart) || freezer().isFrozen(smart2));
  // One question per pass for all first checks (none before the delay).
  EXPECT_EQ(world().journal().countOf({"probe", "camera", ""}), 1u);
}

TEST_F(FreezePassTest, UnavailableSourcesAreSaidOnceAndCountAsIdle) {
  start();
  probes().setAudioUnavailable("needs macOS 14.2");
  probes().setCameraUnavailable("no /proc");
  probes().setAssertionsUnavailable("no system bus");
  probes().setEventTapsUnavailable("this system keeps no event-tap list");
  Pid a = outOfSight("com.example.a");
  Pid b = outOfSight("com.example.b");
  // Both applications reach their checks in the same pass, so a count of one per line below shows
  // that the message is not repeated for the second.
  advance(200);
  EXPECT_TRUE(freezer().isFrozen(a) && freezer().isFrozen(b));
  for (const char* line :
       {"audio check unavailable (needs macOS 14.2): audio is not treated as busy",
        "camera check unavailable (no /proc): cameras are not treated as in use",
        "sleep assertion check unavailable (no system bus): no assertion is treated as recent",
        "event tap check unavailable (this system keeps no event-tap list): no application is "
        "treated as holding one"})
    EXPECT_EQ(logged(line), 1u) << line;
}

TEST_F(FreezePassTest, BusyLinesAreThrottledPerApplication) {
  start();
  Pid app = outOfSight("com.example.big");
  procs().setLoad(app, 0.5);
  // Thirteen passes, from 130 s to 250 s, find the application busy, but only three of them write
  // a line.
  advance(250);
  EXPECT_FALSE(freezer().isFrozen(app));
  // From 130 s on every pass finds it busy; a line at most once a minute: 130, 190, 250 s.
  EXPECT_THAT(busyLines(), ElementsAre("busy com.example.big: CPU 50.0% over the last 30s",
                                       "busy com.example.big: CPU 50.0% over the last 30s",
                                       "busy com.example.big: CPU 50.0% over the last 30s"));
}

TEST_F(FreezePassTest, SettingsChanges) {
  start();
  Pid a = outOfSight("com.example.a");
  Pid b = outOfSight("com.example.b");
  // Also leaves the delay at 10 s for the rest of the test, which the enabled line further down
  // reports.
  pauseByPass({"com.example.a", "com.example.b"});

  // Never wakes it at once.
  settings().setFreezeMode(Mode::never, "com.example.a");
  // No time is advanced here: the wake has to happen within the settings call.
  EXPECT_FALSE(stopped(a));
  EXPECT_EQ(logged("resumed com.example.a pid " + std::to_string(a) + " (settings changed)"), 1u);

  // A test-only list without it wakes it at the next settings change or pass.
  world().defaults().seed("smartFreezeTestOnly", Array{"com.example.other"});
  // Seeding the defaults is not a call to the settings manager, so one whole pass interval is
  // allowed for the change to be seen.
  advance(10);
  EXPECT_FALSE(stopped(b));
  EXPECT_EQ(
      logged("resumed com.example.b pid " + std::to_string(b) + " (visible or no longer eligible)"),
      1u);
  world().defaults().remove("smartFreezeTestOnly");
  settings().setFreezeMode(Mode::smart, "com.example.a");
  // Both must be paused again, or turning the feature off would have nothing to wake and the count
  // of two would not be met.
  pauseByPass({"com.example.a", "com.example.b"});

  // Off: everything runs, and no pass runs any more.
  world().log().clear();
  settings().setSmartFreezeEnabled(false);
  EXPECT_FALSE(stopped(a) || stopped(b));
  EXPECT_EQ(logged("(Dodar Idovav turned off)"), 2u);
  advance(300);
  EXPECT_EQ(logged("candidate"), 0u);

  // On again: the enabled line, then passes.
  world().defaults().seed("smartFreezeDryRun", true);
  // The dry run is seeded before this call because the enabled line states the settings in force
  // at that moment.
  settings().setSmartFreezeEnabled(true);
  EXPECT_EQ(logged("enabled (delay 10s, min 500 MB, dry run)"), 1u);
  advance(10);
  // The hidden time starts again from 0 s although the application has been out of sight all
  // along; turning the feature off dropped the earlier count.
  EXPECT_EQ(logged("candidate com.example.a hidden 0s, 600 MB"), 1u);
  // In a dry run the candidate line is logged at Default, where a normal run uses Info.
  EXPECT_EQ(world().log().lines().back().level, plat::Level::Default);
}

TEST_F(FreezePassTest, AnApplicationThatShowsAWindowAgainIsResumedByTheNextPass) {
  start();
  Pid app = outOfSight("com.example.big");
  pauseByPass({"com.example.big"});
  desk().unhide(app);  // the tracker does not run here; the pass notices
  // Slightly more than one interval, so at least one pass falls within it.
  advance(10.1);
  EXPECT_FALSE(stopped(app));
  EXPECT_EQ(logged("resumed com.example.big pid " + std::to_string(app) +
                   " (visible or no longer eligible)"),
            1u);
}

TEST_F(FreezePassTest, AnApplicationThatQuitWhilePausedIsDroppedByTheNextPass) {
  start();
  Pid app = outOfSight("com.example.big");
  Pid shell = child(app, "zsh");
  pauseByPass({"com.example.big"});
  // The freezer is not told of the end through appTerminated() here, so the pass has to discover
  // it.
  desk().crash(app);
  advance(10.1);
  EXPECT_FALSE(freezer().isFrozen(app));
  // The shell was paused together with its parent and outlives it. It must be continued too, or it
  // would stay stopped with no record left to wake it.
  EXPECT_FALSE(stopped(shell));
  EXPECT_EQ(logged("app terminated while paused"), 1u);
}

TEST_F(FreezePassTest, TheTerminalCheckReadsTheShortCommandName) {
  start();
  Pid app = outOfSight("com.apple.Terminal");
  // The name is longer than the short command name holds, so the busy line shows its first 15
  // characters, "Google Chrome H".
  Pid tool = child(app, "Google Chrome Helper (Renderer)");
  advance(131);
  EXPECT_THAT(busyLines(), ElementsAre("busy com.apple.Terminal: running Google Chrome H (pid " +
                                       std::to_string(tool) + ")"));
}

}  // namespace
}  // namespace vemble
