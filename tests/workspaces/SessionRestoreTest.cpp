// The restore at launch: after the program's own quit and relaunch every window is back by its
// number; after a restart of the machine windows come back by their prints, late ones up to 180 s
// after the launch; a record the program cannot read is never half applied.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/Json.h"
#include "base/Value.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/World.h"
#include "tracking/WindowTracker.h"
#include "workspaces/SessionFixture.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

class SessionRestoreTest : public test::SessionTest {
 protected:
  // The session of this boot and login session (a relaunch), or of another one (after a restart).
  Session sessionOf(bool thisBoot, std::vector<Workspace> list, std::vector<SavedWindow> windows) {
    Session s;
    s.workspaces = std::move(list);
    s.mainID = s.workspaces.front().id;
    s.activeID = s.mainID;
    s.colorCounter = static_cast<int64_t>(s.workspaces.size()) - 1;
    s.bootTime = world().system().bootTime() - (thisBoot ? 0 : 86400);
    s.savedAt = Date::fromWall(world().clock().wall() - 30);
    s.windows = std::move(windows);
    s.focusOrder = std::vector<WindowID>{};
    s.loginSession = "A1B2C3D4-0000-4000-8000-00000000C0DE";
    return s;
  }
  static Workspace ws(const char* uuid, const std::string& name, std::vector<WindowID> windows,
                      std::vector<std::string> apps = {}) {
    return {*Uuid::parse(uuid),      name,         std::move(apps), std::move(windows),
            name == "Main" ? -1 : 0, std::nullopt, std::nullopt};
  }
};

const char* const kMainText = "11111111-2222-4333-8444-555555555555";
const char* const kWorkText = "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE";
const char* const kHomeText = "CCCCCCCC-BBBB-4CCC-8DDD-EEEEEEEEEEEE";

TEST_F(SessionRestoreTest, AfterAQuitAndRelaunchEveryWindowIsBackInItsWorkspaceByNumber) {
  Launched mail = app("com.example.mail", {win("Inbox"), win("Draft")});
  Launched notes = app("com.example.notes", {win("Ideas")});
  startProgram();
  const Uuid work = wm().createWorkspace("Work").id;
  const Uuid homeID = wm().createWorkspace("Home").id;
  wm().assignWindow(mail.windows[0], work);
  wm().assignWindow(mail.windows[1], homeID);
  // Whole, an application that is not running: a running one listing windows is tracked per
  // window again by the next layout.
  wm().assignApp("com.example.player", homeID);
  wm().setShortcut(homeID, "Evening");
  wm().switchToWorkspace(work, true, std::nullopt);
  advance(1);
  for (WindowID wid : {notes.windows[0], mail.windows[1], mail.windows[0]}) {
    world().desktop().clickWindow(wid);
    advance(0.5);
  }
  // The clicks on windows of other workspaces jumped there; the user goes back to Work.
  wm().switchToWorkspace(work, true, std::nullopt);
  advance(1);
  ASSERT_EQ(nameOf(wm().activeWorkspaceID()), "Work");
  const std::vector<WindowID> focus = WindowTracker::shared().windowMRU();
  ASSERT_EQ(focus.size(), 3u);
  world().journal().clear();
  world().log().clear();

  relaunchProgram();
  EXPECT_THAT(names(), ElementsAre("Main", "Work", "Home"));
  EXPECT_EQ(home(mail.windows[0]), "Work");
  EXPECT_EQ(home(mail.windows[1]), "Home");
  EXPECT_EQ(home(notes.windows[0]), "Main");
  EXPECT_EQ(nameOf(wm().activeWorkspaceID()), "Work");
  EXPECT_EQ(wm().workspaces()[2].bundleIDs, std::vector<std::string>{"com.example.player"});
  EXPECT_EQ(wm().workspaces()[2].shortcutName, "Evening");
  EXPECT_EQ(wm().colorCounter(), 2);
  EXPECT_TRUE(wm().lastActivated().contains(work));
  EXPECT_EQ(WindowTracker::shared().windowMRU(), focus);
  EXPECT_EQ(layouts().size(), 1u);
  EXPECT_THAT(lines("session restored"),
              ElementsAre("session restored: 3 workspaces, 3 windows (saved 0s ago), 0 windows "
                          "still awaited"));
  // Restored means loaded: the model is saved again, and changes from now on are too.
  EXPECT_TRUE(wm().sessionLoaded());
  EXPECT_EQ(saved().workspaces.size(), 3u);
}

