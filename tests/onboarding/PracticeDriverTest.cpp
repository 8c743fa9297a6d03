// The practice driver: starting the three practice applications, believing only their own
// notices, restoring and quitting them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "onboarding/Practice.h"
#include "platform/Defaults.h"
#include "platform/Processes.h"
#include "support/SimTest.h"

namespace vemble {
namespace {

using ::testing::ElementsAre;
using Window = Practice::Window;

// Runs the practice driver against simulated helper processes, with the fixture playing the
// practice programs. Starting a helper opens an application with one window, terminating it quits
// that application, and sendReady speaks for it. Tests launch a practice, read its pid, send
// notices and move the clock, then check windows, callbacks, posts and log lines. That order
// matters, because a notice counts only when it comes from the process now running for that
// practice. The Practice objects are reached through static functions and not owned by the
// fixture, so tests that set onReady or onClosed to lambdas over their locals reset them at the
// end.
class PracticeDriverTest : public test::SimTest {
 protected:
  void SetUp() override {
    test::SimTest::SetUp();
    // The driver starts nothing when the program's file is absent, so each practice gets an empty
    // file at the path it is launched from.
    for (const Practice* p : Practice::all())
      ASSERT_TRUE(plat::files().append("/usr/lib/vemble/" + p->executable, "", true).ok());
    // A started practice program opens its one window once it is up.
    helpers().onStart = [this](const std::string& path, const std::vector<std::string>&) {
      // Stays empty when the path belongs to none of the practice programs.
      std::optional<Pid> pid;
      for (const Practice* p : Practice::all()) {
        if (path != "/usr/lib/vemble/" + p->executable) continue;
        // Identifier and title come from the same Practice, which lets the driver find the new
        // process through app().
        Launched l = launchWith(appSpec(p->bundleID), {windowSpec(p->windowTitle())});
        pid = l.pid;
        // Kept by pid and not erased when the process ends, so a test can still name the window of
        // an instance that was replaced.
        window_[l.pid] = l.windows.front();
      }
      return pid;
    };
    // The desktop application and the helper process are separate records, and both have to end. A
    // test can swap this handler for one that does nothing to get a program that refuses to quit.
    helpers().onTerminate = [this](Pid pid) {
      desk().quit(pid);
      helpers().end(pid);
    };
  }
  plat::sim::SimHelpers& helpers() { return world().helpers(); }
  plat::sim::Desktop& desk() { return world().desktop(); }
  Pid self() { return plat::apps().self().pid(); }

  // What the started program says once its window is on screen.
  void sendReady(Pid pid, const std::string& key) {
    helpers().send(Practice::Channel::ready, pid,
                   Dict{{"pid", int64_t{pid}}, {key, int64_t{window_[pid]}}});
  }
  // Falls back to the pid of a default AppInfo when the program is not running, so a caller that
  // depends on the pid should check it.
  Pid started(const Practice& p) { return p.app().value_or(plat::AppInfo{}).pid; }
  size_t logged(std::string_view part) { return world().log().count("Onboarding", part); }

