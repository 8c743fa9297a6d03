// Late matching during the restart wait, and the settle of a relaunched application against what
// it quit with: the manager's side, fed the way the window tracker feeds it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/sim/Desktop.h"
#include "platform/sim/World.h"
#include "tracking/WindowTracker.h"
#include "workspaces/SessionFixture.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Seeds a saved session or a quit record, opens simulated windows and reports them to the
// workspace manager by hand, then checks the workspace, frame, log lines and stored records that
// result. In the first fixture restoreAwaiting sets up the wait, live opens a window, and
// lateWindowAppeared or lateTitleChanged runs the match. The second fixture builds on it:
// awaitReopen records what quit, noteLaunch takes a snapshot of that record, and restoreSettled
// compares the windows now open with the snapshot. Both work on one simulated clock, so where
// advance stands among the calls decides the outcome.
const Uuid kMainLate = *Uuid::parse("11111111-2222-4333-8444-000000000001");
const Uuid kWorkLate = *Uuid::parse("11111111-2222-4333-8444-000000000002");
const Uuid kHomeLate = *Uuid::parse("11111111-2222-4333-8444-000000000003");
constexpr Rect kSavedFrame{100, 120, 800, 600};

// Main is active after restoreAwaiting and live puts each window there, so a window still at home
// in Main is one that no match has moved.
class LateMatchTest : public test::SessionTest {
 protected:
  // The manager restored a session of another boot with no live window: every saved window is
  // awaited for 180 s.
  void restoreAwaiting(const std::vector<std::pair<Uuid, WindowPrint>>& windows,
                       std::vector<std::string> homeApps = {}) {
    // Windows whose id is kWorkLate go to Work and those with another id to Home, so a test passes
    // only these two.
    Session s;
    Workspace work{kWorkLate, "Work", {}, {}, 0, std::nullopt, std::nullopt};
    Workspace home{kHomeLate, "Home", std::move(homeApps), {}, 1, std::nullopt, std::nullopt};
    // Saved ids count up from 500. The tests find their windows by print and by the ids the
    // simulated desktop hands out, not by these.
    WindowID id = 500;
    for (const auto& [where, print] : windows) {
      (where == kWorkLate ? work : home).windowIDs.push_back(id);
      // On the first pass value_or gives an empty vector, later the one built so far, so the
      // push_back below has a vector to work on.
      s.windows = s.windows.value_or(std::vector<SavedWindow>{});
      s.windows->push_back({id++, print});
    }
    // With no windows passed the loop never ran; the session then carries an empty list rather
    // than none.
    if (!s.windows) s.windows = std::vector<SavedWindow>{};
    // The order counts: the test of the end of the wait reads Home as workspaces()[2].
    s.workspaces = {{kMainLate, "Main", {}, {}, -1, std::nullopt, std::nullopt}, work, home};
    s.mainID = s.activeID = kMainLate;
    s.colorCounter = 2;
    // 86400 s is one day. The recorded boot time must differ from the current one, or the session
    // would not count as one of another boot.
    s.bootTime = world().system().bootTime() - 86400;
    s.savedAt = Date::fromWall(world().clock().wall() - 600);
    seedSession(s);
    wm().restoreSession({});
    // Cleared after the restore, so that lines("") gives only what the test itself causes.
    world().log().clear();
  }
  static WindowPrint print(const std::string& bundle, const std::string& title,
                           Rect frame = kSavedFrame) {
    return {bundle, title, frame};
  }
  // A window of the application, known to the tracker (as the tracker's claim would have it) and
  // in the active workspace.
  WindowID live(const std::string& bundle, const std::string& title, Rect frame = kSavedFrame) {
    // The first call for a bundle launches it; later calls open their window in the process
    // already running, so that several windows share one pid.
    auto running = plat::apps().byBundleID(bundle);
    Pid pid = running.empty() ? launchReady(bundle) : running[0].pid;
    WindowID wid = open(pid, win(title, frame));
    // The tracker wants the element beside the id, and the list of the process's windows is where
    // both are found together. The filter leaves the other windows of the process alone.
    for (const WindowEntry& e : trackableWindowList(pid))
      if (e.id == wid) WindowTracker::shared().noteWindow(e.id, e.element, pid);
    // Assigned before the manager hears of the window as a late one, as a window that opens in the
    // active workspace would be.
    wm().assignWindow(wid, *wm().activeWorkspaceID());
    return wid;
  }
  // The window must exist on the simulated desktop, since the result of the lookup is dereferenced
  // at once.
  Rect frameOf(WindowID wid) { return world().desktop().window(wid)->frame; }
};