TEST_F(SessionRestoreTest, TheRestoresLayoutPausesActivationJumpsLikeASwitch) {
  Launched mail = app("com.example.mail", {win("Inbox")});
  Launched notes = app("com.example.notes", {win("Ideas")});
  startProgram();
  const Uuid work = wm().createWorkspace("Work").id;
  wm().assignWindow(notes.windows[0], work);
  wm().switchToWorkspace(work, true, std::nullopt);
  advance(1);
  ASSERT_EQ(home(mail.windows[0]), "Main");

  relaunchProgram();
  ASSERT_EQ(nameOf(wm().activeWorkspaceID()), "Work");
  // The mail, whose only window is in Main, comes forward as the launch's layout settles.
  advance(0.05);
  world().desktop().activate(mail.pid);
  advance(0.25);
  EXPECT_EQ(nameOf(wm().activeWorkspaceID()), "Work");
}

TEST_F(SessionRestoreTest, AfterARelaunchEachDisplayShowsItsWorkspaceAgain) {
  const std::string left = "D1000000-0000-4000-8000-000000000001";
  const std::string right = "D2000000-0000-4000-8000-000000000002";
  world().defaults().seed("perDisplaySwitching", true);
  world().desktop().setDisplays({{1, {0, 0, 1440, 900}, left}, {2, {1440, 0, 1440, 900}, right}});
  Launched mail = app("com.example.mail", {win("Inbox", {1600, 100, 800, 600})});
  startProgram();
  const Uuid work = wm().createWorkspace("Work").id;
  const Uuid homeID = wm().createWorkspace("Home").id;
  wm().assignWindow(mail.windows[0], homeID);
  wm().switchToWorkspace(homeID, true, right);
  wm().switchToWorkspace(work, true, left);
  advance(1);
  ASSERT_EQ(nameOf(wm().currentWorkspace(right)), "Home");

  relaunchProgram();
  EXPECT_EQ(nameOf(wm().currentWorkspace(left)), "Work");
  EXPECT_EQ(nameOf(wm().currentWorkspace(right)), "Home");
  EXPECT_EQ(nameOf(wm().activeWorkspaceID()), "Work");
  EXPECT_EQ(home(mail.windows[0]), "Home");
}

TEST_F(SessionRestoreTest, ARelaunchKeepsOnlyWindowsThatStillExistAndLeavesNewOnesToTheLayout) {
  Launched mail = app("com.example.mail", {win("Inbox"), win("Draft")});
  startProgram();
  const Uuid work = wm().createWorkspace("Work").id;
  for (WindowID wid : mail.windows) wm().assignWindow(wid, work);
  quitProgram();
  // While the program is not running one window closes and another opens.
  world().desktop().closeWindow(mail.windows[1]);
  WindowID added = open(mail.pid, "Outbox");
  advance(1);
  world().journal().clear();

  startProgram();
  ASSERT_TRUE(named("Work"));
  EXPECT_THAT(named("Work")->windowIDs, ElementsAre(mail.windows[0]));
  // No saved workspace lists the new window: the launch's layout claims it into Main, before the
  // restore counts the windows it holds.
  EXPECT_THAT(wm().workspaces()[0].windowIDs, ElementsAre(added));
  EXPECT_EQ(home(added), "Main");
  EXPECT_EQ(layouts().size(), 1u);
  EXPECT_THAT(lines("session restored"),
              ElementsAre("session restored: 2 workspaces, 2 windows (saved 1s ago), 0 windows "
                          "still awaited"));
}

