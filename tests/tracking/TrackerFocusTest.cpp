// The focus history and the solo flag: what activations and focus changes record, the list
// operations other services call, and the single-workspace test the hotkey manager reads.

#include <gtest/gtest.h>

#include "input/HotkeyManager.h"
#include "platform/Platform.h"
#include "tracking/TrackerFixture.h"

namespace vemble {
namespace {

using test::TrackerTest;

class TrackerFocusTest : public TrackerTest {
 protected:
  bool solo() { return HotkeyManager::shared().soloWorkspace(); }
  void setSolo(bool on) { HotkeyManager::shared().setSoloWorkspace(on); }
};

TEST_F(TrackerFocusTest, ActivationsAndFocusChangesFeedTheHistory) {
  Pid a = launchReady("com.example.a");
  WindowID a1 = open(a, "A1");
  WindowID a2 = open(a, "A2");
  Pid b = launchReady("com.example.b");
  WindowID b1 = open(b, "B1");
  startTracker();
  // The start notes the frontmost application (the Finder, without a window).
  EXPECT_EQ(tracker().appMRU(), std::vector<Pid>{desk().finderPid()});
  EXPECT_TRUE(tracker().windowMRU().empty());

  desk().clickWindow(a1);
  advance(0.1);
  EXPECT_EQ(tracker().windowMRU(), std::vector<WindowID>{a1});
  ASSERT_FALSE(tracker().appMRU().empty());
  EXPECT_EQ(tracker().appMRU().front(), a);
  desk().clickWindow(b1);
  advance(0.1);
  EXPECT_EQ(tracker().windowMRU(), (std::vector<WindowID>{b1, a1}));
  // A focus change inside the frontmost application.
  desk().setFocusedWindow(a2);  // a is in the background: no check
  advance(0.1);
  EXPECT_EQ(tracker().windowMRU(), (std::vector<WindowID>{b1, a1}));
  // An activation that changes no key window still records the application and its window.
  desk().activate(a);
  advance(0.1);
  EXPECT_EQ(tracker().windowMRU(), (std::vector<WindowID>{a2, b1, a1}));
  EXPECT_EQ(tracker().appMRU(), (std::vector<Pid>{a, b, desk().finderPid()}));
}

TEST_F(TrackerFocusTest, FocusNoticesWithinTheCoalescingDelayGiveOneCheck) {
  Pid a = launchReady("com.example.a");
  WindowID a1 = open(a, "A1");
  WindowID a2 = open(a, "A2");
  WindowID a3 = open(a, "A3");
  startTracker();
  desk().activate(a);
  advance(0.5);
  size_t reads = count("ax", "copy", "pid=" + std::to_string(a) + " app AXFocusedWindow");
  desk().setFocusedWindow(a1);
  world().after(0.02, [&] { desk().setFocusedWindow(a2); });
  world().after(0.04, [&] { desk().setFocusedWindow(a3); });
  advance(0.2);
  // One check: the focus record and the activation decision read the focused window once each.
  EXPECT_EQ(count("ax", "copy", "pid=" + std::to_string(a) + " app AXFocusedWindow"), reads + 2);
  ASSERT_FALSE(tracker().windowMRU().empty());
  EXPECT_EQ(tracker().windowMRU().front(), a3);
}

TEST_F(TrackerFocusTest, OwnProcessIsNotedOnlyWhileItShowsADockIcon) {
  startTracker();
  Pid self = desk().selfPid();
  desk().activate(self);
  advance(0.1);
  tracker().scheduleActivationCheck();
  advance(0.1);
  ASSERT_FALSE(tracker().appMRU().empty());
  EXPECT_NE(tracker().appMRU().front(), self);
  plat::apps().self().setPolicy(plat::Policy::Regular);
  tracker().scheduleActivationCheck();
  advance(0.1);
  ASSERT_FALSE(tracker().appMRU().empty());
  EXPECT_EQ(tracker().appMRU().front(), self);
  EXPECT_TRUE(tracker().windowMRU().empty());
}

TEST_F(TrackerFocusTest, PinnedBackgroundApplicationIsNotedWithTheDefaultPinnedList) {
  // An accessory application counts only when it is pinned; Spotify is pinned by default.
  auto spec = appSpec("com.spotify.client");
  spec.policy = plat::Policy::Accessory;
  Pid spotify = launchReady(spec);
  WindowID player = open(spotify, "Player");
  startTracker();
  desk().activate(spotify);
  tracker().scheduleActivationCheck();
  advance(0.1);
  ASSERT_FALSE(tracker().appMRU().empty());
  EXPECT_EQ(tracker().appMRU().front(), spotify);
  ASSERT_FALSE(tracker().windowMRU().empty());
  EXPECT_EQ(tracker().windowMRU().front(), player);

  world().defaults().seed("pinnedBundleIDs", Array{});
  desk().activate(desk().finderPid());
  advance(0.1);
  desk().activate(spotify);
  tracker().scheduleActivationCheck();
  advance(0.1);
  ASSERT_FALSE(tracker().appMRU().empty());
  EXPECT_EQ(tracker().appMRU().front(), desk().finderPid());
}

TEST_F(TrackerFocusTest, HistoryListOperations) {
  WindowTracker& t = tracker();
  // Built from notes, oldest first: [3, 8, 5, 7].
  for (WindowID w : {7u, 5u, 8u, 3u}) t.noteFocused(w, 1);
  ASSERT_EQ(t.windowMRU(), (std::vector<WindowID>{3, 8, 5, 7}));
  t.noteStackAsLeft({7, 8});
  EXPECT_EQ(t.windowMRU(), (std::vector<WindowID>{3, 7, 8, 5}));
  t.noteStackAsLeft({});
  EXPECT_EQ(t.windowMRU(), (std::vector<WindowID>{3, 7, 8, 5}));
  // None of the windows in the history: they go first.
  t.noteStackAsLeft({20, 21});
  EXPECT_EQ(t.windowMRU(), (std::vector<WindowID>{20, 21, 3, 7, 8, 5}));

  t.adoptFocusOrder({5, 9});
  EXPECT_EQ(t.windowMRU(), (std::vector<WindowID>{5, 9, 20, 21, 3, 7, 8}));
}

TEST_F(TrackerFocusTest, HistoryIsBounded) {
  WindowTracker& t = tracker();
  for (Pid p = 1; p <= 65; ++p) t.noteFocused(std::nullopt, p);
  ASSERT_EQ(t.appMRU().size(), 64u);
  EXPECT_EQ(t.appMRU().front(), 65);
  EXPECT_EQ(t.appMRU().back(), 2);
  for (WindowID w = 1; w <= 257; ++w) t.noteFocused(w, 1);
  ASSERT_EQ(t.windowMRU().size(), 256u);
  EXPECT_EQ(t.windowMRU().back(), 2u);
  // A left stack cuts the list back to 256.
  t.noteStackAsLeft({1000, 1001});
  ASSERT_EQ(t.windowMRU().size(), 256u);
  EXPECT_EQ(t.windowMRU().front(), 1000u);
}

TEST_F(TrackerFocusTest, PrimedWindowHoldsForOneSecond) {
  WindowTracker& t = tracker();
  t.notePrimed(5, 10);
  EXPECT_EQ(t.windowMRU(), std::vector<WindowID>{5});
  t.noteFocused(1, 20);
  t.notePrimed(7, 10);
  EXPECT_EQ(t.windowMRU(), (std::vector<WindowID>{1, 7, 5}));

  // The primed application focusing another window within 1 s is not recorded.
  t.noteFocused(8, 10);
  EXPECT_EQ(t.windowMRU(), (std::vector<WindowID>{1, 7, 5}));
  EXPECT_EQ(t.appMRU(), std::vector<Pid>{20});
  // Another application, or the primed window itself, is.
  t.noteFocused(7, 10);
  ASSERT_FALSE(t.windowMRU().empty());
  EXPECT_EQ(t.windowMRU().front(), 7u);
  EXPECT_TRUE(t.primed());
  advance(1.2);
  t.noteFocused(8, 10);
  ASSERT_FALSE(t.windowMRU().empty());
  EXPECT_EQ(t.windowMRU().front(), 8u);
  EXPECT_FALSE(t.primed());
}

TEST_F(TrackerFocusTest, RestoredHistoryDropsWindowsThatClosedMeanwhile) {
  Pid a = launchReady("com.example.a");
  WindowID a1 = open(a, "A1");
  WindowID a2 = open(a, "A2");
  WindowID a3 = open(a, "A3");
  startTracker();
  for (WindowID w : {a3, a2, a1}) tracker().noteFocused(w, a);
  WindowTracker::FocusSnapshot snapshot{{a2, a3}, {77, a}};
  tracker().noteFocused(std::nullopt, 99);
  desk().closeWindow(a3);
  advance(0.1);
  tracker().notePrimed(a1, a);
  tracker().restoreFocusHistory(snapshot);
  EXPECT_EQ(tracker().windowMRU(), (std::vector<WindowID>{a2, a1}));
  ASSERT_GE(tracker().appMRU().size(), 3u);
  EXPECT_EQ(tracker().appMRU().front(), 77);
  EXPECT_EQ(tracker().appMRU()[1], a);
  EXPECT_EQ(tracker().appMRU()[2], 99);
  EXPECT_FALSE(tracker().primed());
}

// The solo flag: the active workspace amounts to the frontmost application.
struct SoloCase {
  const char* name;
  bool otherInMain;     // a second application has a window in Main
  bool otherHidden;     // ... and it is hidden
  bool spotifyInMain;   // Spotify (pinned by default) has a window in Main
  bool emptyPinned;     // "pinnedBundleIDs" is stored empty
  bool frontIsSpotify;  // Spotify is the frontmost application
  bool solo;
};
class SoloTest : public TrackerFocusTest, public ::testing::WithParamInterface<SoloCase> {};

TEST_P(SoloTest, FlagFollowsTheActiveWorkspaceAndTheFront) {
  const SoloCase& c = GetParam();
  world().defaults().seed("cmdTabAppPie", false);
  if (c.emptyPinned) world().defaults().seed("pinnedBundleIDs", Array{});
  Pid editor = launchReady("com.example.editor");
  WindowID doc = open(editor, "Doc");
  Pid other = launchReady("com.example.other");
  open(other, "Other");
  Pid spotify = launchReady("com.spotify.client");
  open(spotify, "Player");
  startTracker();
  Uuid work = createWorkspace("Work");
  if (!c.otherInMain)
    for (auto& e : tracker().knownWindows(other)) wm().assignWindow(e.id, work);
  if (!c.spotifyInMain)
    for (auto& e : tracker().knownWindows(spotify)) wm().assignWindow(e.id, work);
  if (c.otherHidden) desk().hide(other);
  // A pinned application that shows a window in front of the desktop makes no workspace solo;
  // hidden, it is only a member.
  if (!c.frontIsSpotify && !c.emptyPinned) desk().hide(spotify);
  if (c.frontIsSpotify) {
    ASSERT_FALSE(tracker().knownWindows(spotify).empty());
  }
  desk().clickWindow(c.frontIsSpotify ? tracker().knownWindows(spotify).front().id : doc);
  advance(0.2);
  EXPECT_EQ(solo(), c.solo);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SoloTest,
    ::testing::Values(SoloCase{"OnlyTheFrontApplication", false, false, false, false, false, true},
                      SoloCase{"AnotherVisibleMember", true, false, false, false, false, false},
                      SoloCase{"AnotherMemberHidden", true, true, false, false, false, true},
                      SoloCase{"DefaultPinnedMemberDoesNotCount", false, false, true, false, false,
                               true},
                      SoloCase{"UnpinnedSpotifyCounts", false, false, true, true, false, false},
                      SoloCase{"FrontApplicationPinned", false, false, true, false, true, false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(TrackerFocusTest, SoloIsRecomputedOncePerTurnAndOffWithTheAppPie) {
  world().defaults().seed("cmdTabAppPie", false);
  Pid editor = launchReady("com.example.editor");
  WindowID doc = open(editor, "Doc");
  startTracker();
  desk().clickWindow(doc);
  advance(0.2);
  ASSERT_TRUE(solo());
  setSolo(false);
  for (int i = 0; i < 10; ++i) tracker().refreshSolo();
  EXPECT_EQ(pendingCount("WindowTracker.refreshSolo"), 1u);
  EXPECT_FALSE(solo());
  advance(0);
  EXPECT_TRUE(solo());
  EXPECT_EQ(pendingCount("WindowTracker.refreshSolo"), 0u);

  // With Cmd+Tab opening the app pie the flag is off at once and nothing is queued.
  world().defaults().seed("cmdTabAppPie", true);
  tracker().refreshSolo();
  EXPECT_FALSE(solo());
  EXPECT_EQ(pendingCount("WindowTracker.refreshSolo"), 0u);
}

TEST_F(TrackerFocusTest, NoWorkspaceMemberOrNoActiveWorkspaceIsNeverSolo) {
  world().defaults().seed("cmdTabAppPie", false);
  Pid spotify = launchReady("com.spotify.client");
  WindowID player = open(spotify, "Player");
  startTracker();
  setSolo(true);
  desk().clickWindow(player);
  advance(0.2);
  // Only a pinned application is in Main: no candidate.
  EXPECT_FALSE(solo());
}

}  // namespace
}  // namespace vemble