TEST_F(LateMatchTest, AWindowThatOpensNineSecondsLateGoesToItsSavedWorkspaceAndPlace) {
  // Both awaited windows belong to one application and have the same frame, so only the title can
  // tell which workspace is meant.
  restoreAwaiting({{kWorkLate, print("com.example.editor", "main.cpp")},
                   {kHomeLate, print("com.example.editor", "notes.md")}});
  ASSERT_TRUE(wm().awaitsWindows("com.example.editor"));
  EXPECT_FALSE(wm().awaitsWindows("com.example.mail"));
  advance(9);
  // It opened where the user cannot see it.
  const Rect offScreen{5000, 3000, 640, 480};
  // The print reports the frame off the screen too. The match therefore rests on the title, and
  // the saved frame seen afterwards proves that the window was placed and not only reassigned.
  WindowID wid = live("com.example.editor", "main.cpp", offScreen);
  EXPECT_THAT(
      wm().lateWindowAppeared(wid, print("com.example.editor", "main.cpp", offScreen), false),
      ElementsAre(wid));
  EXPECT_EQ(home(wid), "Work");
  EXPECT_EQ(frameOf(wid), kSavedFrame);
  EXPECT_THAT(lines(""), ElementsAre("late window " + std::to_string(wid) +
                                         " matched by title to Work (main.cpp)",
                                     "late matching: 1 saved windows still awaited"));
  // Two were awaited and one was matched, so notes.md is left.
  EXPECT_EQ(wm().pendingWindows().size(), 1u);
  // The record saved meanwhile carries the rest of the wait.
  Session s = saved();
  // The remaining windows and the end of the wait are saved together, so that a further restore
  // could go on waiting.
  ASSERT_TRUE(s.pending && s.pendingUntil);
  EXPECT_EQ(s.pending->size(), 1u);

  // With nothing awaited any more the record carries no wait, although the wait itself lasts.
  WindowID notes = live("com.example.editor", "notes.md");
  ASSERT_THAT(wm().lateWindowAppeared(notes, print("com.example.editor", "notes.md"), false),
              ElementsAre(notes));
  ASSERT_TRUE(wm().pendingWindows().empty());
  ASSERT_TRUE(wm().pendingUntil());
  s = saved();
  EXPECT_FALSE(s.pending);
  EXPECT_FALSE(s.pendingUntil);
}

TEST_F(LateMatchTest, ACandidateMatchesOnlyWithinTenSecondsOfBeingSeenATitleChangeKeepsThatTime) {
  // The time is split in halves around a title change. 4.5 + 4.5 = 9 s lies within ten seconds of
  // the first sighting, 5.5 + 5.5 = 11 s does not. If the change in the middle started the time
  // anew, the second case would be only 5.5 s old and would match as well.
  for (double retitleAfter : {9.0, 11.0}) {
    SCOPED_TRACE(retitleAfter);
    // Cleared before the restore, so that the second pass does not start from what the first one
    // left.
    world().services().clear();
    restoreAwaiting({{kWorkLate, print("com.example.browser", "News")},
                     {kWorkLate, print("com.example.browser", "Docs")}});
    // This frame differs from kSavedFrame in place and size, and the first two titles equal no
    // saved one, so the early reports only make the window a candidate.
    const Rect small{700, 10, 300, 300};
    WindowID wid = live("com.example.browser", "Loading…", small);
    EXPECT_THAT(
        wm().lateWindowAppeared(wid, print("com.example.browser", "Loading…", small), false),
        IsEmpty());
    advance(retitleAfter / 2);
    EXPECT_THAT(wm().lateTitleChanged(wid, print("com.example.browser", "Still loading", small)),
                IsEmpty());
    advance(retitleAfter / 2);
    // Now the title equals that of a saved window, so the age of the candidate is all that
    // decides.
    auto placed = wm().lateTitleChanged(wid, print("com.example.browser", "News", small));
    EXPECT_EQ(placed.size(), retitleAfter < 10 ? 1u : 0u);
    EXPECT_EQ(home(wid), retitleAfter < 10 ? "Work" : "Main");
  }
}