// A window number saved for a terminal's window, given meanwhile to a window of another
// application (false) or of a new process of the terminal (true).
class ReusedNumberTest : public SessionRestoreTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ReusedNumberTest, ASavedNumberGivenToAnotherOwnersWindowMeanwhileIsANewWindowHere) {
  const bool sameApp = GetParam();
  Launched term = app("com.example.term", {win("zsh", {200, 150, 600, 400})});
  Launched clock = app("com.example.clock", {win("clock", {900, 100, 200, 200})});
  startProgram();
  const Uuid work = wm().createWorkspace("Work").id;
  const Uuid homeID = wm().createWorkspace("Home").id;
  wm().assignWindow(term.windows[0], work);
  wm().assignWindow(clock.windows[0], homeID);
  wm().switchToWorkspace(homeID, true, std::nullopt);
  advance(1);
  const WindowID number = term.windows[0];
  ASSERT_TRUE(WindowVisibility::shared().isParked(number));
  quitProgram();

  // While the program is not running the terminal quits, and a new window gets its number.
  quitApp(term.pid);
  plat::sim::WindowSpec spec = win("fresh", {300, 250, 500, 300});
  spec.number = number;
  const Pid owner = sameApp ? app("com.example.term", {}).pid : clock.pid;
  ASSERT_EQ(world().desktop().openWindow(owner, spec), number);
  advance(1);
  world().log().clear();

  startProgram();
  advance(1);
  // Not the saved window: it stays where it opened, in the workspace on screen.
  EXPECT_EQ(home(number), "Home");
  EXPECT_FALSE(WindowVisibility::shared().isParked(number));
  EXPECT_EQ(world().desktop().window(number)->frame, (Rect{300, 250, 500, 300}));
  EXPECT_THAT(named("Work")->windowIDs, IsEmpty());
  EXPECT_THAT(lines("window " + std::to_string(number) +
                    " carries a saved number but has another owner: a new window"),
              testing::SizeIs(1));

  // Its own owner is saved with the number from now on.
  advance(1);
  const std::vector<SavedWindow> windows = saved().windows.value_or(std::vector<SavedWindow>{});
  auto it = std::find_if(windows.begin(), windows.end(),
                         [&](const SavedWindow& w) { return w.id == number; });
  ASSERT_NE(it, windows.end());
  ASSERT_TRUE(it->process);
  EXPECT_EQ(it->process->pid, owner);
}

INSTANTIATE_TEST_SUITE_P(Owners, ReusedNumberTest, ::testing::Values(false, true),
                         [](const auto& param) {
                           return std::string(param.param ? "SameAppNewProcess" : "AnotherApp");
                         });

TEST_F(SessionRestoreTest, ARelaunchDuringARestartWaitAwaitsTheRestUntilTheOldDeadline) {
  struct Case {
    const char* name;
    double untilFromNow;  // absent wait when NaN
    size_t awaited;
  };
  for (const Case c : {Case{"wait lasts 60 s more", 60, 1}, Case{"wait over", -5, 0}}) {
    SCOPED_TRACE(c.name);
    Session s = sessionOf(true, {ws(kMainText, "Main", {}), ws(kWorkText, "Work", {})}, {});
    const WindowPrint print{"com.example.editor", "main.cpp", {0, 0, 900, 700}};
    s.pending = {PendingWindow{*Uuid::parse(kWorkText), print, 4242},
                 PendingWindow{*Uuid::parse("DDDDDDDD-0000-4000-8000-000000000000"), print, 4243}};
    s.pendingUntil = Date::fromWall(world().clock().wall() + c.untilFromNow);
    seedSession(s);
    world().services().clear();
    world().log().clear();
    startProgram();
    ASSERT_EQ(wm().pendingWindows().size(), c.awaited);
    if (c.awaited == 0) {
      EXPECT_FALSE(wm().pendingUntil());
      continue;
    }
    // Only the window of a workspace that still exists is awaited, until the old deadline.
    EXPECT_EQ(wm().pendingWindows()[0].id, 4242u);
    EXPECT_EQ(wm().pendingUntil(), s.pendingUntil);
    EXPECT_THAT(lines("session restored"),
                ElementsAre(testing::EndsWith("1 windows still awaited")));
    EXPECT_TRUE(saved().pending);
    advance(60);
    EXPECT_THAT(lines("restart wait over"),
                ElementsAre("restart wait over: 1 saved windows not found"));
    EXPECT_TRUE(wm().pendingWindows().empty());
    EXPECT_FALSE(saved().pending);
  }
}