  std::map<Pid, WindowID> window_;
};

TEST_F(PracticeDriverTest, LaunchArgumentsFollowTheOverlayAppearance) {
  struct Case {
    std::optional<std::string> appearance;
    std::vector<std::string> extra;
  };
  // Only the exact words light and dark are passed on. Light with a capital and auto add no
  // argument, just like a missing setting.
  const Case cases[] = {{std::nullopt, {}},
                        {"light", {"-appearance", "light"}},
                        {"dark", {"-appearance", "dark"}},
                        {"Light", {}},
                        {"auto", {}}};
  for (const Case& c : cases) {
    if (c.appearance)
      plat::defaults().set("overlayAppearance", *c.appearance);
    else
      plat::defaults().remove("overlayAppearance");
    Practice::notes().launch({});
    // From the second case on, the program is already running and launch has to end it first, so
    // the new start needs time to happen.
    advance(3);
    std::vector<std::string> want = {"-vemblePID", std::to_string(self())};
    want.insert(want.end(), c.extra.begin(), c.extra.end());
    ASSERT_FALSE(helpers().starts().empty());
    EXPECT_EQ(helpers().starts().back().path, "/usr/lib/vemble/vemble-practice-notes");
    EXPECT_EQ(helpers().starts().back().args, want) << c.appearance.value_or("none");
  }
}

TEST_F(PracticeDriverTest, ReadyFromItsOwnChildFillsTheWindowAndRunsTheCallbacksInOrder) {
  std::vector<std::string> ran;
  Practice& notes = Practice::notes();
  notes.onReady = [&] { ran.push_back("onReady"); };
  notes.launch([&] { ran.push_back("first"); });
  const Pid pid = started(notes);
  ASSERT_GT(pid, 0);
  // The callback is held here until a ready notice arrives; starting the process alone does not
  // run it.
  EXPECT_TRUE(notes.readyHandlers.size() == 1);
  sendReady(pid, "n");
  // The two steps bracket the delay after the notice: nothing has run at 0.29 s, and both
  // callbacks have run by 0.31 s, the one given to launch before onReady.
  advance(0.29);
  EXPECT_TRUE(ran.empty());
  advance(0.02);
  EXPECT_THAT(ran, ElementsAre("first", "onReady"));
  EXPECT_EQ(notes.windowIDs.at(Window::n), window_[pid]);
  EXPECT_EQ(logged("Vemble Notes ready: n " + std::to_string(window_[pid])), 1u);
  EXPECT_EQ(logged("Vemble Notes opened (pid " + std::to_string(pid) + ")"), 1u);

  // A second ready (after a restore) runs onReady again, but no callback.
  sendReady(pid, "n");
  advance(0.5);
  EXPECT_THAT(ran, ElementsAre("first", "onReady", "onReady"));
  notes.onReady = nullptr;
}

TEST_F(PracticeDriverTest, OnlyTheBusSenderCounts) {
  Practice& notes = Practice::notes();
  bool ready = false;
  notes.launch([&] { ready = true; });
  const Pid pid = started(notes);
  // A real application with a real window, so that its notices fail because of who sent them and
  // not because the window is unknown.
  Launched other = launchWith(appSpec("com.example.Forger"), {windowSpec("Bait")});

  struct Case {
    const char* name;
    Pid sender;
    Dict info;
  };
  const Case cases[] = {
      // Another process names the practice program's pid in the field.
      {"forged field", other.pid, Dict{{"pid", int64_t{pid}}, {"n", int64_t{other.windows[0]}}}},
      // The right sender, but the field is missing, text or out of range.
      {"no pid", pid, Dict{{"n", int64_t{window_[pid]}}}},
      {"pid as text", pid, Dict{{"pid", std::to_string(pid)}, {"n", int64_t{window_[pid]}}}},
      {"pid too large", pid, Dict{{"pid", int64_t{1} << 40}, {"n", int64_t{window_[pid]}}}},
  };
  for (const Case& c : cases) {
    helpers().send(Practice::Channel::ready, c.sender, c.info);
    advance(0.5);
    EXPECT_FALSE(ready) << c.name;
    EXPECT_TRUE(notes.windowIDs.empty()) << c.name;
    // The callback must still be waiting after each refused notice, otherwise the later cases
    // would prove nothing.
    EXPECT_EQ(notes.readyHandlers.size(), 1u) << c.name;
  }
  // Only the first case is sent by the other process, hence a single line with its pid.
  EXPECT_EQ(logged("practice: ignored a ready notice from pid " + std::to_string(other.pid)), 1u);

  // A window that is not the practice program's own is not taken, even from the right sender.
  helpers().send(Practice::Channel::ready, pid,
                 Dict{{"pid", int64_t{pid}}, {"n", int64_t{other.windows[0]}}});
  advance(0.5);
  // Sender and field agree, so the notice itself is accepted and the callback runs. Only the
  // window is refused, which leaves windowIDs empty.
  EXPECT_TRUE(ready);
  EXPECT_TRUE(notes.windowIDs.empty());
  EXPECT_EQ(logged("Vemble Notes reported window " + std::to_string(other.windows[0]) +
                   ", which is not its own"),
            1u);
}

TEST_F(PracticeDriverTest, KeysOfOtherBuildsAndOutOfRangeNumbersAreIgnored) {
  Practice& code = Practice::code();
  code.launch({});
  const Pid pid = started(code);
  // The code program's window is a. Here n belongs to another practice, new is no window name at
  // all, and a carries a negative number.
  helpers().send(Practice::Channel::ready, pid,
                 Dict{{"pid", int64_t{pid}},
                      {"n", int64_t{window_[pid]}},
                      {"new", int64_t{window_[pid]}},
                      {"a", int64_t{-3}}});
  advance(0.5);
  EXPECT_TRUE(code.windowIDs.empty());
  // Of the three keys only a is reported. Its -3 is out of range and reads as 0, which is logged
  // but not stored as a window.
  EXPECT_EQ(logged("Vemble Code ready: a 0"), 1u);
  // The bad notice does not block a later good one, which fills in the window.
  sendReady(pid, "a");
  advance(0.5);
  EXPECT_EQ(code.windowIDs.at(Window::a), window_[pid]);
}

TEST_F(PracticeDriverTest, ASecondLaunchRestartsTheRunningProgram) {
  Practice& browser = Practice::shared();
  browser.launch({});
  const Pid first = started(browser);
  sendReady(first, "b");
  advance(0.5);
  ASSERT_FALSE(browser.windowIDs.empty());

  int readies = 0;
  browser.launch([&] { ++readies; });
  // The old process is told to end inside launch, before the clock moves. The new one starts
  // within the next 0.1 s.
  EXPECT_THAT(helpers().terminated(), ElementsAre(first));
  advance(0.1);
  const Pid second = started(browser);
  EXPECT_NE(second, first);
  EXPECT_EQ(helpers().starts().size(), 2u);
  // The first instance's window must be forgotten on a restart, or the driver would go on using a
  // window that has closed.
  EXPECT_TRUE(browser.windowIDs.empty());
  // The old process's word no longer counts.
  helpers().send(Practice::Channel::ready, first,
                 Dict{{"pid", int64_t{first}}, {"b", int64_t{window_[first]}}});
  advance(0.5);
  EXPECT_EQ(readies, 0);
  sendReady(second, "b");
  advance(0.5);
  // The callback of the second launch outlived the old process's notice and runs once, for the new
  // process.
  EXPECT_EQ(readies, 1);
  EXPECT_EQ(browser.windowIDs.at(Window::b), window_[second]);
}

TEST_F(PracticeDriverTest, AnOldInstanceThatWillNotEndIsReplacedAfterTwentyTwoChecks) {
  Practice& code = Practice::code();
  code.launch({});
  const Pid first = started(code);
  helpers().onTerminate = [](Pid) {};  // it ignores the request
  const double t0 = now();
  code.launch({});
  // The first start came from the first launch, so a count of 2 marks the moment the replacement
  // starts.
  world().runUntil([&] { return helpers().starts().size() == 2; }, 10);
  // Twenty-two checks at 0.1 s each make 2.2 s. The tolerance absorbs rounding from adding up the
  // steps.
  EXPECT_NEAR(since(t0), 2.2, 1e-6);
  (void)first;
}

TEST_F(PracticeDriverTest, ClosedAndRestore) {
  Practice& notes = Practice::notes();
  std::vector<Window> closed;
  notes.onClosed = [&](Window w) { closed.push_back(w); };
  notes.launch({});
  const Pid pid = started(notes);
  sendReady(pid, "n");
  advance(0.5);

  // Not the program's own window, or not from it: nothing.
  helpers().send(Practice::Channel::closed, pid, Dict{{"pid", int64_t{pid}}, {"w", "new"}});
  // The name a is valid, but it is the code program's window and not one of this sender's.
  helpers().send(Practice::Channel::closed, pid, Dict{{"pid", int64_t{pid}}, {"w", "a"}});
  // The field names the right process, but the sender is the test's own process.
  helpers().send(Practice::Channel::closed, self(), Dict{{"pid", int64_t{pid}}, {"w", "n"}});
  advance(0.1);
  EXPECT_TRUE(closed.empty());
  EXPECT_FALSE(notes.windowIDs.empty());

  helpers().send(Practice::Channel::closed, pid, Dict{{"pid", int64_t{pid}}, {"w", "n"}});
  advance(0.1);
  EXPECT_THAT(closed, ElementsAre(Window::n));
  EXPECT_TRUE(notes.windowIDs.empty());
  EXPECT_EQ(logged("Vemble Notes: the user closed n"), 1u);

  notes.restore(Window::a);  // not its window
  EXPECT_TRUE(helpers().posts().empty());
  // The window was closed and its entry removed above, so restore relies on the program running
  // and on the window being one of its own, not on a known window number.
  notes.restore(Window::n);
  ASSERT_EQ(helpers().posts().size(), 1u);
  EXPECT_EQ(helpers().posts()[0].name, Practice::Channel::restore);
  EXPECT_EQ(helpers().posts()[0].info, (Dict{{"w", "n"}}));
  notes.onClosed = nullptr;
}

TEST_F(PracticeDriverTest, RestoreOfABuildThatDoesNotRunPostsNothing) {
  // The code program does own a, so the only reason for posting nothing is that it is not running.
  Practice::code().restore(Window::a);
  EXPECT_TRUE(helpers().posts().empty());
}

TEST_F(PracticeDriverTest, QuitTellsRunningBuildsAndEndsThem) {
  Practice::code().launch({});
  Practice::notes().launch({});
  // The pids are read before the quit because app() finds nothing afterwards.
  const Pid code = started(Practice::code()), notes = started(Practice::notes());
  Practice::quitAll();
  advance(1);
  ASSERT_GE(helpers().posts().size(), 1u);
  EXPECT_EQ(helpers().posts()[0].name, Practice::Channel::quit);
  // The order is fixed, code before notes, although the browser practice was never started and so
  // is not listed.
  EXPECT_THAT(helpers().terminated(), ElementsAre(code, notes));
  // No ready notice was sent, so the handler queued by launch was dropped by the quit and not run.
  EXPECT_TRUE(Practice::code().readyHandlers.empty());
  EXPECT_FALSE(Practice::code().app());
}

TEST_F(PracticeDriverTest, AMissingProgramIsLoggedAndItsCallbackWaits) {
  ASSERT_TRUE(plat::files().remove("/usr/lib/vemble/vemble-practice-code").ok());
  Practice::code().launch({});
  EXPECT_TRUE(helpers().starts().empty());
  EXPECT_EQ(logged("Vemble Code didn't open"), 1u);
  // Even the empty callback passed here takes a place in the queue, and a failed start does not
  // remove it.
  EXPECT_EQ(Practice::code().readyHandlers.size(), 1u);
}

TEST_F(PracticeDriverTest, IdentifiersAndTitles) {
  EXPECT_FALSE(Practice::isPractice(std::nullopt));
  EXPECT_TRUE(Practice::isPractice("com.vemble.app.practice"));
  EXPECT_TRUE(Practice::isPractice("com.vemble.app.practice.notes"));
  // The program's own identifier is the beginning of the practice ones and must not match.
  EXPECT_FALSE(Practice::isPractice("com.vemble.app"));
  EXPECT_EQ(Practice::code().windowTitle(), "saas-dashboard");
  EXPECT_EQ(Practice::shared().windowTitle(), "Shopping");
  EXPECT_EQ(Practice::notes().windowTitle(), "Notes");
  EXPECT_EQ(Practice::window("new"), std::nullopt);
  EXPECT_EQ(Practice::window("b"), Window::b);
  // Nothing has been launched in this test, so there is no window to track.
  EXPECT_TRUE(Practice::code().trackedWindowIDs().empty());
}

}  // namespace
}  // namespace vemble