TEST_F(LateMatchTest, AWindowOfAnApplicationTheUserLaunchedIsNeverTakenForASavedOne) {
  restoreAwaiting({{kWorkLate, print("com.example.editor", "main.cpp")}});
  WindowID wid = live("com.example.editor", "main.cpp");
  // The last argument says that the user launched the application. Bundle, title and frame all
  // equal the saved ones, so only this flag keeps the window out. It is not made a candidate
  // either, which is why the title change below finds nothing.
  EXPECT_THAT(wm().lateWindowAppeared(wid, print("com.example.editor", "main.cpp"), true),
              IsEmpty());
  EXPECT_THAT(wm().lateTitleChanged(wid, print("com.example.editor", "main.cpp")), IsEmpty());
  EXPECT_EQ(home(wid), "Main");
  // Reported again without the user's launch, it matches.
  EXPECT_THAT(wm().lateWindowAppeared(wid, print("com.example.editor", "main.cpp"), false),
              ElementsAre(wid));
}

TEST_F(LateMatchTest, DeletingAWorkspaceDuringTheWaitDropsWhatWasAwaitedThere) {
  restoreAwaiting({{kWorkLate, print("com.example.editor", "main.cpp")},
                   {kHomeLate, print("com.example.editor", "notes.md")}});
  // The two records only supply the prints for the calls below; what gets stored is made by
  // awaitReopen.
  const QuitRecord homeOnly{Date::fromWall(world().clock().wall()),
                            {{kHomeLate, print("com.example.notes", "Ideas"), 40}}};
  const QuitRecord both{Date::fromWall(world().clock().wall()),
                        {{kHomeLate, print("com.example.term", "zsh"), 41},
                         {kWorkLate, print("com.example.term", "make"), 42}}};
  // The record of notes has its one window in Home, that of term has one in Home and one in Work.
  // Once Home is gone, the first has nothing left and disappears, while the second keeps "make".
  wm().awaitReopen({{kHomeLate, homeOnly.windows[0].print, 40}}, "com.example.notes");
  wm().awaitReopen({{kHomeLate, both.windows[0].print, 41}, {kWorkLate, both.windows[1].print, 42}},
                   "com.example.term");
  wm().deleteWorkspace(kHomeLate);
  // Nothing is pruned until the next late match runs.
  EXPECT_EQ(wm().pendingWindows().size(), 2u);
  // Nothing is awaited of this application, so the window matches nothing. Reporting it still runs
  // the late match, and that prunes both the awaited windows and the quit records.
  WindowID wid = live("com.example.other", "notes.md", {0, 0, 10, 10});
  EXPECT_THAT(
      wm().lateWindowAppeared(wid, print("com.example.other", "notes.md", {0, 0, 10, 10}), false),
      IsEmpty());
  ASSERT_EQ(wm().pendingWindows().size(), 1u);
  EXPECT_EQ(wm().pendingWindows()[0].print.title, "main.cpp");
  QuitRecords records = storedQuitRecords();
  EXPECT_FALSE(records.contains("com.example.notes"));
  ASSERT_TRUE(records.contains("com.example.term"));
  ASSERT_EQ(records.at("com.example.term").windows.size(), 1u);
  EXPECT_EQ(records.at("com.example.term").windows[0].print.title, "make");
}

