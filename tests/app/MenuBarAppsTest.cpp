/*
 * Checks how running applications are recognised as menu bar apps and when they are pinned, on a
 * simulated desktop. noteMenuBarApps judges the applications it is given and has the settings
 * store record those that qualify; pinMenuBarApps pins recorded ones that show a window;
 * watchRunningApps follows launches, quits and changes of policy by itself. The three work on
 * shared stored lists: the recorded apps, the pinned ones, and those the user unpinned, which must
 * not be pinned again. Notifications are posted on the main queue, so tests advance the clock
 * before counting them.
 */
#include <gtest/gtest.h>

#include "platform/Apps.h"
#include "platform/Platform.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/World.h"
#include "store/SettingsManager.h"
#include "support/SimTest.h"
#include "tracking/MenuBarApps.h"

namespace vemble {
namespace {

using plat::Policy;
using Strings = std::vector<std::string>;

class MenuBarAppsTest : public test::SimTest {
 protected:
  SettingsManager& store() { return SettingsManager::shared(); }
  MenuBarApps& watcher() { return MenuBarApps::shared(); }

  // An application launched `age` seconds ago that has finished launching.
  Pid launchedAgo(const std::string& bundle, Policy policy, double age = 60,
                  std::optional<Value> uiElement = std::nullopt,
                  std::optional<std::string> path = std::nullopt) {
    plat::sim::AppSpec spec = appSpec(bundle);
    spec.policy = policy;
    // The launch is dated back on the wall clock, because the judgement depends on how long ago
    // the application started.
    spec.launchDateWall = world().clock().wall() - age;
    // Left out unless given, so an application without the key differs from one that stores false.
    // macOS uses this key to mark applications that run without a Dock icon.
    if (uiElement) spec.infoPlist.set("LSUIElement", *uiElement);
    spec.bundlePath = path;
    return launchReady(std::move(spec));
  }
  // The process must be running, since the result is dereferenced unchecked. It describes the
  // application at the moment of the call, so tests call it again after a change of policy.
  plat::AppInfo app(Pid pid) { return *plat::apps().byPid(pid); }
  // Reads what is stored. A list that was never written counts as empty here, even where the store
  // itself would fall back to defaults.
  Strings list(const std::string& key) { return storedList(key).value_or(Strings{}); }
  bool recorded(const std::string& bundle) { return store().menuBarBundleIDs().contains(bundle); }
  // Matches both reasons for pinning, the Dock icon and the window, since it stops before the
  // words that differ.
  size_t pinLines(const std::string& bundle) {
    return world().log().count("Settings", "menu bar app " + bundle + " shows");
  }
};

// A young application may run without a Dock icon only while it starts, so it is judged later. The
// one launched 20 seconds ago is past the 15.5 seconds and is recorded at once; the one launched 5
// seconds ago has to wait.
TEST_F(MenuBarAppsTest, AYoungAccessoryAppIsJudgedFifteenAndAHalfSecondsAfterItsLaunch) {
  Pid young = launchedAgo("com.example.young", Policy::Accessory, 5);
  Pid old = launchedAgo("com.example.old", Policy::Accessory, 20);
  double launched = now() - 5;
  watcher().noteMenuBarApps({app(young), app(old)});
  EXPECT_TRUE(recorded("com.example.old"));
  EXPECT_FALSE(recorded("com.example.young"));
  EXPECT_EQ(list("menuBarAppsV1"), Strings{"com.example.old"});

  // Goes to 15.4 seconds after the launch, 10.4 from now. The 0.2 after it reaches 15.6 and so
  // crosses the moment of judgement.
  advance(launched + 15.4 - now());
  EXPECT_FALSE(recorded("com.example.young"));
  advance(0.2);
  EXPECT_TRUE(recorded("com.example.young"));
  EXPECT_EQ(list("menuBarAppsV1"), (Strings{"com.example.old", "com.example.young"}));
  // An accessory application has no Dock icon: recorded, not pinned.
  EXPECT_EQ(list("pinnedBundleIDs"), Strings{});
}

TEST_F(MenuBarAppsTest, AYoungAppThatTurnsRegularMeanwhileIsNotRecorded) {
  Pid young = launchedAgo("com.example.turns", Policy::Accessory, 1);
  // What is passed here still says Accessory. The delayed judgement must look at the policy the
  // application has by then, or it would record this one.
  watcher().noteMenuBarApps({app(young)});
  world().desktop().setPolicy(young, Policy::Regular);
  // The application is now 21 seconds old, so the delayed judgement has passed.
  advance(20);
  EXPECT_FALSE(recorded("com.example.turns"));
  EXPECT_EQ(list("pinnedBundleIDs"), Strings{});
}

// The declaration in its property list settles the matter, so there is no wait although the
// application is one second old.
TEST_F(MenuBarAppsTest, AYoungAppThatDeclaresItselfIsRecordedAtOnce) {
  Pid young = launchedAgo("com.example.declared", Policy::Accessory, 1, Value("1"));
  watcher().noteMenuBarApps({app(young)});
  EXPECT_TRUE(recorded("com.example.declared"));
}

// Follows one application through its life: recorded while it has no Dock icon, pinned when it
// first shows one, left alone on later changes, and not pinned again once the user has unpinned
// it.
TEST_F(MenuBarAppsTest, AMenuBarAppThatShowsADockIconIsPinnedOnceUnlessUnpinned) {
  watcher().watchRunningApps();
  Pid pid = launchedAgo("com.example.menubar", Policy::Accessory, 60);
  advance(0.1);
  watcher().noteMenuBarApps({app(pid)});  // the window tracker's launch handling
  EXPECT_TRUE(recorded("com.example.menubar"));
  EXPECT_EQ(list("pinnedBundleIDs"), Strings{});

  world().desktop().setPolicy(pid, Policy::Regular);  // it opened its settings window
  advance(0.1);
  // No pinned list was stored before, so the first pin writes out the two default entries with the
  // new one after them.
  EXPECT_EQ(list("pinnedBundleIDs"),
            (Strings{"com.spotify.client", "com.apple.Music", "com.example.menubar"}));
  // These counts are asserted, not just expected, because the next lines take the first element.
  ASSERT_EQ(pinLines("com.example.menubar"), 1u);
  ASSERT_EQ(world().log().find("Settings", "shows a Dock icon").size(), 1u);
  auto line = world().log().find("Settings", "shows a Dock icon")[0];
  EXPECT_EQ(line.text, "menu bar app com.example.menubar shows a Dock icon: pinned");
  EXPECT_EQ(line.thread, "main");
  EXPECT_EQ(posts("pinnedChanged"), 1u);

  // Showing the icon once more must not pin it twice: it is already in the list, so no new line is
  // logged.
  world().desktop().setPolicy(pid, Policy::Accessory);
  world().desktop().setPolicy(pid, Policy::Regular);
  advance(0.1);
  EXPECT_EQ(pinLines("com.example.menubar"), 1u);

  // The user unpins it: the workspace manager notes the choice, then changes the list.
  store().notePinChange("com.example.menubar", false);
  world().defaults().set("pinnedBundleIDs", Array{"com.spotify.client", "com.apple.Music"});
  EXPECT_EQ(list("menuBarUnpinnedV1"), Strings{"com.example.menubar"});
  // Repeats the change that pinned it the first time. Only the note in the unpinned list stops it
  // now, as the application is still recorded and no longer pinned.
  world().desktop().setPolicy(pid, Policy::Accessory);
  world().desktop().setPolicy(pid, Policy::Regular);
  advance(0.1);
  EXPECT_EQ(list("pinnedBundleIDs"), (Strings{"com.spotify.client", "com.apple.Music"}));
  EXPECT_EQ(pinLines("com.example.menubar"), 1u);
  // The other way to be pinned, by showing a window, must respect the user's choice as well.
  watcher().pinMenuBarApps({app(pid)});
  EXPECT_EQ(pinLines("com.example.menubar"), 1u);

  // Pinning it by hand takes it off the unpinned list again.
  store().notePinChange("com.example.menubar", true);
  EXPECT_EQ(list("menuBarUnpinnedV1"), Strings{});
}

// A Regular policy without a declaration gives no verdict, so the same process can still be judged
// after its policy changes.
TEST_F(MenuBarAppsTest, ARegularAppThatDoesNotDeclareItselfIsNeverRecordedNorSetAside) {
  Pid pid = launchedAgo("com.example.regular", Policy::Regular, 60);
  watcher().noteMenuBarApps({app(pid)});
  EXPECT_FALSE(recorded("com.example.regular"));
  EXPECT_EQ(list("pinnedBundleIDs"), Strings{});
  // Not judged for good: when it later runs without a Dock icon it is recorded.
  world().desktop().setPolicy(pid, Policy::Accessory);
  watcher().noteMenuBarApps({app(pid)});
  EXPECT_TRUE(recorded("com.example.regular"));
}

// A Prohibited policy does give a verdict, and it holds for the process: the later change to
// Accessory, which would have been enough at first, no longer counts.
TEST_F(MenuBarAppsTest, AJudgedAppIsNotJudgedAgainUntilItsProcessEnds) {
  Pid pid = launchedAgo("com.example.hidden", Policy::Prohibited, 60);
  watcher().noteMenuBarApps({app(pid)});
  EXPECT_FALSE(recorded("com.example.hidden"));
  world().desktop().setPolicy(pid, Policy::Accessory);
  watcher().noteMenuBarApps({app(pid)});
  EXPECT_FALSE(recorded("com.example.hidden"));
}

TEST_F(MenuBarAppsTest, ARegularAppThatDeclaresItselfIsRecordedAndPinned) {
  struct Case {
    Value uiElement;
    // The boolean true and the strings "1" and "true", in either case shown, count as a
    // declaration. The integer 1 and the string "yes" do not.
    bool menuBar;
  } cases[] = {{Value(true), true},        {Value("1"), true},     {Value("TRUE"), true},
               {Value("true"), true},      {Value(false), false},  {Value("yes"), false},
               {Value(int64_t{1}), false}, {Value(Array{}), false}};
  int n = 0;
  for (const auto& c : cases) {
    // Each row needs a bundle of its own, or a record or pin from an earlier row would answer for
    // it.
    std::string bundle = "com.example.declares" + std::to_string(n++);
    Pid pid = launchedAgo(bundle, Policy::Regular, 60, c.uiElement);
    watcher().noteMenuBarApps({app(pid)});
    EXPECT_EQ(recorded(bundle), c.menuBar) << describe(c.uiElement);
    auto pinned = list("pinnedBundleIDs");
    // Counting the entries instead of looking for one also catches a double pin.
    EXPECT_EQ(std::count(pinned.begin(), pinned.end(), bundle), c.menuBar ? 1 : 0)
        << describe(c.uiElement);
  }
}

// The three are Accessory and a minute old, so each would be recorded but for its exclusion: one
// by its path under /System/Library, one by its fixed bundle ID, one by the user's ignored list.
TEST_F(MenuBarAppsTest, ExcludedAppsAreNeverRecorded) {
  SettingsManager& s = store();
  // Read once, when the workspace manager's ignored set is first built.
  world().defaults().seed("ignoredBundleIDs", Array{"com.example.ignored"});
  Pid system = launchedAgo("com.example.system", Policy::Accessory, 60, std::nullopt,
                           "/System/Library/CoreServices/Thing.app");
  Pid claude = launchedAgo("com.anthropic.claudefordesktop", Policy::Accessory, 60);
  Pid ignored = launchedAgo("com.example.ignored", Policy::Accessory, 60);
  // All running applications: also this one, the Dock and the Finder.
  watcher().noteMenuBarApps(plat::apps().running());
  EXPECT_EQ(s.menuBarBundleIDs(), std::set<std::string>{});
  EXPECT_EQ(list("menuBarAppsV1"), Strings{});
  (void)system, (void)claude, (void)ignored;
}

TEST_F(MenuBarAppsTest, StoredListsLoseTheAppsThatAreNeverMenuBarApps) {
  world().defaults().seed("menuBarAppsV1",
                          Array{"com.a", "com.anthropic.claudefordesktop", "com.b"});
  world().defaults().seed("menuBarUnpinnedV1", Array{"com.a"});
  // This first use of the store cleans the lists, so it has to come before the stored list is read
  // below.
  EXPECT_EQ(store().menuBarBundleIDs(), (std::set<std::string>{"com.a", "com.b"}));
  // The cleaned list is also written back, not just filtered in memory.
  EXPECT_EQ(list("menuBarAppsV1"), (Strings{"com.a", "com.b"}));
  EXPECT_EQ(store().menuBarUnpinned(), std::set<std::string>{"com.a"});
  // Nothing had to leave this list, so it must not be written. The journal shows even a write that
  // would change nothing.
  EXPECT_EQ(world().journal().countOf({"defaults", "set", "menuBarUnpinnedV1"}), 0u);
}

// Only recorded menu bar apps are noted as unpinned. For others neither direction may write, not
// even an empty list.
TEST_F(MenuBarAppsTest, PinChangesOfOtherAppsLeaveTheUnpinnedListAlone) {
  store().notePinChange("com.example.unknown", false);
  store().notePinChange("com.example.unknown", true);
  EXPECT_EQ(world().journal().countOf({"defaults", "set", "menuBarUnpinnedV1"}), 0u);
}

// One application for each outcome: com.a is recorded and gets pinned, com.b was unpinned by the
// user, com.c is pinned already, com.d is ignored, and com.e was never recorded. Only com.a is
// added, after com.c.
TEST_F(MenuBarAppsTest, KnownMenuBarAppsThatShowAWindowArePinned) {
  world().defaults().seed("menuBarAppsV1", Array{"com.a", "com.b", "com.c", "com.d"});
  world().defaults().seed("menuBarUnpinnedV1", Array{"com.b"});
  world().defaults().seed("pinnedBundleIDs", Array{"com.c"});
  store();
  world().defaults().seed("ignoredBundleIDs", Array{"com.d"});
  std::vector<plat::AppInfo> apps;
  for (const char* b : {"com.a", "com.b", "com.c", "com.d", "com.e"})
    apps.push_back(app(launchedAgo(b, Policy::Accessory)));
  watcher().pinMenuBarApps(apps);
  EXPECT_EQ(list("pinnedBundleIDs"), (Strings{"com.c", "com.a"}));
  EXPECT_EQ(world().log().count("Settings", "menu bar app com.a shows a window: pinned"), 1u);
  EXPECT_EQ(posts("pinnedChanged"), 0u);  // posted on the main queue, after this turn
  advance(0.01);
  EXPECT_EQ(posts("pinnedChanged"), 1u);

  // com.a is pinned by now, so neither the same applications nor an empty list changes anything,
  // and no further notification goes out.
  watcher().pinMenuBarApps(apps);
  watcher().pinMenuBarApps({});
  advance(0.01);
  EXPECT_EQ(posts("pinnedChanged"), 1u);
}

TEST_F(MenuBarAppsTest, TheRunningListIsWatched) {
  store();
  MenuBarApps& s = watcher();
  // Getting the watcher does not start it; watching begins with the call below.
  EXPECT_FALSE(s.hasAppsWatch());
  s.watchRunningApps();
  EXPECT_TRUE(s.hasAppsWatch());
  advance(0.01);
  EXPECT_EQ(posts("runningAppsChanged"), 1u);  // the first look at the list

  Pid pid = launchedAgo("com.example.watched", Policy::Regular);
  advance(0.1);
  // A launch may announce more than one change, so the exact counts below start from what has been
  // posted by here.
  size_t afterLaunch = posts("runningAppsChanged");
  EXPECT_GE(afterLaunch, 2u);

  // A change of policy is noticed and announced.
  world().desktop().setPolicy(pid, Policy::Accessory);
  advance(0.1);
  EXPECT_TRUE(recorded("com.example.watched"));
  // Exactly one more: a change of policy is announced once, and so is the quit after it.
  EXPECT_EQ(posts("runningAppsChanged"), afterLaunch + 1);

  // Once it quits, its observation is gone and the change is announced.
  world().desktop().quit(pid);
  advance(0.1);
  EXPECT_EQ(posts("runningAppsChanged"), afterLaunch + 2);
}

TEST_F(MenuBarAppsTest, ObservationsStopWithTheWatcher) {
  // Both services are created first, so that clearing has something to take down.
  store();
  watcher().watchRunningApps();
  Pid pid = launchedAgo("com.example.late", Policy::Regular);
  advance(0.1);
  world().services().clear();  // the watcher and the store are gone
  // A change that the watcher would have recorded had it still been there.
  world().desktop().setPolicy(pid, Policy::Accessory);
  advance(0.1);
  // A notification that still arrived would bring the services back through shared(), so finding
  // neither shows that the observations ended with them.
  EXPECT_EQ(world().services().find<MenuBarApps>(), nullptr);
  EXPECT_EQ(world().services().find<SettingsManager>(), nullptr);
}

}  // namespace
}  // namespace vemble
