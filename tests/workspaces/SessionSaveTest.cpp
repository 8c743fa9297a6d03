/*
 * Checks when the session record and the per-app quit records are written to the defaults store,
 * and what they hold. Time is simulated: a test notes the moment with markStart(), changes the
 * model, moves the clock with advance() and reads the write times back from the world's journal,
 * so markStart() has to come before the changes. A model change is saved after 0.5 s, a title
 * change after 3 s, and saveSession() writes at once. loaded() takes the manager past the restore;
 * before that, title changes and quits store nothing.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/Json.h"
#include "base/Value.h"
#include "platform/Platform.h"
#include "platform/Processes.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/World.h"
#include "workspaces/WorkspaceFixture.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {
namespace {

using ::testing::ElementsAre;

class SessionSaveTest : public test::WorkspaceTest {
 protected:
  // Picks the journal's "defaults set" entries for sessionV1 and gives their times in seconds
  // since markStart(). Rounding to the millisecond lets tests compare with plain numbers such as
  // 0.75.
  std::vector<double> sessionWriteTimes() {
    std::vector<double> out;
    for (const auto& e : world().journal().matching({"defaults", "set", "sessionV1="}))
      out.push_back(std::round((e.time - start_) * 1000) / 1000);
    return out;
  }
  void markStart() { start_ = now(); }
  // Makes n windows of workspace w with ids from 100 up and titles "t0", "t1" and so on, so the
  // window at index 2 has id 102. Each call starts again at 100; the quit tests tell records apart
  // by app, not by window.
  std::vector<WorkspaceManager::QuitWindow> windows(const Uuid& w, size_t n) {
    std::vector<WorkspaceManager::QuitWindow> out;
    for (size_t i = 0; i < n; ++i)
      out.push_back({w, {"com.x", "t" + std::to_string(i), {0, 0, 10, 10}}, WindowID(100 + i)});
    return out;
  }

 private:
  double start_ = 0;
};

TEST_F(SessionSaveTest, TheRecordListsEveryWorkspaceWindowTheWindowServerDescribes) {
  loaded();
  Workspace work = wm().createWorkspace("Work");
  plat::sim::AppSpec mail;
  mail.bundleID = "com.example.mail";
  plat::sim::WindowSpec spec;
  spec.frame = {10, 40, 700, 500};
  const Launched mailApp = launchWith(mail, {spec});
  const WindowID inbox = mailApp.windows[0];
  const Pid mailPid = mailApp.pid;
  plat::sim::AppSpec practice;
  practice.bundleID = "com.vemble.app.practice.notes";
  WindowID notes = launchWith(practice, {plat::sim::WindowSpec{}}).windows[0];
  wm().assignWindow(inbox, work.id);
  wm().assignWindow(notes, work.id);
  wm().assignWindow(77777, *wm().mainWorkspaceID());  // gone from the window server
  // The save comes 0.5 s after the last change, so 0.6 s is enough for the write and leaves the
  // record 0.1 s old, which the savedAt check below counts on.
  advance(0.6);

  json::Json s = storedJson("sessionV1");
  ASSERT_TRUE(s.is_object());
  ASSERT_EQ(s["windows"].size(), 1u);
  // With the process that has it, which the window server's number alone does not name.
  json::Json process = s["windows"][0]["process"];
  // The pid and start time are known only at run time. They are checked against the process table
  // further down and taken out here, so that the rest can be compared with a fixed text.
  s["windows"][0].erase("process");
  EXPECT_EQ(s["windows"], json::Json::parse(R"([{"id":)" + std::to_string(inbox) +
                                            R"(,"print":{"bundleID":"com.example.mail","title":"",)"
                                            R"("frame":[[10,40],[700,500]]}}])"));
  const std::optional<plat::ProcInfo> owner = plat::processTable().info(mailPid);
  ASSERT_TRUE(owner);
  EXPECT_EQ(process, json::Json::parse(R"({"pid":)" + std::to_string(mailPid) + R"(,"startSec":)" +
                                       std::to_string(owner->start.sec) + R"(,"startUsec":)" +
                                       std::to_string(owner->start.usec) + "}"));
  // The practice window and the unknown one stay in their workspaces.
  EXPECT_EQ(s["workspaces"][1]["windowIDs"], json::Json::array({inbox, notes}));
  EXPECT_EQ(s["workspaces"][0]["windowIDs"], json::Json::array({77777}));
  EXPECT_EQ(s["bootTime"], world().system().bootTime());
  EXPECT_EQ(s["loginSession"], "A1B2C3D4-0000-4000-8000-00000000C0DE");
  EXPECT_TRUE(s["focusOrder"].is_array());
  // The zero of savedAt lies 978307200 s after the wall clock's. The further 0.1 is the time since
  // the write: 0.6 s advanced less the 0.5 s wait.
  EXPECT_NEAR(s["savedAt"].get<double>(), world().clock().wall() - 978307200.0 - 0.1, 1e-3);
  // Optional fields without a value are left out altogether; a null would still make contains()
  // true.
  for (const char* absent : {"pending", "pendingUntil", "displayCurrent"})
    EXPECT_FALSE(s.contains(absent)) << absent;
}

TEST_F(SessionSaveTest, WithoutASessionDictionaryTheRecordHasNoLoginSession) {
  world().desktop().setSessionDictionaryMissing(true);
  loaded();
  wm().saveSession();
  EXPECT_FALSE(storedJson("sessionV1").contains("loginSession"));
}

TEST_F(SessionSaveTest, AnExplicitSaveCancelsBothPendingSaves) {
  loaded();
  markStart();
  wm().createWorkspace("A");  // debounced save pending
  wm().saveSession();         // writes at once, and the debounced save goes
  advance(1);
  // Had the debounced save stayed pending, a second write would show at 0.5.
  EXPECT_THAT(sessionWriteTimes(), ElementsAre(0));

  // Without this the first write would be listed again, at a negative time against the new start.
  world().journal().clear();
  markStart();
  wm().windowTitleChanged();  // title save pending
  wm().createWorkspace("B");  // debounced save pending too
  wm().saveSession();
  // Runs past both due times, 0.5 s for the new workspace and 3 s for the title.
  advance(4);
  EXPECT_THAT(sessionWriteTimes(), ElementsAre(0));
}

// A save put off by a second change waits again for the time left; that time can round to nothing
// on the timers' nanoseconds while the clock still reads a hair early. It is due then.
TEST_F(SessionSaveTest, ASaveWhoseTimeLeftRoundsToNothingIsWritten) {
  loaded();
  // Two changes a quarter second apart, at instants where the second wait rounds so, found with
  // the run loop's own arithmetic (it happens where the seconds cross a power of two: 1024 s).
  auto seconds = [](int64_t ns) { return static_cast<double>(ns) * 1e-9; };
  // A wait becomes whole nanoseconds, and one that is already over becomes 0.
  auto timer = [](double s) { return static_cast<int64_t>(std::llround(std::max(0.0, s) * 1e9)); };
  const int64_t from = world().scheduler().nowNs() + 1'000'000'000;
  int64_t first = 0;
  // Tries a start every 1'000'003 ns over 100 s. Zero means that none has been found yet, and the
  // first that fits ends the loop.
  for (int64_t t = from; first == 0 && t < from + 100'000'000'000; t += 1'000'003) {
    // With changes at t and t + 0.25 s the save is due at t + 0.75 s. The first timer fires at
    // about t + 0.5 s, finds 0.25 s left and waits again. The start fits if the clock then still
    // reads less than due while the rest rounds to 0 ns.
    const double due = seconds(t + 250'000'000) + 0.5;
    const int64_t fired = t + timer(seconds(t) + 0.5 - seconds(t));
    const int64_t again = fired + timer(due - seconds(fired));
    if (seconds(again) < due && timer(due - seconds(again)) == 0) first = t;
  }
  // With no such start, the steps below would not reach the rounding case at all.
  ASSERT_NE(first, 0);
  auto advanceTo = [&](int64_t ns) {
    // The distance goes through a double, so the landing is checked to the nanosecond; the
    // rounding case depends on the exact instant.
    advance(seconds(ns - world().scheduler().nowNs()));
    ASSERT_EQ(world().scheduler().nowNs(), ns);
  };
  advanceTo(first);
  markStart();
  wm().createWorkspace("A");
  advanceTo(first + 250'000'000);
  wm().createWorkspace("B");
  advance(2);
  EXPECT_THAT(sessionWriteTimes(), ElementsAre(0.75));
}

TEST_F(SessionSaveTest, TitleChangesSaveAtMostOnceEveryThreeSeconds) {
  loaded();
  markStart();
  // The changes fall at 0, 0.2, 0.4, 0.6 and 0.8 s. The wait runs from the first one: if each
  // change restarted it, the write would come at 3.8 s.
  for (int i = 0; i < 5; ++i) {
    wm().windowTitleChanged();
    advance(0.2);
  }
  advance(5);
  EXPECT_THAT(sessionWriteTimes(), ElementsAre(3.0));

  // A model change 1 s after the first title change saves at 1.5 s; nothing follows at 3 s.
  world().journal().clear();
  markStart();
  wm().windowTitleChanged();
  advance(1);
  wm().createWorkspace("A");
  advance(5);
  EXPECT_THAT(sessionWriteTimes(), ElementsAre(1.5));

  // While a debounced save is pending a title change adds nothing.
  world().journal().clear();
  markStart();
  wm().createWorkspace("B");
  wm().windowTitleChanged();
  advance(5);
  EXPECT_THAT(sessionWriteTimes(), ElementsAre(0.5));
}

TEST_F(SessionSaveTest, TitleChangesBeforeTheRestoreSaveNothing) {
  wm().windowTitleChanged();
  // Longer than the 3 s a title change waits, so a pending save would have shown by now.
  advance(5);
  EXPECT_EQ(world().journal().countOf({"defaults", "set", "sessionV1="}), 0u);
}

TEST_F(SessionSaveTest, QuitRecordsKeepTwoHundredWindowsNewestFirst) {
  loaded();
  Uuid main = *wm().mainWorkspaceID();
  // Counted from the newest, 30 + 60 = 90 windows fit into 200, and 150 more would make 240. The
  // oldest record is then dropped whole, not cut down to the 110 that would fit. The second
  // between quits gives the records different times to be ordered by.
  wm().awaitReopen(windows(main, 150), "com.old");
  advance(1);
  wm().awaitReopen(windows(main, 60), "com.mid");
  advance(1);
  wm().awaitReopen(windows(main, 30), "com.new");
  QuitRecords records = storedQuitRecords();
  EXPECT_FALSE(records.contains("com.old"));
  ASSERT_TRUE(records.contains("com.mid") && records.contains("com.new"));
  EXPECT_EQ(records.at("com.mid").windows.size(), 60u);
  ASSERT_EQ(records.at("com.new").windows.size(), 30u);
  EXPECT_EQ(records.at("com.new").windows[2].id, 102u);
  EXPECT_EQ(world().log().count("Workspaces", "com.new quit: 30 windows go back when it reopens"),
            1u);

  // One quit of 250 windows is recorded, then pushes everything out, itself included.
  advance(1);
  wm().awaitReopen(windows(main, 250), "com.huge");
  EXPECT_TRUE(storedQuitRecords().empty());
  EXPECT_EQ(world().log().count("Workspaces", "com.huge quit: 250 windows go back when it reopens"),
            1u);
}

TEST_F(SessionSaveTest, AQuitWithoutWindowsDropsTheOlderRecord) {
  loaded();
  Uuid main = *wm().mainWorkspaceID();
  wm().awaitReopen(windows(main, 2), "com.a");
  wm().awaitReopen(windows(main, 1), "com.b");
  world().journal().clear();
  // An empty window list removes the record of com.a, and this removal is the single write counted
  // below.
  wm().awaitReopen({}, "com.a");
  EXPECT_EQ(storedQuitRecords().size(), 1u);
  EXPECT_TRUE(storedQuitRecords().contains("com.b"));
  wm().awaitReopen({}, "com.never");  // no record: nothing written
  EXPECT_EQ(world().journal().countOf({"defaults", "set", "appQuitWindowsV1="}), 1u);
}

TEST_F(SessionSaveTest, PracticeBuildsAndQuitsBeforeTheRestoreLeaveNoRecord) {
  Uuid main = *wm().mainWorkspaceID();
  wm().awaitReopen(windows(main, 2), "com.a");  // before the restore
  loaded();
  wm().awaitReopen(windows(main, 2), "com.vemble.app.practice.code");
  // The key is missing altogether, not stored with an empty map.
  EXPECT_FALSE(stored("appQuitWindowsV1"));
}

TEST_F(SessionSaveTest, TheStaleBrowserBuildRecordIsDroppedAtCreation) {
  const QuitRecord record{Date{800000000}, {}};
  // Only the exact identifier is dropped; one that merely begins with it, as the third does,
  // stays.
  seedQuitRecords({{"com.vemble.app.practice", record},
                   {"com.a", record},
                   {"com.vemble.app.practice.code", record}});
  // The first call creates the manager, which cleans the records then, so they have to be seeded
  // before it.
  wm();
  QuitRecords records = storedQuitRecords();
  EXPECT_FALSE(records.contains("com.vemble.app.practice"));
  EXPECT_TRUE(records.contains("com.a"));
  EXPECT_TRUE(records.contains("com.vemble.app.practice.code"));
  EXPECT_EQ(world().journal().countOf({"defaults", "set", "appQuitWindowsV1="}), 1u);
}

TEST_F(SessionSaveTest, UnreadableQuitRecordsAreLeftAsTheyAre) {
  // Without a quitAt the record can't be decoded. Its key is the one dropped at creation from
  // readable records, yet here nothing may be rewritten.
  seedJson("appQuitWindowsV1", R"({"com.vemble.app.practice":{"windows":[]}})");
  wm();
  EXPECT_TRUE(wm().quitRecords().empty());
  EXPECT_EQ(world().journal().countOf({"defaults", "set", "appQuitWindowsV1="}), 0u);
  EXPECT_TRUE(stored("appQuitWindowsV1"));
}

}  // namespace
}  // namespace vemble