TEST_F(LateMatchTest, WithNothingAwaitedOnlyATitleChangeOfACandidateStillPrunesQuitRecords) {
  restoreAwaiting({{kWorkLate, print("com.example.editor", "main.cpp")}});
  // A candidate of an application nothing is awaited of never pairs.
  WindowID candidate = live("com.example.term", "x", {0, 0, 10, 10});
  // The window matches nothing but is registered as a candidate, because main.cpp is still awaited
  // at this moment. The last step of the test depends on that.
  ASSERT_THAT(
      wm().lateWindowAppeared(candidate, print("com.example.term", "x", {0, 0, 10, 10}), false),
      IsEmpty());
  // The awaited window turns up and matches; a quit record remains.
  WindowID found = live("com.example.editor", "main.cpp");
  ASSERT_THAT(wm().lateWindowAppeared(found, print("com.example.editor", "main.cpp"), false),
              ElementsAre(found));
  ASSERT_TRUE(wm().pendingWindows().empty());
  wm().awaitReopen({{kHomeLate, print("com.example.notes", "Ideas"), 40}}, "com.example.notes");
  // The record of notes now points to a workspace that is gone. Whether it is still stored shows
  // below whether a prune has run.
  wm().deleteWorkspace(kHomeLate);

  WindowID newcomer = live("com.example.editor", "y");
  // With nothing awaited any more the report ends early: no match, no prune, and the window is not
  // registered.
  EXPECT_THAT(wm().lateWindowAppeared(newcomer, print("com.example.editor", "y"), false),
              IsEmpty());
  EXPECT_TRUE(storedQuitRecords().contains("com.example.notes")) << "nothing ran";
  EXPECT_THAT(wm().lateTitleChanged(newcomer, print("com.example.editor", "z")), IsEmpty())
      << "not a candidate: it was never registered";
  EXPECT_TRUE(storedQuitRecords().contains("com.example.notes"));
  // This window became a candidate while something was awaited, so its title change runs the
  // match. It pairs with nothing, yet the prune that goes with it removes the record.
  EXPECT_THAT(wm().lateTitleChanged(candidate, print("com.example.term", "w")), IsEmpty());
  EXPECT_TRUE(storedQuitRecords().empty());
}

TEST_F(LateMatchTest, AtTheEndOfTheWaitWholeApplicationsThatDidNotComeBackAreUnassigned) {
  // Chat runs before the restore and music never does. Both are assigned whole to Home, so being
  // absent is what sets music apart at the end.
  launchReady("com.example.chat");
  restoreAwaiting({{kWorkLate, print("com.example.editor", "main.cpp")},
                   {kWorkLate, print("com.example.editor", "util.cpp")}},
                  {"com.example.music", "com.example.chat"});
  advance(179);
  EXPECT_EQ(wm().workspaces()[2].bundleIDs.size(), 2u);
  // 179 + 1.1 = 180.1 s, just past the 180 s of the wait.
  advance(1.1);
  EXPECT_EQ(wm().workspaces()[2].bundleIDs, std::vector<std::string>{"com.example.chat"});
  EXPECT_THAT(lines("restart wait over"),
              ElementsAre("restart wait over: 2 saved windows not found"));
  // The saved windows are given up together with the absent application, and the record saved from
  // now on carries no wait.
  EXPECT_FALSE(wm().awaitsWindows("com.example.editor"));
  EXPECT_FALSE(saved().pending);
  // A window that would have matched comes too late.
  WindowID wid = live("com.example.editor", "main.cpp");
  EXPECT_THAT(wm().lateWindowAppeared(wid, print("com.example.editor", "main.cpp"), false),
              IsEmpty());
  EXPECT_EQ(home(wid), "Main");
}

// ---- The settle of a relaunched application ----

class RestoreSettleTest : public LateMatchTest {
 protected:
  void SetUp() override {
    // Tests with several cases call SetUp again for each one. Without this the session stored by
    // the case before would be restored, with its workspaces.
    world().defaults().remove("sessionV1");
    wm().restoreSession({});
    work_ = wm().createWorkspace("Work").id;
    rules_ = wm().createWorkspace("Rules").id;
    world().log().clear();
  }
  // The application quit `ago` seconds before now with these windows in Work.
  void quitWith(const std::string& bundle, const std::vector<std::string>& titles, double ago = 5) {
    // Every window gets the same frame, {10, 10, 500, 400}, which is the place the tests look for
    // once a window has gone back.
    std::vector<WorkspaceManager::QuitWindow> windows;
    WindowID id = 100;
    for (const std::string& t : titles)
      windows.push_back({work_, print(bundle, t, {10, 10, 500, 400}), id++});
    wm().awaitReopen(windows, bundle);
    // The clock moves after the record is made, so `ago` is the age of the record when the test
    // goes on to launch the application.
    advance(ago);
  }
  // The prints come from the tracker, so each window must have gone through live first. One id is
  // asked for at a time, which makes entry 0 the print of that window.
  std::vector<PrintedWindow> printed(const std::vector<WindowID>& ids) {
    std::vector<PrintedWindow> out;
    for (WindowID wid : ids)
      out.push_back({wid, WindowTracker::shared().windowPrints({wid})[0].second});
    return out;
  }

