// The tracker's start and the observation of each application: the permission wait, the
// messaging time-out, the session restore, the retries of applications that are not ready, and
// what a hung application costs the main thread.

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/Notifications.h"
#include "platform/Platform.h"
#include "tracking/TrackerFixture.h"

namespace vemble {
namespace {

using plat::sim::AppProfile;
using test::TrackerTest;

class TrackerStartTest : public TrackerTest {
 protected:
  size_t observersCreated(Pid pid) {
    return count("ax", "createObserver", "pid=" + std::to_string(pid) + " ");
  }
};

TEST_F(TrackerStartTest, WaitsForThePermissionThenStartsOnce) {
  Pid editor = launchReady("com.example.editor");
  open(editor, "Doc");
  desk().setTrusted(false);
  double t0 = now();
  tracker().start();
  EXPECT_FALSE(tracker().started());
  EXPECT_EQ(pendingCount("WindowTracker.start retry"), 1u);

  // Without the permission nothing else happens, however long it takes: no other application is
  // touched, nothing is logged and the stored session is left alone.
  advance(10);
  EXPECT_FALSE(tracker().started());
  EXPECT_EQ(pendingCount("WindowTracker.start retry"), 1u);
  EXPECT_EQ(count("ax", "createObserver"), 0u);
  EXPECT_EQ(count("ax", "timeout"), 0u);
  EXPECT_TRUE(world().log().find("WindowTracker", "").empty());
  EXPECT_FALSE(wm().sessionLoaded());
  EXPECT_EQ(count("defaults", "set", "sessionV1"), 0u);

  // Granted at 11 s: the retry at 12 s runs the whole start.
  desk().grantTrustAfter(1);
  world().runUntil([&] { return tracker().started(); }, 10);
  EXPECT_EQ(since(t0), 12.0);
  EXPECT_EQ(desk().globalMessagingTimeout(), 1.0);
  // The time-out is in place before any application is asked anything.
  EXPECT_TRUE(test::inOrder(world().journal(),
                            {{"ax", "timeout", "system 1"}, {"ax", "createObserver", ""}}));
  EXPECT_EQ(observersCreated(editor), 1u);
  EXPECT_EQ(observersCreated(desk().finderPid()), 1u);
  EXPECT_EQ(world().log().count("WindowTracker", "observing com.example.editor"), 1u);
  EXPECT_TRUE(wm().sessionLoaded());
  advance(1);
  EXPECT_EQ(count("defaults", "set", "sessionV1"), 1u);
  auto started =
      lines("WindowTracker started: %{public}d apps observed, %{public}d windows tracked");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].text, "WindowTracker started: 2 apps observed, 1 windows tracked");

  // Once started, a second start changes nothing and no retry is left.
  size_t observers = count("ax", "createObserver");
  tracker().start();
  advance(5);
  EXPECT_EQ(count("ax", "createObserver"), observers);
  EXPECT_EQ(pendingCount("WindowTracker.start retry"), 0u);
  EXPECT_EQ(
      lines("WindowTracker started: %{public}d apps observed, %{public}d windows tracked").size(),
      1u);
}

// An application whose observer cannot take notifications yet, started with the tracker: the
// "not ready" lines as (seconds after the start, attempt), and the observers made for it.
struct NotReadyRun {
  std::vector<std::pair<double, int64_t>> logged;
  std::optional<double> observedAt;
  size_t observersMade = 0;
  int windows = 0;
};

class NotReadyTest : public TrackerStartTest {
 protected:
  NotReadyRun run(int notReadyAttempts) {
    AppProfile profile;
    profile.observerNotReadyAttempts = notReadyAttempts;
    Pid slow = launchReady("com.example.slow", profile);
    open(slow, "Doc");
    double t0 = now();
    tracker().start();
    advance(20);
    NotReadyRun r;
    for (auto& l : lines("observe %{public}@: AX not ready (%{public}d/%{public}d), attempt "
                         "%{public}d")) {
      if (l.args.size() < 4) {
        ADD_FAILURE() << "a line without its four values: " << l.text;
        continue;
      }
      r.logged.push_back({std::round((l.time - t0) * 1e6) / 1e6, std::get<int64_t>(l.args[3])});
      EXPECT_EQ(std::get<std::string>(l.args[0]), "com.example.slow");
      EXPECT_EQ(std::get<int64_t>(l.args[1]), -25204);
      EXPECT_EQ(std::get<int64_t>(l.args[2]), -25204);
    }
    auto observing = world().log().find("WindowTracker", "observing com.example.slow");
    if (!observing.empty()) r.observedAt = std::round((observing[0].time - t0) * 1e6) / 1e6;
    r.observersMade = observersCreated(slow);
    r.windows = tracker().windowCount(slow);
    return r;
  }
};

TEST_F(NotReadyTest, ObservedAtTheFourthLook) {
  NotReadyRun r = run(3);
  EXPECT_EQ(r.logged, (std::vector<std::pair<double, int64_t>>{{0, 0}, {0.25, 1}, {0.75, 2}}));
  EXPECT_EQ(r.observedAt, 1.5);
  EXPECT_EQ(r.observersMade, 4u);
  EXPECT_EQ(r.windows, 1);  // observed at last, its window is registered
}