TEST_F(SessionRestoreTest, AfterARestartWindowsComeBackByTheirPrintsAndLateOnesUpTo180Seconds) {
  app("com.example.mail", {win("Inbox", {0, 0, 900, 700}), win("Draft", {300, 200, 600, 400})});
  app("com.example.editor", {win("main.cpp", {50, 50, 1000, 800})});
  app("com.example.browser", {win("News", {10, 10, 1200, 800}), win("Docs", {20, 20, 1100, 700})});
  app("com.example.term", {win("zsh", {400, 100, 500, 600})});
  app("com.example.chat", {});
  startProgram();
  const Uuid work = wm().createWorkspace("Work").id;
  const Uuid homeID = wm().createWorkspace("Home").id;
  auto put = [&](const std::string& bundle, const Uuid& to) {
    for (const plat::AppInfo& a : plat::apps().byBundleID(bundle))
      for (WindowID wid : world().desktop().windowsOf(a.pid)) wm().assignWindow(wid, to);
  };
  put("com.example.mail", work);
  put("com.example.editor", work);
  put("com.example.browser", work);
  put("com.example.term", homeID);
  wm().assignApp("com.example.chat", homeID);
  wm().assignApp("com.example.music", homeID);  // never comes back
  wm().switchToWorkspace(homeID, true, std::nullopt);
  advance(1);

  restartMachine();
  // The system reopens mail at once, moved by a few points and with a third window.
  Launched mail =
      app("com.example.mail", {win("Draft", {303, 205, 600, 400}), win("Inbox", {0, 0, 900, 700}),
                               win("Compose", {600, 300, 500, 500})});
  world().log().clear();
  world().journal().clear();
  startProgram();
  const double t0 = now();
  EXPECT_THAT(names(), ElementsAre("Main", "Work", "Home"));
  EXPECT_EQ(nameOf(wm().activeWorkspaceID()), "Home");
  EXPECT_TRUE(wm().lastActivated().empty());
  EXPECT_EQ(home(mail.windows[0]), "Work");
  EXPECT_EQ(home(mail.windows[1]), "Work");
  EXPECT_EQ(home(mail.windows[2]), "Main");  // one more than it had
  EXPECT_THAT(
      lines("session restored after a restart"),
      ElementsAre("session restored after a restart: 3 workspaces; matched 2 by title, 0 by "
                  "frame, 0 as the only one; 1 live windows to Main, 4 saved windows "
                  "awaited"));
  EXPECT_EQ(layouts().size(), 1u);

  // The editor comes back 30 s later; its window matches by title.
  advance(30);
  Launched editor = app("com.example.editor", {win("main.cpp", {60, 60, 1000, 800})});
  EXPECT_EQ(home(editor.windows[0]), "Work");
  // The browser reopens 100 s after the launch and opens its windows 20 s later, with a generic
  // title first and sizes of their own: nothing matches them until a real title arrives.
  advance(t0 + 100 - now());
  const Pid browser = app("com.example.browser", {}).pid;
  advance(20);
  const WindowID news = open(browser, win("Loading…", {700, 10, 300, 300}));
  advance(1);
  const WindowID docs = open(browser, win("Loading…", {700, 40, 320, 330}));
  advance(1);
  // New windows join the active workspace.
  EXPECT_EQ(home(news), "Home");
  EXPECT_EQ(home(docs), "Home");
  world().desktop().retitle(news, "News");
  advance(0.1);
  // The title places one; the other is then the browser's only window on either side.
  EXPECT_EQ(home(news), "Work");
  EXPECT_EQ(home(docs), "Work");

  // Chat comes back without windows; the terminal reopens at 175 s, and its window is placed as
  // it appears.
  app("com.example.chat", {});
  advance(t0 + 175 - now());
  Launched term = app("com.example.term", {win("zsh", {400, 100, 500, 600})});
  EXPECT_EQ(home(term.windows[0]), "Home");

  advance(t0 + 181 - now());
  EXPECT_THAT(lines("restart wait over"),
              ElementsAre("restart wait over: 0 saved windows not found"));
  // Whole applications that never came back are unassigned; the others stay.
  EXPECT_THAT(named("Home")->bundleIDs, ElementsAre("com.example.chat"));
  auto matched = [](WindowID wid, const std::string& rule, const std::string& to) {
    return testing::StartsWith("late window " + std::to_string(wid) + " matched by " + rule +
                               " to " + to + " (");
  };
  EXPECT_THAT(
      lines("late window"),
      ElementsAre(matched(editor.windows[0], "title", "Work"), matched(news, "title", "Work"),
                  matched(docs, "only one", "Work"), matched(term.windows[0], "title", "Home")));
  // A window opened after the wait is a new window like any other.
  const WindowID later = open(mail.pid, win("Inbox", {0, 0, 900, 700}));
  advance(1);
  EXPECT_EQ(home(later), "Home");
}