  // Created anew by each SetUp. Windows quit in work_; rules_ is the second place, for app rules
  // and for moves by the user.
  Uuid work_, rules_;
};

TEST_F(RestoreSettleTest, TwoWindowsBackPairInTheOrderTheyOpenedAndGoBack) {
  quitWith("com.example.notes", {"Ideas", "Plans"});
  wm().noteLaunch("com.example.notes");
  // Neither title equals a saved one, so titles cannot pair these windows. What fits is the
  // number: two quit and two are back.
  WindowID a = live("com.example.notes", "Untitled", {900, 900, 500, 400});
  WindowID b = live("com.example.notes", "Untitled", {900, 900, 500, 400});
  EXPECT_THAT(wm().restoreSettled("com.example.notes", printed({a, b})), ElementsAre(a, b));
  EXPECT_EQ(home(a), "Work");
  EXPECT_EQ(home(b), "Work");
  // They opened below the screen, where the user cannot reach them: back at the saved frame.
  EXPECT_EQ(frameOf(a), (Rect{10, 10, 500, 400}));
  EXPECT_EQ(frameOf(b), (Rect{10, 10, 500, 400}));
  // A set that came back whole uses up its record, so a later relaunch is not measured against it
  // again.
  EXPECT_FALSE(storedQuitRecords().contains("com.example.notes"));
  EXPECT_FALSE(wm().awaitsWindows("com.example.notes"));
  EXPECT_THAT(lines("restored its"),
              ElementsAre("com.example.notes restored its 2 windows (2 paired): 2 moved"));
  // Without a new snapshot a second settle does nothing.
  EXPECT_THAT(wm().restoreSettled("com.example.notes", printed({a, b})), IsEmpty());
}

TEST_F(RestoreSettleTest, ALoneWindowPairsWithALoneSavedOneOnlyWhileTheApplicationIsNotInFront) {
  struct Case {
    const char* name;
    double quitAgo;
    bool frontmost;
    const char* home;
  };
  // The title never equals the saved one, so a lone window pairs only by being alone. 30 s and 61
  // s lie on either side of the age limit; the third case keeps the 30 s and changes only which
  // application is in front.
  for (const Case c :
       {Case{"30 s ago, another app in front", 30, false, "Work"},
        Case{"61 s ago", 61, false, "Main"}, Case{"30 s ago, itself in front", 30, true, "Main"}}) {
    SCOPED_TRACE(c.name);
    world().services().clear();
    SetUp();
    quitWith("com.example.notes", {"Ideas"}, c.quitAgo);
    wm().noteLaunch("com.example.notes");
    WindowID wid = live("com.example.notes", "Untitled", {40, 40, 300, 200});
    // The process is brought to the front before the settle, which is when the manager looks.
    if (c.frontmost) world().desktop().activate(*WindowTracker::shared().pid(wid));
    auto moved = wm().restoreSettled("com.example.notes", printed({wid}));
    EXPECT_EQ(home(wid), c.home);
    EXPECT_EQ(moved.size(), std::string(c.home) == "Work" ? 1u : 0u);
    // Not its set: the record stays for a later relaunch.
    EXPECT_EQ(storedQuitRecords().contains("com.example.notes"), std::string(c.home) != "Work");
  }
}

