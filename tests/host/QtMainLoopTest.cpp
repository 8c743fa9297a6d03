// The production main loop in real time: these tests assert order, never durations.
#include "platform/qt/QtMainLoop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/HostTestSupport.h"

namespace vemble::plat::qt {
namespace {

using ::testing::ElementsAre;

// Runs a QtMainLoop in real time and judges it by the order its entries leave in a vector. Tests
// queue closures that append a label or a mode, run the loop until enough have appended or a cap
// passes, then compare the vector. Closures run on the test's own thread, inside the run calls, so
// `ran` needs no lock even when another thread posts. Where something must not happen, a second
// short run follows to give it time to show.
class QtMainLoopTest : public test::WithQtApp, public ::testing::Test {
 protected:
  // The closure keeps its own copy of the label but points at the fixture, so it must not outlive
  // the test.
  Task note(std::string label) {
    return [this, label] { ran.push_back(label); };
  }
  // Runs the loop until `count` entries have run (generous cap; the cap is not the assertion).
  void runUntilCount(size_t count) {
    loop.runUntil([&] { return ran.size() >= count; }, 20);
  }

  QtMainLoop loop;
  std::vector<std::string> ran;
};

TEST_F(QtMainLoopTest, PostsAndDelaysRunInDueThenPostingOrder) {
  // The longest delay is queued first and expected last, so plain posting order cannot pass.
  loop.postAfter(0.06, note("delay 60 ms"));
  loop.post(note("post 1"));
  loop.postAfter(0.03, note("delay 30 ms"));
  loop.post(note("post 2"));
  runUntilCount(4);
  EXPECT_THAT(ran, ElementsAre("post 1", "post 2", "delay 30 ms", "delay 60 ms"));
}

TEST_F(QtMainLoopTest, AnEntryPostedWhileOthersRunGoesBehindThem) {
  loop.post([this] {
    ran.push_back("first");
    loop.post(note("posted by first"));
  });
  loop.post(note("second"));
  runUntilCount(3);
  EXPECT_THAT(ran, ElementsAre("first", "second", "posted by first"));
}

TEST_F(QtMainLoopTest, ACancelledDelayNeverRuns) {
  auto cancelled = loop.postAfter(0.02, note("cancelled"));
  loop.postAfter(0.04, note("kept"));
  cancelled->cancel();
  runUntilCount(1);
  // The count is reached at about 40 ms, already past the cancelled entry's 20 ms; the extra run
  // would expose one that was merely late.
  loop.runFor(0.05);
  EXPECT_THAT(ran, ElementsAre("kept"));
}

TEST_F(QtMainLoopTest, PostsFromOtherThreadsArriveInTheirOrder) {
  std::thread other([this] {
    for (int i = 0; i < 50; ++i) loop.post([this, i] { ran.push_back(std::to_string(i)); });
  });
  other.join();
  runUntilCount(50);
  ASSERT_EQ(ran.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(ran[i], std::to_string(i));
}

TEST_F(QtMainLoopTest, SyncRunsOnTheMainThreadAndReturnsAfterIt) {
  std::atomic<bool> returned{false};
  std::thread::id ranOn;
  std::thread other([&] {
    // Blocks this thread until the main thread has run the closure, so the loop must be run before
    // the join; the other way round both threads would wait for each other.
    loop.sync([&] { ranOn = std::this_thread::get_id(); });
    loop.post([&] { returned = true; });  // runUntil checks after each entry
  });
  loop.runUntil([&] { return returned.load(); }, 20);
  other.join();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  bool inline_ = false;
  loop.sync([&] { inline_ = true; });  // on the main thread: inline
  EXPECT_TRUE(inline_);
}

// A loop busy for several periods fires its timer once, then resumes on the grid: a post made
// at the end of the busy stretch runs before the timer's next fire.
TEST_F(QtMainLoopTest, ATimerAfterABusyStretchFiresOnceNotABurst) {
  Token timer = loop.repeating(0.1, 0, kCommonModes, note("tick"));
  loop.postAfter(0.05, [this] {
    ran.push_back("busy");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // past 0.1, 0.2 and 0.3
    // Queued at about 0.35 s. The fires missed at 0.1, 0.2 and 0.3 give one tick, then this entry
    // runs, and the next tick is due at 0.4.
    loop.post(note("after busy"));
  });
  runUntilCount(4);
  timer.reset();
  EXPECT_THAT(ran, ElementsAre("busy", "tick", "after busy", "tick"));
}

TEST_F(QtMainLoopTest, AnInvalidatedTimerStops) {
  // Declared before it is assigned so that the callback can capture it and reset it from inside
  // its own fire.
  Token timer;
  timer = loop.repeating(0.01, 0, kCommonModes, [&] {
    ran.push_back("tick");
    if (ran.size() == 3) timer.reset();
  });
  runUntilCount(3);
  loop.runFor(0.05);
  EXPECT_EQ(ran.size(), 3u);
}

TEST_F(QtMainLoopTest, DefaultOnlySourcesWaitForTheDefaultMode) {
  auto observer = loop.addSource(modeBit(Mode::Default), "observer");
  loop.post([&] {
    // Delivered before the other post but expected last: the source accepts only the default mode,
    // so the delivery waits out the nested tracking run.
    observer->deliver(note("observer callback"));
    loop.post([&] {
      ran.push_back(loop.mode() == Mode::EventTracking ? "main-queue post while tracking"
                                                       : "main-queue post in another mode");
    });
    loop.runFor(0.05, Mode::EventTracking);  // a menu tracking
    ran.push_back("menu closed");
  });
  runUntilCount(3);
  EXPECT_THAT(ran,
              ElementsAre("main-queue post while tracking", "menu closed", "observer callback"));
}

TEST_F(QtMainLoopTest, ModeIsTheInnermostRun) {
  std::vector<Mode> seen;
  loop.post([&] {
    seen.push_back(loop.mode());
    loop.post([&] { seen.push_back(loop.mode()); });
    loop.runUntil([&] { return seen.size() == 2; }, 20, Mode::ModalPanel);
  });
  loop.runUntil([&] { return seen.size() == 2; }, 20);
  EXPECT_THAT(seen, ElementsAre(Mode::Default, Mode::ModalPanel));
  EXPECT_EQ(loop.mode(), Mode::Default);
}

TEST_F(QtMainLoopTest, QtOwnNestedLoopUnderAModeScopeHoldsDefaultOnlyWork) {
  auto observer = loop.addSource(modeBit(Mode::Default), "observer");
  loop.post([&] {
    // Qt's nested loop is not started through `loop`, so the scope is what sets the mode. It lasts
    // to the end of this closure, which keeps the observer behind "menu closed".
    QtMainLoop::ModeScope tracking(loop, Mode::EventTracking);
    observer->deliver(note("observer callback"));
    loop.post(note("main-queue post"));
    QEventLoop menu;  // stands for QMenu::exec
    QTimer::singleShot(50, &menu, &QEventLoop::quit);
    menu.exec();
    ran.push_back("menu closed");
  });
  runUntilCount(3);
  EXPECT_THAT(ran, ElementsAre("main-queue post", "menu closed", "observer callback"));
}

TEST_F(QtMainLoopTest, DroppingASourceDropsItsPendingDeliveries) {
  auto source = loop.addSource(kCommonModes, "source");
  source->deliver(note("dropped"));
  source.reset();
  loop.post(note("marker"));
  runUntilCount(1);
  loop.runFor(0.02);
  EXPECT_THAT(ran, ElementsAre("marker"));
}

TEST_F(QtMainLoopTest, RunStopsWhenAskedFromAnotherThread) {
  // Nothing orders this against run(): the stop may come before the loop starts, and run() must
  // return then too.
  std::thread other([this] { loop.stop(); });
  loop.run();  // returns once the stop arrives
  other.join();
  SUCCEED();
}

}  // namespace
}  // namespace vemble::plat::qt
