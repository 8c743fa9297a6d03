// The ordering rules every real run loop shares, at explicit times (nanoseconds).
#include "platform/EntryQueue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vemble::plat {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Drives one queue with a clock that moves only when a test sets it, so each due time is exact.
// Tasks append their label to `ran`; comparing the whole list checks both the order and that
// nothing else ran.
class EntryQueueTest : public ::testing::Test {
 protected:
  EntryQueue::Entry entry(const std::string& label, Modes modes = kCommonModes) {
    EntryQueue::Entry e;
    e.modes = modes;
    // The label is copied into the closure because the task runs after the argument has gone out
    // of scope.
    e.fn = [this, label] { ran.push_back(label); };
    return e;
  }
  void add(int64_t due, const std::string& label, Modes modes = kCommonModes) {
    q.add(due, now, entry(label, modes));
  }
  // One turn at `at`: what was queued before it began and is due.
  void turn(int64_t at, Mode mode = Mode::Default) {
    now = at;
    // Read once, before the loop: an entry added by a running task gets a later number and waits
    // for the next turn. Read inside the loop, a task that reposts itself could keep the turn
    // going forever.
    uint64_t limit = q.lastSeq();
    while (auto task = q.takeDue(now, mode, limit)) (*task)();
  }

  EntryQueue q;
  int64_t now = 0;
  std::vector<std::string> ran;
};

TEST_F(EntryQueueTest, DueTimeFirstThenPostingOrder) {
  add(30, "delay 30");
  add(0, "post a");
  add(10, "delay 10 first");
  add(0, "post b");
  add(10, "delay 10 second");
  turn(5);
  EXPECT_THAT(ran, ElementsAre("post a", "post b"));
  turn(100);
  EXPECT_THAT(ran,
              ElementsAre("post a", "post b", "delay 10 first", "delay 10 second", "delay 30"));
}

TEST_F(EntryQueueTest, AnEntryAddedDuringATurnRunsAfterEverythingAlreadyDue) {
  add(0, "first");
  q.add(0, now, {kCommonModes, [this] {
                   ran.push_back("poster");
                   // Already due, so only its sequence number, taken after the turn read its
                   // limit, holds it back.
                   q.add(now, now, entry("posted inside"));
                 }});
  add(0, "third");
  turn(0);
  EXPECT_THAT(ran, ElementsAre("first", "poster", "third"));  // the new one waits for the next turn
  turn(0);
  EXPECT_THAT(ran, ElementsAre("first", "poster", "third", "posted inside"));
}

TEST_F(EntryQueueTest, ALateArrivalNeverJumpsAheadOfWhatIsDue) {
  now = 50;
  add(50, "due now");
  // Sorted by its raw due time, 10 would come before 50. An entry added late counts as due when it
  // was added, so posting order decides here.
  add(10, "arrived late, due long ago");
  turn(50);
  EXPECT_THAT(ran, ElementsAre("due now", "arrived late, due long ago"));
}

TEST_F(EntryQueueTest, CancelledItemsAndDroppedSourcesNeverRun) {
  auto item = std::make_shared<WorkItem>();
  EntryQueue::Entry delayed = entry("cancelled delay");
  delayed.item = item;
  q.add(10, now, std::move(delayed));

  auto alive = std::make_shared<std::atomic<bool>>(true);
  EntryQueue::Entry delivery = entry("dropped source");
  delivery.sourceAlive = alive;
  q.add(10, now, std::move(delivery));

  add(10, "kept");
  // Both switches are thrown after the entries were queued, so the queue has to look at them when
  // it takes an entry. The size of 0 below shows that the dead entries are discarded too.
  item->cancel();
  alive->store(false);
  turn(20);
  EXPECT_THAT(ran, ElementsAre("kept"));
  EXPECT_EQ(q.size(), 0u);
}