TEST_F(RestoreSettleTest, NotItsSetAnAppRuleTakesTheWindowsUnlessPinnedOrPlacedByTheUser) {
  // The homes are listed in the order in which the windows were opened.
  struct Case {
    const char* name;
    bool rule, pinned, userPlaced;
    std::vector<std::string> homes;
    const char* line;
  };
  const Case cases[] = {
      {"a rule",
       true,
       false,
       false,
       {"Rules", "Rules", "Rules"},
       "com.example.notes opened 3 windows, quit with 2: not its set, 3 moved to its app's "
       "workspace"},
      {"a rule and one placed by the user",
       true,
       false,
       true,
       {"Work", "Rules", "Rules"},
       "com.example.notes opened 3 windows, quit with 2: not its set, 2 moved to its app's "
       "workspace"},
      {"pinned",
       true,
       true,
       false,
       {"Main", "Main", "Main"},
       "com.example.notes opened 3 windows, quit with 2: not its set, left where they opened"},
      {"no rule",
       false,
       false,
       false,
       {"Main", "Main", "Main"},
       "com.example.notes opened 3 windows, quit with 2: not its set, left where they opened"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world().services().clear();
    // The pin seeded in the third case would otherwise still be stored in the fourth.
    world().defaults().remove("pinnedBundleIDs");
    SetUp();
    // Seeded after SetUp, because the rule names rules_ and SetUp has just given that a new id.
    if (c.rule) seedAppRules({{"com.example.notes", rules_}});
    if (c.pinned)
      world().defaults().seed("pinnedBundleIDs", Array{Value(std::string("com.example.notes"))});
    quitWith("com.example.notes", {"Ideas", "Plans"});
    wm().noteLaunch("com.example.notes");
    std::vector<WindowID> ids;
    // Three windows against two that quit: the numbers differ and "Untitled" equals no saved
    // title, so this is not the set that quit.
    for (int i = 0; i < 3; ++i) ids.push_back(live("com.example.notes", "Untitled"));
    // The move comes before the settle. The window stays in Work although the rule names another
    // workspace, and the log line counts 2 moved instead of 3.
    if (c.userPlaced) wm().moveWindow(ids[0], work_, false, false);
    wm().restoreSettled("com.example.notes", printed(ids));
    EXPECT_EQ((std::vector<std::string>{home(ids[0]), home(ids[1]), home(ids[2])}), c.homes);
    EXPECT_THAT(lines("not its set"), ElementsAre(c.line));
    EXPECT_TRUE(storedQuitRecords().contains("com.example.notes"));
  }
}

TEST_F(RestoreSettleTest, AWindowTheUserPlacedIsNeverMovedBack) {
  quitWith("com.example.notes", {"Ideas", "Plans"});
  wm().noteLaunch("com.example.notes");
  WindowID a = live("com.example.notes", "Ideas");
  WindowID b = live("com.example.notes", "Plans");
  // The title of this window equals a saved one, so nothing but the user's move keeps it out of
  // the result below.
  wm().moveWindow(a, rules_, false, false);
  EXPECT_THAT(wm().restoreSettled("com.example.notes", printed({a, b})), ElementsAre(b));
  EXPECT_EQ(home(a), "Rules");
  EXPECT_EQ(home(b), "Work");
}

TEST_F(RestoreSettleTest, TheFirstWindowOfALaunchTakesTheSnapshotUntilTheLaunchEnds) {
  quitWith("com.example.notes", {"Ideas", "Plans"});
  wm().noteLaunch("com.example.notes");
  // A second quit record arrives (an earlier instance quit); the launch keeps its first snapshot.
  wm().awaitReopen({{work_, print("com.example.notes", "Other"), 300}}, "com.example.notes");
  wm().noteLaunch("com.example.notes");
  WindowID a = live("com.example.notes", "Ideas");
  WindowID b = live("com.example.notes", "Plans");
  // Two windows moved shows that the snapshot of Ideas and Plans was used: the newer record holds
  // one window, "Other", which has neither title.
  EXPECT_EQ(wm().restoreSettled("com.example.notes", printed({a, b})).size(), 2u);

  // After endLaunch the next launch takes a new snapshot: the one window of the newer record.
  wm().awaitReopen({{rules_, print("com.example.notes", "Solo"), 301}}, "com.example.notes");
  wm().noteLaunch("com.example.notes");
  // Drops the snapshot that noteLaunch has just taken but leaves the quit record in place, so the
  // noteLaunch further down can take it again.
  wm().endLaunch("com.example.notes");
  WindowID c = live("com.example.notes", "Solo");
  EXPECT_THAT(wm().restoreSettled("com.example.notes", printed({c})), IsEmpty())
      << "no snapshot after endLaunch";
  wm().noteLaunch("com.example.notes");
  EXPECT_THAT(wm().restoreSettled("com.example.notes", printed({c})), ElementsAre(c));
  EXPECT_EQ(home(c), "Rules");
}

}  // namespace
}  // namespace vemble