// A record that does not read whole is kept aside before the next save replaces it; its workspaces
// come back without their windows when they read, and nothing else of it is applied.
TEST_F(SessionRestoreTest, AnUnreadableRecordIsKeptAsideAndOnlyItsWorkspacesAreRestored) {
  struct Case {
    const char* name;
    Value stored;
    const char* why;
    std::vector<std::string> restored;
  };
  const std::string good =
      *json::encode(sessionOf(true, {ws(kMainText, "Main", {}), ws(kWorkText, "Work", {41})}, {}));
  auto bytes = [](const std::string& text) { return Value(Bytes(text.begin(), text.end())); };
  std::string noBoot = good;
  noBoot.replace(noBoot.find("\"bootTime\""), 10, "\"bootTimes\"");
  std::string badPending = good;
  badPending.insert(badPending.size() - 1,
                    std::string(R"(,"pending":[{"workspace":")") + kWorkText +
                        R"(","print":{"bundleID":"a","title":"","frame":[[0,0],[1,1]]},"id":-1}])");
  std::string badWindowNumber = good;
  badWindowNumber.replace(badWindowNumber.find("[41]"), 4, "[-41]");
  std::string noMain = good;
  noMain.replace(noMain.find("\"mainID\""), 8, "\"mainIDs\"");
  const Case cases[] = {
      {"garbage", bytes("{\"work"), "not a JSON text", {"Main"}},
      {"another type", Value(std::string("sessionV1")), "not data", {"Main"}},
      {"a required key missing", bytes(noBoot), "bootTime", {"Main", "Work"}},
      {"a negative window number", bytes(badPending), "pending[0].id", {"Main", "Work"}},
      {"a workspace's window number", bytes(badWindowNumber), "windowIDs", {"Main", "Work"}},
      {"no Main", bytes(noMain), "mainID", {"Main"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world().services().clear();
    world().log().clear();
    world().defaults().seed("sessionV1", c.stored);
    const std::string newestBefore =
        world().defaults().kept().empty() ? "" : world().defaults().kept().back().first;
    launchWith(appSpec("com.example.mail"), {win("Inbox")});
    startProgram();
    EXPECT_THAT(names(), testing::ElementsAreArray(c.restored));
    EXPECT_TRUE(wm().sessionLoaded());
    if (auto work = named("Work")) {
      EXPECT_THAT(work->windowIDs, testing::IsEmpty());
    }
    auto logged = world().log().find("Workspaces", "stored session unreadable");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].level, plat::Level::Error);
    EXPECT_THAT(logged[0].text, testing::HasSubstr(c.why));
    EXPECT_THAT(
        logged[0].text,
        testing::HasSubstr(c.restored.size() > 1 ? "2 workspaces restored without their windows"
                                                 : "not restored"));
    // Its bytes are kept, under a dated name the next save does not touch.
    ASSERT_FALSE(world().defaults().kept().empty());
    const auto [name, kept] = world().defaults().kept().back();
    EXPECT_NE(name, newestBefore);
    EXPECT_THAT(name, testing::StartsWith("sessionV1.unreadable-"));
    EXPECT_EQ(kept, c.stored);
    EXPECT_EQ(world().log().count("Workspaces", "unreadable stored session kept in " + name), 1u);
    EXPECT_EQ(stored("sessionV1"), c.stored);
    advance(0.6);
    EXPECT_THAT(storedSession().workspaces, testing::SizeIs(c.restored.size()));
    EXPECT_EQ(world().defaults().kept().back().second, c.stored);
  }
  // Only the newest few copies stay.
  EXPECT_EQ(world().defaults().kept().size(), plat::sim::SimDefaults::kKeptUnreadable);
}