TEST_F(EntryQueueTest, CancellingAfterTheRunChangesNothing) {
  auto item = std::make_shared<WorkItem>();
  EntryQueue::Entry e = entry("ran");
  e.item = item;
  q.add(0, now, std::move(e));
  turn(0);
  item->cancel();
  turn(10);
  EXPECT_THAT(ran, ElementsAre("ran"));
}

TEST_F(EntryQueueTest, ATimerKeepsItsGridAndNeverBursts) {
  // The label reads `now` when the task runs, so it shows the turn's time, not the scheduled one:
  // the fire planned for 20 is recorded as tick@23.
  auto t = q.addTimer(
      10, kCommonModes, [this] { ran.push_back("tick@" + std::to_string(now)); }, "timer", now);
  EXPECT_EQ(q.nextDue(Mode::Default), 10);
  turn(10);
  turn(23);  // fires late: the next fire stays on the grid at 30
  EXPECT_EQ(q.nextDue(Mode::Default), 30);
  turn(75);  // busy past 30, 40, 50, 60 and 70: one fire, then 80
  EXPECT_THAT(ran, ElementsAre("tick@10", "tick@23", "tick@75"));
  EXPECT_EQ(q.nextDue(Mode::Default), 80);
  q.removeTimer(t);
  turn(200);
  EXPECT_EQ(ran.size(), 3u);
  EXPECT_EQ(q.nextDue(Mode::Default), std::nullopt);
}

TEST_F(EntryQueueTest, ATimerCancelledFromItsOwnTaskStops) {
  // Declared ahead of the call because the task needs the handle of its own timer. It is captured
  // by reference and filled in before the first turn runs the task.
  std::shared_ptr<EntryQueue::Timer> t;
  t = q.addTimer(
      10, kCommonModes,
      [&] {
        ran.push_back("tick");
        t->cancelled = true;
      },
      "timer", now);
  turn(10);
  turn(20);
  turn(30);
  EXPECT_THAT(ran, ElementsAre("tick"));
}

// The next fire is the first grid point after now, and at least one period after the scheduled
// one. For 100, 10 and 137, three whole periods have passed, so it is 100 + 4 * 10 = 140.
TEST(NextGridFire, StaysOnTheGrid) {
  struct Case {
    int64_t scheduled, period, now, next;
  } cases[] = {
      {100, 10, 100, 110},  // on time
      {100, 10, 105, 110},  // a little late
      {100, 10, 110, 120},  // exactly one period late: 110 is not after now
      {100, 10, 137, 140},  // several periods late: no burst
      {100, 3, 99, 103},    // early (cannot happen, harmless)
  };
  for (const auto& c : cases)
    EXPECT_EQ(nextGridFire(c.scheduled, c.period, c.now), c.next)
        << c.scheduled << " + " << c.period << " at " << c.now;
}

TEST_F(EntryQueueTest, DefaultOnlyEntriesWaitWhileAnotherModeRunsAndKeepTheirPlace) {
  add(0, "observer callback", modeBit(Mode::Default));
  add(0, "main-queue post");
  add(0, "tracking-only", modeBit(Mode::EventTracking));
  turn(0, Mode::EventTracking);
  EXPECT_THAT(ran, ElementsAre("main-queue post", "tracking-only"));
  add(0, "later default post", modeBit(Mode::Default));
  // Only the two default-mode entries are left at this point.
  EXPECT_EQ(q.nextDue(Mode::ModalPanel), std::nullopt);  // nothing of it runs in a modal panel
  turn(0, Mode::Default);
  EXPECT_THAT(ran, ElementsAre("main-queue post", "tracking-only", "observer callback",
                               "later default post"));
}

TEST_F(EntryQueueTest, NothingDueNothingRuns) {
  add(100, "later");
  turn(99);
  EXPECT_THAT(ran, IsEmpty());
  // Due times are inclusive, so 99 is one too early, and the entry stays queued for 100.
  EXPECT_EQ(q.nextDue(Mode::Default), 100);
}

}  // namespace
}  // namespace vemble::plat
