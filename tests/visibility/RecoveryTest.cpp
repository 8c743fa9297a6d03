// Crash recovery at launch and the restore at quit: every parked window comes back by number, else
// by title within the park zone, what was hidden is unhidden, and what cannot be resolved stays on
// record for the next attempt.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "freeze/SmartFreeze.h"
#include "platform/Dispatch.h"
#include "visibility/VisibilityFixture.h"

namespace vemble {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class RecoveryTest : public test::VisibilityTest {
 protected:
  RecoveryTest() {
    world().setLauncher([this] { startProgram(true); });
  }
  void crashAndRelaunch() {
    world().crashProgram();
    world().launchProgram();
  }
  std::vector<std::string> countLines() { return lines("recovery: "); }
};

TEST_F(RecoveryTest, AfterACrashParkedWindowsComeBackAndHiddenAppsAreUnhidden) {
  startProgram();
  Launched mail = app("com.example.mail", {"Inbox", "Draft"});
  Launched notes = app("com.example.notes", {"Ideas"});
  wm().assignWindow(mail.windows[1], other());
  const Rect draft = frame(mail.windows[1]);
  vis().refresh(info(mail.pid));
  vis().hideApp(info(notes.pid));
  advance(0.3);
  ASSERT_TRUE(parkedNow(mail.windows[1]));
  ASSERT_TRUE(hidden(notes.pid));

  crashAndRelaunch();
  EXPECT_EQ(frame(mail.windows[1]), draft);
  EXPECT_FALSE(hidden(notes.pid));
  EXPECT_THAT(countLines(), ElementsAre("recovery: 1 windows restored from saved frames, 1 apps "
                                        "unhidden, 0 stray windows rescued, 0 records kept"));
  EXPECT_EQ(record(), std::nullopt);  // the unhide check saw it unhidden
}

TEST_F(RecoveryTest, ARelaunchedAppsWindowIsFoundByItsTitleInTheParkZoneOnly) {
  // Where the relaunched application's other window with the same title is, and whether it
  // opened before the one in the park zone (Accessibility lists the newer one first).
  struct Case {
    const char* what;
    Rect other;
    bool otherFirst;
  };
  const Case cases[] = {
      {"on screen, opened first", {600, 300, 300, 200}, true},
      {"on screen, opened last", {600, 300, 300, 200}, false},
      {"off screen elsewhere, opened first", {200, 3000, 300, 200}, true},
      {"off screen elsewhere, opened last", {200, 3000, 300, 200}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    world().log().clear();
    startProgram();
    Launched old = app("com.example.mail", {"Inbox"});
    wm().assignWindow(old.windows[0], other());
    const Rect inbox = frame(old.windows[0]);
    vis().refresh(info(old.pid));
    world().crashProgram();
    // The application crashed too and came back with its window where it was: in the park zone.
    desk().crash(old.pid);
    advance(0.1);
    plat::sim::WindowSpec parked = windowSpec("Inbox", {1439, 899, inbox.w, inbox.h});
    plat::sim::WindowSpec elsewhere = windowSpec("Inbox", c.other);
    Launched again =
        launchWith(appSpec("com.example.mail"),
                   c.otherFirst ? std::vector{elsewhere, parked} : std::vector{parked, elsewhere});
    const WindowID parkedID = again.windows[c.otherFirst ? 1 : 0];
    const WindowID otherID = again.windows[c.otherFirst ? 0 : 1];
    world().launchProgram();
    EXPECT_EQ(frame(parkedID), inbox);
    EXPECT_EQ(frame(otherID), c.other);
    EXPECT_THAT(countLines(), ElementsAre("recovery: 1 windows restored from saved frames, 0 apps "
                                          "unhidden, 0 stray windows rescued, 0 records kept"));
    EXPECT_EQ(record(), std::nullopt);
    world().crashProgram();
    desk().quit(again.pid);
    advance(0.1);
  }
}

TEST_F(RecoveryTest, ARelaunchedAppsWindowGivenTheRecordedNumberIsNotTheParkedOne) {
  startProgram();
  Launched old = app("com.example.mail", {"Inbox"});
  const WindowID number = old.windows[0];
  wm().assignWindow(number, other());
  vis().refresh(info(old.pid));
  ASSERT_TRUE(parkedNow(number));
  world().crashProgram();
  desk().crash(old.pid);
  advance(0.1);
  // The new process's window got the recorded number: it is not the parked window.
  Launched again = launchWith(appSpec("com.example.mail"), {});
  plat::sim::WindowSpec fresh = windowSpec("Compose", {600, 300, 300, 200});
  fresh.number = number;
  ASSERT_EQ(open(again.pid, fresh), number);
  world().launchProgram();
  EXPECT_EQ(frame(number), (Rect{600, 300, 300, 200}));
  EXPECT_THAT(countLines(), ElementsAre("recovery: 0 windows restored from saved frames, 0 apps "
                                        "unhidden, 0 stray windows rescued, 0 records kept"));
  EXPECT_EQ(record(), std::nullopt);
}

TEST_F(RecoveryTest, RecordsOfAppsThatAreGoneAreDroppedAndStraysRescued) {
  Launched gone = app("com.example.gone", {"Gone"});
  Launched stray = app("com.example.stray", {"Stray"});
  Launched shown = app("com.example.shown", {"Shown"});
  desk().moveWindow(stray.windows[0], {-499, 200});  // left in the park zone, unrecorded
  RecoveryRecord::State s;
  s.parked.push_back({gone.windows[0], gone.pid, "com.example.gone", "Gone", {10, 10, 500, 400}});
  s.hiddenApps.push_back({gone.pid, "com.example.gone"});
  s.hiddenApps.push_back({shown.pid, "com.example.shown"});  // not hidden any more
  seedRecord(s);
  desk().quit(gone.pid);
  advance(0.1);
  startProgram(true);
  EXPECT_EQ(frame(stray.windows[0]).center(), mainVisibleFrameQuartz().center());
  EXPECT_THAT(countLines(), ElementsAre("recovery: 0 windows restored from saved frames, 0 apps "
                                        "unhidden, 1 stray windows rescued, 0 records kept"));
  EXPECT_EQ(effects("apps", "unhide", ""), 0u);
  EXPECT_EQ(record(), std::nullopt);
}

TEST_F(RecoveryTest, ARecordThatDoesNotDecodeIsLoggedAndReplaced) {
  Launched stray = app("com.example.stray", {"Stray"});
  desk().moveWindow(stray.windows[0], {1439, 899});
  seedJson("recoveryStateV2", R"({"parked":[{"windowID":1}],"hiddenApps":[]})");
  Engine::setRunning(true);
  WindowTracker::shared().start();
  advance(0.1);
  EXPECT_EQ(logged("recovery: the saved record does not decode"), 1u);
  EXPECT_EQ(world().log().find("Visibility", "does not decode").at(0).level, plat::Level::Error);
  EXPECT_FALSE(parkedNow(stray.windows[0]));
  EXPECT_THAT(countLines().back(), ::testing::HasSubstr("1 stray windows rescued"));
  EXPECT_EQ(record(), std::nullopt);
}

TEST_F(RecoveryTest, AWindowThatCannotBeFoundWhileItsAppLivesStaysOnRecord) {
  startProgram();
  Launched a = app("com.example.a", {"A"});
  wm().assignWindow(a.windows[0], other());
  const Rect saved = frame(a.windows[0]);
  vis().refresh(info(a.pid));
  desk().setAXListed(a.windows[0], false);  // Accessibility does not list it for now
  crashAndRelaunch();
  EXPECT_THAT(countLines(), ElementsAre("recovery: 0 windows restored from saved frames, 0 apps "
                                        "unhidden, 0 stray windows rescued, 1 records kept"));
  EXPECT_THAT(recordedWindows(), ElementsAre(a.windows[0]));
  desk().setAXListed(a.windows[0], true);
  advance(0.1);
  crashAndRelaunch();
  EXPECT_EQ(frame(a.windows[0]), saved);
  EXPECT_EQ(record(), std::nullopt);
}

TEST_F(RecoveryTest, RestoreAllLeavesNothingParkedOrHiddenAndKeepsWhatItCouldNotResolve) {
  world().defaults().seed("pinnedBundleIDs", Array{"com.example.pinned"});
  startProgram();
  Launched mail = app("com.example.mail", {"Inbox"});
  Launched notes = app("com.example.notes", {"Ideas"});
  Launched pinned = app("com.example.pinned", {"Tune"});
  Launched sticky = app("com.example.sticky", {"S"}, {.hide = plat::sim::HideAnswer::NeverUnhides});
  wm().assignWindow(mail.windows[0], other());
  const Rect inbox = frame(mail.windows[0]);
  vis().refresh(info(mail.pid));
  for (const Launched* a : {&notes, &pinned, &sticky}) vis().hideApp(info(a->pid));
  advance(0.3);

  const double t0 = now();
  vis().restoreAll();
  EXPECT_LE(since(t0), 1.0);
  EXPECT_GE(since(t0), 1.0 - 0.05);  // the sticky one is waited for
  EXPECT_EQ(frame(mail.windows[0]), inbox);
  EXPECT_FALSE(hidden(notes.pid));
  EXPECT_TRUE(hidden(pinned.pid));  // a pinned app's hide survives quit, unrecorded
  EXPECT_TRUE(hidden(sticky.pid));
  EXPECT_TRUE(recordedWindows().empty());
  EXPECT_THAT(recordedApps(), ElementsAre(sticky.pid));
  EXPECT_THAT(lines("restoreAll done"),
              ElementsAre("restoreAll done: 0 windows and 1 apps left on record"));
}

TEST_F(RecoveryTest, NothingParksOrHidesAgainWhileTheRestoreWaits) {
  startProgram();
  Launched slow = app("com.example.slow", {"S1", "S2"},
                      {.hide = plat::sim::HideAnswer::UnhidesLate, .unhideDelay = 0.5});
  Launched quick = app("com.example.quick", {"Q1", "Q2"});
  wm().assignWindow(slow.windows[1], other());
  wm().assignWindow(quick.windows[1], other());
  vis().hideApp(info(slow.pid));
  advance(0.3);
  vis().hideApp(info(quick.pid));  // its hide check is still due when the restore starts
  advance(0.1);
  world().journal().clear();
  vis().restoreAll();
  // Inside the restore's wait the hide check of the quick one and the refresh that follows the
  // slow one's unhide both ran; neither parked nor hid anything again.
  advance(2);
  for (const Launched* a : {&slow, &quick})
    for (WindowID w : a->windows) EXPECT_FALSE(parkedNow(w)) << w;
  EXPECT_EQ(effects("ax", "set", "AXPosition"), 0u);
  EXPECT_FALSE(hidden(slow.pid));
  EXPECT_FALSE(hidden(quick.pid));
  EXPECT_EQ(record(), std::nullopt);
}

TEST_F(RecoveryTest, AMoveQueuedBeforeTheRestoreMovesNothingAfterIt) {
  startProgram();
  Launched mail = app("com.example.mail", {"Inbox"});
  const Rect inbox = frame(mail.windows[0]);
  // The switch's park of the window waits behind a slow call on the application's queue, long
  // past the switch's wait; the restore at quit begins meanwhile.
  bool blocked = false;
  world().journal().beforeEffect("defaults", "set", [&](const plat::sim::Effect& e) {
    if (!blocked && e.args.starts_with("recoveryStateV2=") && vis().isParked(mail.windows[0])) {
      blocked = true;
      vis().axQueue(mail.pid)->async([] { plat::dispatch().sleep(2); });
    }
    return std::string();
  });
  wm().switchToWorkspace(other(), false, std::nullopt);
  ASSERT_TRUE(blocked);
  ASSERT_FALSE(parkedNow(mail.windows[0]));
  vis().restoreAll();
  advance(3);
  EXPECT_EQ(frame(mail.windows[0]), inbox);
  EXPECT_EQ(record(), std::nullopt);
}

TEST_F(RecoveryTest, AnAppStillBeingUnhiddenWhenTheRestoreEndsStaysOnRecord) {
  startProgram();
  Launched sticky = app("com.example.sticky", {"S"}, {.hide = plat::sim::HideAnswer::NeverUnhides});
  vis().hideApp(info(sticky.pid));
  advance(0.3);
  // Its window is here: the program asks it to unhide, and it does not.
  vis().refresh(info(sticky.pid));
  ASSERT_THAT(recordedApps(), ElementsAre(sticky.pid));
  vis().restoreAll();
  EXPECT_TRUE(hidden(sticky.pid));
  EXPECT_THAT(recordedApps(), ElementsAre(sticky.pid));
  EXPECT_THAT(lines("restoreAll done"),
              ElementsAre("restoreAll done: 0 windows and 1 apps left on record"));
}

TEST_F(RecoveryTest, TheRestoreFindsParkedWindowsTheTrackerDoesNotKnow) {
  startProgram();
  Launched draw = app("com.example.draw", {"Canvas"});
  WindowID palette = open(draw.pid, paletteSpec());
  advance(0);
  const Rect canvas = frame(draw.windows[0]);
  wm().assignWindow(draw.windows[0], other());
  vis().refresh(info(draw.pid));
  advance(0.5);
  ASSERT_TRUE(parkedNow(palette));
  ASSERT_TRUE(parkedNow(draw.windows[0]));
  ASSERT_FALSE(WindowTracker::shared().element(palette).has_value());
  vis().restoreAll();
  EXPECT_EQ(frame(palette), (Rect{900, 100, 200, 300}));
  EXPECT_EQ(frame(draw.windows[0]), canvas);
  EXPECT_EQ(record(), std::nullopt);
}

// Each write of the record encodes only the windows that changed since the one before. After
// every switch of a series, with windows opened and closed and an application quitting on the
// way, the record names exactly the windows parked then, each with the frame it came from, so a
// crash at any of those points puts the same windows back.
TEST_F(RecoveryTest, AfterEverySwitchOfASeriesTheRecordPutsBackExactlyTheParkedWindows) {
  startProgram();
  Launched mail = app("com.example.mail", {"Inbox", "Draft", "Sent"});
  Launched notes = app("com.example.notes", {"Ideas", "Lists"});
  Launched code = app("com.example.code", {"main.cpp", "README"});
  std::map<WindowID, Rect> home;  // where each window belongs on the screen
  int placed = 0;
  auto assign = [&](WindowID w) {
    home[w] = frame(w);
    wm().assignWindow(w, placed++ % 2 ? other() : mainID());
  };
  for (const Launched* a : {&mail, &notes, &code})
    for (WindowID w : a->windows) assign(w);
  advance(0.5);
  auto expectRecordOfWhatIsParked = [&](const std::string& when) {
    SCOPED_TRACE(when);
    std::map<WindowID, Rect> recorded;
    if (auto r = record())
      for (const auto& w : r->parked) recorded[w.windowID] = w.frame;
    for (const auto& [w, at] : home) {
      if (!desk().window(w)) continue;  // closed
      const bool onRecord = recorded.contains(w);
      if (!parkedNow(w)) {
        EXPECT_FALSE(onRecord) << "window " << w << " on screen but on record";
        continue;
      }
      EXPECT_TRUE(onRecord) << "window " << w << " parked without a record";
      if (onRecord) EXPECT_EQ(recorded[w], at) << "window " << w;
    }
  };
  Uuid to = other();
  for (int round = 0; round < 8; ++round) {
    if (round == 2) {
      assign(open(notes.pid, windowSpec("Later", {300, 200, 400, 300})));
      advance(0.5);
    }
    if (round == 4) desk().closeWindow(mail.windows[1]);
    if (round == 5) desk().quit(code.pid);
    wm().switchToWorkspace(to, false, std::nullopt);
    advance(1);
    expectRecordOfWhatIsParked("after switch " + std::to_string(round));
    to = to == other() ? mainID() : other();
  }
  const size_t recorded = recordedWindows().size();
  ASSERT_GT(recorded, 0u);
  world().log().clear();
  crashAndRelaunch();
  EXPECT_THAT(countLines(),
              ElementsAre("recovery: " + std::to_string(recorded) +
                          " windows restored from saved frames, 0 apps unhidden, 0 stray windows "
                          "rescued, 0 records kept"));
  // The other workspace's windows are parked again by the relaunched program; the shown ones
  // never left.
  for (const auto& [w, at] : home)
    if (desk().window(w) && wm().owner(w) == wm().activeWorkspaceID())
      EXPECT_EQ(frame(w), at) << "window " << w;
}

}  // namespace
}  // namespace vemble