TEST_F(SessionRestoreTest, ASessionOfMainAloneRestoresNothingOnEitherPath) {
  for (bool thisBoot : {true, false}) {
    SCOPED_TRACE(thisBoot ? "relaunch" : "restart");
    world().services().clear();
    world().log().clear();
    Session s = sessionOf(thisBoot, {ws(kMainText, "Main", {7})}, {{7, {"com.x", "t", {}}}});
    seedSession(s);
    startProgram();
    EXPECT_NE(*wm().mainWorkspaceID(), s.mainID);
    EXPECT_THAT(lines("session restored"), IsEmpty());
    EXPECT_NE(saved().mainID, s.mainID);
  }
}

TEST_F(SessionRestoreTest, AfterARestartARecordOfAnOlderBuildWithoutPrintsIsNotRestored) {
  Launched mail = app("com.example.mail", {win("Inbox")});
  Session s = sessionOf(false, {ws(kMainText, "Main", {}), ws(kWorkText, "Work", {3})}, {});
  s.windows.reset();
  seedSession(s);
  startProgram();
  EXPECT_THAT(names(), ElementsAre("Main"));
  EXPECT_EQ(home(mail.windows[0]), "Main");
  EXPECT_THAT(lines("fingerprints"),
              ElementsAre("session from before a restart has no window fingerprints (older "
                          "build): not restored"));
  EXPECT_FALSE(wm().pendingUntil());
}

TEST_F(SessionRestoreTest, ALoginSessionOtherThanTheSavesCountsAsARestart) {
  Launched mail = app("com.example.mail", {win("Inbox", {0, 0, 900, 700})});
  const Session base = sessionOf(true, {ws(kMainText, "Main", {}), ws(kWorkText, "Work", {1})},
                                 {{1, {"com.example.mail", "Inbox", {0, 0, 900, 700}}}});
  struct Case {
    const char* name;
    std::optional<std::string> saved;
    bool missingNow;
    bool restart;
  };
  for (const Case& c : {Case{"same login", base.loginSession, false, false},
                        Case{"another login", "F00D0000-0000-4000-8000-000000000000", false, true},
                        Case{"none known now", base.loginSession, true, true},
                        Case{"none saved", std::nullopt, false, false}}) {
    SCOPED_TRACE(c.name);
    world().services().clear();
    world().log().clear();
    world().desktop().setSessionDictionaryMissing(c.missingNow);
    Session s = base;
    s.loginSession = c.saved;
    seedSession(s);
    startProgram();
    EXPECT_EQ(lines("session restored after a restart").size(), c.restart ? 1u : 0u);
    // By number the window is not there (it is number 1 only in the record): the launch's layout
    // claims it into Main. By print it is.
    EXPECT_EQ(home(mail.windows[0]), c.restart ? "Work" : "Main");
  }
}