TEST_F(NotReadyTest, NeverReadyIsLoggedAtEachLookAndGivenUpAfterTheSeventh) {
  NotReadyRun r = run(100);
  EXPECT_EQ(r.logged, (std::vector<std::pair<double, int64_t>>{
                          {0, 0}, {0.25, 1}, {0.75, 2}, {1.5, 3}, {2.5, 4}, {3.75, 5}, {5.25, 6}}));
  EXPECT_EQ(r.observedAt, std::nullopt);
  EXPECT_EQ(r.observersMade, 7u);
  EXPECT_EQ(r.windows, 0);
}

// An accessory application (or one still launching) is looked at seven times over 5.25 s.
class StillLaunchingTest : public TrackerStartTest {
 protected:
  bool observedWhenRegularAfter(double seconds) {
    auto spec = appSpec("com.example.menubar");
    spec.policy = plat::Policy::Accessory;
    Pid pid = launchReady(spec);
    tracker().start();
    world().after(seconds, [this, pid] { desk().setPolicy(pid, plat::Policy::Regular); });
    advance(10);
    return world().log().count("WindowTracker", "observing com.example.menubar") == 1;
  }
};

TEST_F(StillLaunchingTest, RegularBeforeTheLastLookIsObserved) {
  EXPECT_TRUE(observedWhenRegularAfter(5.0));
}

TEST_F(StillLaunchingTest, RegularAfterTheLastLookIsLeftAlone) {
  EXPECT_FALSE(observedWhenRegularAfter(5.3));
}

TEST_F(TrackerStartTest, IgnoredAndNamelessApplicationsAreNeverObserved) {
  Pid ignored = launchReady("com.apple.controlcenter");
  open(ignored, "Control");
  auto nameless = appSpec("x.nameless");
  nameless.bundleID.reset();
  Pid anonymous = launchReady(nameless);
  open(anonymous, "Anon");
  startTracker();
  advance(6);
  EXPECT_EQ(count("ax", "createObserver", "pid=" + std::to_string(ignored) + " "), 0u);
  EXPECT_EQ(count("ax", "createObserver", "pid=" + std::to_string(anonymous) + " "), 0u);
  EXPECT_EQ(tracker().windowCount(ignored), 0);
  EXPECT_EQ(tracker().windowCount(anonymous), 0);
  EXPECT_EQ(pendingCount("WindowTracker.observe retry"), 0u);
}

TEST_F(TrackerStartTest, HungApplicationCostsTheMainThreadAtMostTheTimeOutPerCall) {
  AppProfile hung;
  hung.hung = true;
  Pid stuck = launchReady("com.example.stuck", hung);
  open(stuck, "Frozen");
  Pid editor = launchReady("com.example.editor");
  WindowID doc = open(editor, "Doc");
  startTracker();
  advance(20);
  // Every call into the hung application gave up after 1 s (not the platform's 6 s default) and
  // the application was left unobserved after its retries; the other one works.
  size_t calls = 0;
  for (auto& e : world().journal().all()) {
    if (e.family != "ax" || e.args.find("pid=" + std::to_string(stuck) + " ") != 0) continue;
    auto t = e.args.rfind(" t=");
    if (t == std::string::npos) continue;
    ++calls;
    EXPECT_LE(std::atof(e.args.c_str() + t + 3), 1.0) << e.args;
  }
  EXPECT_GT(calls, 0u);
  EXPECT_EQ(world().log().count("WindowTracker", "observing com.example.stuck"), 0u);
  EXPECT_EQ(tracker().pid(doc), editor);
  EXPECT_EQ(workspaceOf(doc), mainID());
}

TEST_F(TrackerStartTest, WindowRegisteredBeforeTheObserverGetsItsNotificationsOnce) {
  Pid editor = launchReady("com.example.editor");
  WindowID doc = open(editor, "Doc");
  std::string window = "pid=" + std::to_string(editor) + " win=" + std::to_string(doc) + " ";
  tracker().noteWindow(doc, elementOf(editor, doc), editor);
  EXPECT_EQ(tracker().pid(doc), editor);
  EXPECT_EQ(count("ax", "addNotification", window), 0u);
  startTracker();
  for (auto name : {"AXUIElementDestroyed", "AXWindowMoved", "AXWindowResized", "AXTitleChanged"})
    EXPECT_EQ(count("ax", "addNotification", window + name), 1u) << name;
  tracker().noteWindow(doc, elementOf(editor, doc), editor);
  EXPECT_EQ(count("ax", "addNotification", window), 4u);
}

TEST_F(TrackerStartTest, RunningApplicationsChangeDropsVerdictsOfEndedProcesses) {
  Pid editor = launchReady("com.example.editor");
  auto seed = [&] {
    auto& v = WindowTracker::promptVerdicts();
    v.clear();
    v[std::to_string(editor) + ":/Applications/editor.app/Contents/MacOS/editor"] = false;
    v["999999:/System/Library/CoreServices/SecurityAgent"] = true;
    v["abc:/y"] = true;
    v[":"] = false;
  };
  seed();
  // Before the start the notification changes nothing.
  plat::notes().post(std::string(runningAppsChanged));
  EXPECT_EQ(WindowTracker::promptVerdicts().size(), 4u);
  startTracker();
  seed();
  plat::notes().post(std::string(runningAppsChanged));
  ASSERT_EQ(WindowTracker::promptVerdicts().size(), 1u);
  EXPECT_EQ(WindowTracker::promptVerdicts().begin()->first.substr(0, std::to_string(editor).size()),
            std::to_string(editor));
  // Once the process ends its verdict goes too.
  desk().quit(editor);
  advance(1);
  plat::notes().post(std::string(runningAppsChanged));
  EXPECT_TRUE(WindowTracker::promptVerdicts().empty());
}

}  // namespace
}  // namespace vemble
