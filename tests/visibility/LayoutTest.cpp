// A switch's moves: every application's windows leave or come back in one batch per application,
// recorded before they move; an application that answers late is settled when it answers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "visibility/VisibilityFixture.h"

namespace vemble {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

class LayoutTest : public test::VisibilityTest {
 protected:
  void switchTo(const Uuid& id) { wm().switchToWorkspace(id, false, std::nullopt); }
  // From the next position set of a window of `pid` on, every Accessibility call into it takes
  // `latency`: its lists and states answer in time, its moves do not.
  void slowAfterNextMove(Pid pid, double latency) {
    auto armed = std::make_shared<bool>(true);
    world().journal().beforeEffect("ax", "set", [this, pid, latency, armed](const auto& e) {
      if (*armed && e.args.starts_with("pid=" + std::to_string(pid) + " win=") &&
          e.args.find("AXPosition") != std::string::npos) {
        *armed = false;
        desk().profile(pid).axLatency = latency;
      }
      return std::string();
    });
  }
};

TEST_F(LayoutTest, ASwitchParksTheWindowsLeftAndBringsThemBackExactly) {
  startProgram();
  Launched mail = app("com.example.mail", {"Inbox", "Draft"});
  Launched notes = app("com.example.notes", {"Ideas"});
  wm().assignWindow(mail.windows[1], other());
  desk().clickWindow(mail.windows[0]);  // the main window of the mail leaves
  const Rect inbox = frame(mail.windows[0]), draft = frame(mail.windows[1]),
             ideas = frame(notes.windows[0]);

  switchTo(other());
  EXPECT_TRUE(parkedNow(mail.windows[0]));
  EXPECT_TRUE(parkedNow(notes.windows[0]));
  EXPECT_EQ(frame(mail.windows[1]), draft);
  EXPECT_THAT(recordedWindows(), UnorderedElementsAre(mail.windows[0], notes.windows[0]));
  EXPECT_FALSE(hidden(notes.pid));  // parked window by window, not hidden
  EXPECT_EQ(vis().parkedMainWindow(mail.pid), mail.windows[0]);

  switchTo(mainID());
  EXPECT_EQ(frame(mail.windows[0]), inbox);
  EXPECT_EQ(frame(notes.windows[0]), ideas);
  EXPECT_TRUE(parkedNow(mail.windows[1]));
  EXPECT_THAT(recordedWindows(), ElementsAre(mail.windows[1]));
  EXPECT_EQ(logged("unpark:"), 0u);
  EXPECT_EQ(logged("did not leave"), 0u);

  switchTo(other());
  switchTo(mainID());
  EXPECT_EQ(frame(mail.windows[0]), inbox);
  EXPECT_THAT(recordedWindows(), ElementsAre(mail.windows[1]));
}

TEST_F(LayoutTest, AWindowThatComesBackResizedGetsItsSizeAgain) {
  startProgram();
  Launched a = app("com.example.grow", {"Doc"}, {.resizeOnMove = {2, 2}});
  const Rect doc = frame(a.windows[0]);
  switchTo(other());
  switchTo(mainID());
  // Each position set grows it by 2 × 2 pt: the size is set again and the position after it.
  EXPECT_EQ(frame(a.windows[0]).origin(), doc.origin());
  EXPECT_EQ(effects("ax", "set", "AXSize=(500 x 400)"), 1u);
}

TEST_F(LayoutTest, AnAppThatMovesSlowlyIsSettledWhenItAnswers) {
  startProgram();
  Launched slow = app("com.example.slow", {"Slow"});
  Launched quick = app("com.example.quick", {"Quick"});
  switchTo(other());
  ASSERT_THAT(recordedWindows(), UnorderedElementsAre(slow.windows[0], quick.windows[0]));
  const Rect saved = vis().parkRecord(slow.windows[0]).value().frame;
  // The frames read back after its move take 0.3 s each: longer than the switch waits.
  slowAfterNextMove(slow.pid, 0.3);
  const double t0 = now();
  switchTo(mainID());
  EXPECT_LE(since(t0), 0.5);
  EXPECT_EQ(frame(slow.windows[0]), saved);                      // moved already…
  EXPECT_THAT(recordedWindows(), ElementsAre(slow.windows[0]));  // …but not read back yet
  advance(1);
  EXPECT_EQ(frame(slow.windows[0]), saved);
  EXPECT_THAT(recordedWindows(), IsEmpty());
}

TEST_F(LayoutTest, ALateAnswerOfAnOlderSwitchKeepsTheRecordsOfTheNewerOne) {
  startProgram();
  Launched slow = app("com.example.slow", {"Slow"});
  switchTo(other());
  const Rect saved = vis().parkRecord(slow.windows[0]).value().frame;
  slowAfterNextMove(slow.pid, 0.3);
  switchTo(mainID());  // the show is read back late…
  desk().profile(slow.pid).axLatency = 0;
  switchTo(other());  // …after a newer switch parked the window again under the same record
  advance(2);
  EXPECT_TRUE(parkedNow(slow.windows[0]));
  EXPECT_THAT(recordedWindows(), ElementsAre(slow.windows[0]));
  EXPECT_EQ(vis().parkRecord(slow.windows[0]).value().frame, saved);
  vis().restoreAll();
  EXPECT_EQ(frame(slow.windows[0]), saved);
}

// A park that waits on its application's queue has not moved the window yet. Seen on screen
// meanwhile, on the workspace it belongs to again, the window keeps its record until that park
// answers: it comes back where it was, not from the park corner with nothing to restore.
TEST_F(LayoutTest, AWindowMovedWhileItsParkWaitsKeepsItsWayBack) {
  startProgram();
  Launched slow = app("com.example.slow", {"Slow"});
  const Rect was = frame(slow.windows[0]);
  bool blocked = false;
  world().journal().beforeEffect("defaults", "set", [&](const plat::sim::Effect& e) {
    if (!blocked && e.args.starts_with("recoveryStateV2=") && vis().isParked(slow.windows[0])) {
      blocked = true;
      vis().axQueue(slow.pid)->async([] { plat::dispatch().sleep(2); });
    }
    return std::string();
  });
  switchTo(other());
  ASSERT_TRUE(blocked);
  switchTo(mainID());  // its windows follow when its queue answers
  ASSERT_FALSE(parkedNow(slow.windows[0]));
  // The user nudges it and puts it back while the park still waits.
  desk().moveWindow(slow.windows[0], {was.x + 30, was.y});
  desk().moveWindow(slow.windows[0], was.origin());
  advance(3);
  EXPECT_EQ(frame(slow.windows[0]), was);
  EXPECT_THAT(recordedWindows(), IsEmpty());
  vis().restoreAll();
  EXPECT_EQ(frame(slow.windows[0]), was);
}

// An application that opens a window here while the park of its windows waits on its queue
// shows here again, its extra window with it. That extra window is still where it was: shown from
// there at once, its record went and the park then left it in the park corner with nothing to
// bring it back. It comes back once the park has landed.
TEST_F(LayoutTest, AnExtraWindowShownWhileItsParkWaitsComesBackAfterThePark) {
  startProgram();
  Launched slow = app("com.example.slow", {"Slow"});
  const WindowID extra = open(slow.pid, paletteSpec());
  advance(0.1);
  const Rect was = frame(extra);
  bool blocked = false;
  world().journal().beforeEffect("defaults", "set", [&](const plat::sim::Effect& e) {
    if (!blocked && e.args.starts_with("recoveryStateV2=") && vis().isParked(extra)) {
      blocked = true;
      vis().axQueue(slow.pid)->async([] { plat::dispatch().sleep(2); });
    }
    return std::string();
  });
  switchTo(other());
  ASSERT_TRUE(blocked);
  ASSERT_FALSE(parkedNow(extra)) << "the park waits";
  open(slow.pid, "Here", {300, 200, 400, 300});
  advance(4);
  EXPECT_FALSE(parkedNow(extra));
  EXPECT_EQ(frame(extra), was);
  EXPECT_FALSE(vis().isParked(extra));
}

TEST_F(LayoutTest, AHungAppCostsTheSwitchNoMoreThanItsBudgets) {
  startProgram();
  Launched hung = app("com.example.hung", {"H"});
  Launched fine = app("com.example.fine", {"F"});
  desk().profile(hung.pid).hung = true;
  const double t0 = now();
  switchTo(other());
  EXPECT_LE(since(t0), 0.08 + 0.5 + 0.5);
  EXPECT_TRUE(parkedNow(fine.windows[0]));
  EXPECT_FALSE(parkedNow(hung.windows[0]));
  EXPECT_FALSE(vis().isParked(hung.windows[0]));
}

TEST_F(LayoutTest, AnAppWeHidThatHasWindowsHereIsUnhiddenWithItsMoves) {
  startProgram();
  Launched a = app("com.example.a", {"A"});
  vis().hideApp(info(a.pid));
  advance(0.3);
  ASSERT_TRUE(hidden(a.pid));
  // Put away while hidden by us: its windows are parked and the application unhidden, so that
  // the windows rather than the application are off the screen.
  switchTo(other());
  EXPECT_TRUE(parkedNow(a.windows[0]));
  advance(0.5);
  EXPECT_FALSE(hidden(a.pid));
  EXPECT_FALSE(vis().isOurs(a.pid));
  EXPECT_THAT(recordedApps(), IsEmpty());
  switchTo(mainID());
  EXPECT_FALSE(parkedNow(a.windows[0]));
  EXPECT_EQ(record(), std::nullopt);
}

TEST_F(LayoutTest, NothingMovesBeforeTheEngineHasStarted) {
  startProgram();
  Launched a = app("com.example.a", {"A"});
  Engine::setRunning(false);
  const int64_t seq = vis().layoutCount();
  vis().applyLayout(other(), mainID(), false, false);
  EXPECT_EQ(vis().layoutCount(), seq);
  EXPECT_FALSE(parkedNow(a.windows[0]));
  Engine::setRunning(true);
}

}  // namespace
}  // namespace vemble