// A record written by someone else may list a window in two workspaces: it belongs to the first
// in the list's order, follows that order when the list is reordered, and one move or removal
// takes it out of both.
TEST_F(SessionRestoreTest, AWindowTwoSavedWorkspacesListBelongsToTheFirstUntilItMoves) {
  Launched mail = app("com.example.mail", {win("Inbox", {0, 0, 900, 700})});
  const WindowID wid = mail.windows[0];
  seedSession(sessionOf(
      true, {ws(kMainText, "Main", {}), ws(kWorkText, "Work", {wid}), ws(kHomeText, "Home", {wid})},
      {{wid, {"com.example.mail", "Inbox", {0, 0, 900, 700}}}}));
  startProgram();
  ASSERT_THAT(names(), ElementsAre("Main", "Work", "Home"));
  ASSERT_THAT(named("Home")->windowIDs, ElementsAre(wid));
  EXPECT_EQ(home(wid), "Work");
  EXPECT_TRUE(wm().isWindowTracked(wid));
  wm().moveWorkspace(2, 1);
  EXPECT_EQ(home(wid), "Home");
  wm().assignWindow(wid, *Uuid::parse(kMainText));
  EXPECT_EQ(home(wid), "Main");
  EXPECT_THAT(named("Work")->windowIDs, IsEmpty());
  EXPECT_THAT(named("Home")->windowIDs, IsEmpty());
  wm().removeWindow(wid);
  EXPECT_FALSE(wm().owner(wid));
  EXPECT_FALSE(wm().isWindowTracked(wid));
}

TEST_F(SessionRestoreTest, AfterARestartQuitRecordsWithinTenMinutesOfTheSaveJoinTheMatch) {
  app("com.example.mail", {win("Inbox", {0, 0, 900, 700})});
  Session s = sessionOf(
      false, {ws(kMainText, "Main", {}), ws(kWorkText, "Work", {1}), ws(kHomeText, "Home", {})},
      {{1, {"com.example.mail", "Inbox", {0, 0, 900, 700}}}});
  const Uuid home = *Uuid::parse(kHomeText);
  auto record = [&](double beforeSave, const std::string& bundle, const std::string& title) {
    return QuitRecord{Date{s.savedAt.since2001 - beforeSave},
                      {PendingWindow{home, {bundle, title, {5, 5, 400, 300}}, 90}}};
  };
  seedSession(s);
  seedQuitRecords({{"com.example.notes", record(599, "com.example.notes", "Ideas")},
                   {"com.example.paint", record(600, "com.example.paint", "Sketch")},
                   {"com.example.term", record(-599, "com.example.term", "zsh")},
                   {"com.example.mail", record(10, "com.example.mail", "Old draft")}});
  startProgram();
  // Chosen records leave the stored records; the one of an application whose windows the
  // session lists, and the one too far from the save, stay.
  QuitRecords left = storedQuitRecords();
  EXPECT_TRUE(left.contains("com.example.paint"));
  EXPECT_TRUE(left.contains("com.example.mail"));
  EXPECT_FALSE(left.contains("com.example.notes"));
  EXPECT_FALSE(left.contains("com.example.term"));
  std::vector<std::string> awaited;
  for (const PendingWindow& p : wm().pendingWindows()) awaited.push_back(p.print.title);
  EXPECT_THAT(awaited, ElementsAre("Ideas", "zsh"));
  EXPECT_EQ(saved().pending->size(), 2u);
}

TEST_F(SessionRestoreTest, WholeApplicationsOfTheLaunchStayAssignedAfterARestartNotAfterARelaunch) {
  for (bool thisBoot : {true, false}) {
    SCOPED_TRACE(thisBoot ? "relaunch" : "restart");
    world().services().clear();
    Session s = sessionOf(
        thisBoot, {ws(kMainText, "Main", {}), ws(kWorkText, "Work", {}, {"com.saved"})}, {});
    // The active workspace of the record is gone: Main is active instead.
    s.activeID = *Uuid::parse("0000AAAA-0000-4000-8000-000000000000");
    seedSession(s);
    // Assigned whole before the restore ran.
    wm().assignApp("com.blind", *wm().mainWorkspaceID());
    wm().restoreSession({});
    ASSERT_EQ(wm().workspaces().size(), 2u);
    EXPECT_EQ(wm().workspaces()[1].bundleIDs, std::vector<std::string>{"com.saved"});
    EXPECT_EQ(wm().workspaces()[0].bundleIDs,
              thisBoot ? std::vector<std::string>{} : std::vector<std::string>{"com.blind"});
    EXPECT_EQ(wm().activeWorkspaceID(), s.mainID);
  }
}

}  // namespace
}  // namespace vemble
