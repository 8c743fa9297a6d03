/*
 * Checks that simulated threads, queues, locks, timers and the main loop run in virtual time and
 * in an order that the seed fixes. Each test gets a world, built directly or through a fixture,
 * hands blocks to queues or the main loop, and then advances the clock or waits on a primitive to
 * let them run. The blocks record what happened in locals captured by reference, so results are
 * read after that step. Two helpers, one replaying a mixed scenario and one a fight over a single
 * lock, take a seed and are run twice to compare whole traces.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/Dispatch.h"
#include "platform/Platform.h"
#include "platform/sim/World.h"
#include "support/SimTest.h"

namespace vemble {
namespace {

using plat::sim::World;

// A trace of what ran where and when, in virtual time relative to the start.
struct Trace {
  // Held by reference, so the world has to outlive the trace.
  World& w;
  double start;
  std::vector<std::string> lines;
  explicit Trace(World& world) : w(world), start(world.now()) {}
  // Names the thread that calls it, so it must be called from inside the block being traced. The
  // vector has no lock of its own and relies on the scheduler letting one thread run at a time. At
  // 0.03 s on the main thread a line starts "   0.030 main ".
  void add(const std::string& what) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%8.3f ", w.now() - start);
    lines.push_back(buf + w.scheduler().currentThreadName() + " " + what);
  }
};

// Main-loop delay ladders, three serial queues that sleep while contending for one mutex, a group
// wait that times out and a nested run of the main loop.
std::vector<std::string> runScenario(uint64_t seed, double* endOffset) {
  World w(World::Options{seed});
  Trace trace(w);
  auto& main = plat::mainLoop();
  auto& dispatch = plat::dispatch();

  // `d` is copied into the block, as the loop variable is gone when the rung runs. std::to_string
  // prints six decimals, which is why the expected lines read "0.030000".
  for (double d : {0.03, 0.1, 0.25, 0.4})
    main.postAfter(
        d, [&trace, d] { trace.add("ladder " + std::to_string(d)); }, "ladder");

  plat::Mutex shared("shared");
  std::vector<std::shared_ptr<plat::Queue>> queues;
  for (int q = 0; q < 3; ++q) {
    queues.push_back(dispatch.serial("com.vemble.test." + std::to_string(q), plat::Qos::Default));
    queues.back()->async([&, q] {
      for (int i = 0; i < 3; ++i) {
        {
          // The lock is held across the sleep, so the three queues take turns: nine holds of 0.05
          // s end at 0.05, 0.10 and so on up to 0.45.
          plat::LockGuard g(shared);
          dispatch.sleep(0.05);
          trace.add("q" + std::to_string(q) + " holds " + std::to_string(i));
        }
        // The pause is shorter than another queue's hold, so a queue comes back while the lock is
        // taken and lines up behind the others. q0 lets go at 0.05, returns at 0.07 and gets the
        // lock again at 0.15, after q1 and q2.
        dispatch.sleep(0.02);
      }
    });
  }

  main.postAfter(0.2, [&] {
    plat::Group group;
    // The job starts at 0.2 and sleeps 2 s, so it ends at 2.2, well past the 0.5 s deadline at
    // 0.7. The first wait therefore returns false and the second one lasts until 2.2.
    dispatch.global(plat::Qos::UserInitiated).async(group, [&] {
      dispatch.sleep(2.0);
      trace.add("slow job done");
    });
    bool done = group.waitUntil(plat::clock().media() + 0.5);
    trace.add(std::string("group wait ") + (done ? "completed" : "timed out"));
    // The job still references nothing of this frame once it finishes; wait for it.
    group.wait();
  });

  main.postAfter(3.0, [&] {
    trace.add("nested run begins");
    // Posted from inside a main-loop block, and due while runFor() below is still on the stack: it
    // runs at 3.5, between the nested run's start at 3.0 and its end at 4.0.
    main.postAfter(0.5, [&] { trace.add("inside nested run"); });
    main.runFor(1.0);
    trace.add("nested run ends");
  });

  // Long enough for the last event at 4.0, so every block that refers to this frame has finished
  // before it returns.
  w.advance(5.0);
  *endOffset = w.now() - trace.start;
  return trace.lines;
}

TEST(Scheduler, ScenarioEndsExactlyWhereItSaysAndRepeats) {
  double end1 = 0, end2 = 0;
  auto first = runScenario(0, &end1);
  auto second = runScenario(0, &end2);
  EXPECT_EQ(first, second);
  EXPECT_DOUBLE_EQ(end1, 5.0);
  EXPECT_DOUBLE_EQ(end2, 5.0);

  // The exact trace under seed 0. At 0.100 the main thread comes before q1 because it has waited
  // for that rung since 0.03, while q1 began its sleep at 0.05. At 2.200 the job comes first, as
  // its end is what releases the main thread to run the two late rungs.
  std::vector<std::string> expected = {
      "   0.030 main ladder 0.030000",
      "   0.050 com.vemble.test.0 q0 holds 0",
      "   0.100 main ladder 0.100000",
      "   0.100 com.vemble.test.1 q1 holds 0",
      "   0.150 com.vemble.test.2 q2 holds 0",
      "   0.200 com.vemble.test.0 q0 holds 1",
      "   0.250 com.vemble.test.1 q1 holds 1",
      "   0.300 com.vemble.test.2 q2 holds 1",
      "   0.350 com.vemble.test.0 q0 holds 2",
      "   0.400 com.vemble.test.1 q1 holds 2",
      "   0.450 com.vemble.test.2 q2 holds 2",
      // The group wait blocks the main loop: the 0.25 and 0.4 rungs run late, after it times out.
      "   0.700 main group wait timed out",
      "   2.200 global.user-initiated#1 slow job done",
      "   2.200 main ladder 0.250000",
      "   2.200 main ladder 0.400000",
      "   3.000 main nested run begins",
      "   3.500 main inside nested run",
      "   4.000 main nested run ends",
  };
  EXPECT_EQ(first, expected);
}

// Compares a seeded run with itself and pins no particular order, so a change in how seeds pick
// threads does not break it.
TEST(Scheduler, SeededInterleavingsAreRepeatable) {
  double end = 0;
  auto a = runScenario(42, &end);
  auto b = runScenario(42, &end);
  EXPECT_EQ(a, b);
  EXPECT_DOUBLE_EQ(end, 5.0);
}

// Four queues take one lock three times each and hold it across a yield; the order they got it in.
std::vector<int> contention(uint64_t seed) {
  World w(World::Options{seed});
  plat::Mutex m("contended");
  std::vector<int> order;
  std::vector<std::shared_ptr<plat::Queue>> queues;
  for (int i = 0; i < 4; ++i) {
    queues.push_back(
        plat::dispatch().serial("com.vemble.test.c" + std::to_string(i), plat::Qos::Default));
    queues.back()->async([&, i] {
      for (int k = 0; k < 3; ++k) {
        plat::LockGuard g(m);
        order.push_back(i);
        // A sleep of zero gives way to the other threads while the lock is still held, so they
        // pile up on the mutex and the scheduler has a choice to make at each release.
        plat::dispatch().sleep(0);
      }
    });
  }
  // One virtual second is ample, as the sleeps are of zero length; all twelve entries are in place
  // when the order is returned.
  w.advance(1);
  return order;
}

TEST(Scheduler, SeedsChooseTheOrderOfContendingThreads) {
  // Seed 0 is strict FIFO: the lock goes round in arrival order.
  EXPECT_EQ(contention(0), (std::vector<int>{0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}));
  // Gathers the distinct orders of seeds 1 to 8. Some may coincide, so the test asks for four
  // different ones rather than eight.
  std::set<std::vector<int>> orders;
  for (uint64_t seed = 1; seed <= 8; ++seed) {
    auto order = contention(seed);
    EXPECT_EQ(contention(seed), order) << "seed " << seed << " is not repeatable";
    EXPECT_EQ(order.size(), 12u);
    orders.insert(order);
  }
  EXPECT_GE(orders.size(), 4u);
}

TEST(Scheduler, TenVirtualMinutesOfTimersAndWorkers) {
  World w;
  int ticks = 0, naps = 0;
  // The handle has to be kept, since dropping it stops the timer. The last tick falls due exactly
  // at 600 s and still counts: 600 * 120 = 72000.
  auto timer = plat::mainLoop().repeating(1.0 / 120, 0, plat::kCommonModes, [&] { ++ticks; });
  plat::dispatch().serial("com.vemble.test.napper", plat::Qos::Utility)->async([&] {
    // Runs until the world ends its thread. One nap each 0.25 s makes 600 / 0.25 = 2400, again
    // including the one that ends at the final instant.
    for (;;) {
      plat::dispatch().sleep(0.25);
      ++naps;
    }
  });
  double start = w.now();
  w.advance(600);
  EXPECT_DOUBLE_EQ(w.now() - start, 600);
  EXPECT_EQ(ticks, 72000);
  EXPECT_EQ(naps, 2400);
}

// These tests run under whatever seed is being swept, so what they expect must not lean on the
// FIFO order of seed 0.
class SchedulerPrimitives : public test::SimTest {};

// Tests of the strict FIFO order of seed 0, whatever seed the run sweeps.
class StrictOrder : public test::SimTest {
 protected:
  StrictOrder() : SimTest(World::Options{.seed = 0}) {}
};

TEST_F(StrictOrder, MutexHandsOverInArrivalOrder) {
  plat::Mutex m("m");
  std::vector<int> order;
  // Held by the main thread until all three queues have lined up, so the expected order is that of
  // their arrival and not of who finds the mutex free.
  m.lock();
  for (int i = 0; i < 3; ++i)
    plat::dispatch().serial("q" + std::to_string(i), plat::Qos::Default)->async([&, i] {
      plat::LockGuard g(m);
      order.push_back(i);
    });
  advance(0.1);  // all three block on the mutex
  EXPECT_TRUE(order.empty());
  m.unlock();
  advance(0.1);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST_F(SchedulerPrimitives, UnlockHandsTheMutexToItsFirstWaiter) {
  plat::Mutex m("m");
  std::vector<std::string> order;
  m.lock();
  plat::dispatch().serial("com.vemble.test.waiter", plat::Qos::Default)->async([&] {
    plat::LockGuard g(m);
    order.push_back("waiter");
  });
  // No virtual time passes, but the other threads get to run until they block.
  advance(0);  // the waiter blocks on the mutex
  m.unlock();
  // The waiter owns the lock before it runs again: the unlocking thread cannot barge back in.
  EXPECT_FALSE(m.tryLock());
  // Blocks until the waiter has run and released the mutex, which is what puts "waiter" ahead of
  // "main" in the list.
  m.lock();
  order.push_back("main");
  m.unlock();
  EXPECT_EQ(order, (std::vector<std::string>{"waiter", "main"}));
}

TEST_F(StrictOrder, ThreadsDueAtOneInstantRunInTheOrderTheyBeganWaiting) {
  auto& d = plat::dispatch();
  std::vector<std::string> order;
  // "late" starts first but begins its last wait after "early"; both are due at now + 0.3.
  d.serial("com.vemble.test.late", plat::Qos::Default)->async([&] {
    // Two sleeps add up to the same due time as the single 0.3 s one. The second begins at 0.1,
    // after "early" is already waiting, so "early" runs first.
    d.sleep(0.1);
    d.sleep(0.2);
    order.push_back("late");
  });
  d.serial("com.vemble.test.early", plat::Qos::Default)->async([&] {
    d.sleep(0.3);
    order.push_back("early");
  });
  advance(1);
  EXPECT_EQ(order, (std::vector<std::string>{"early", "late"}));
}

TEST_F(SchedulerPrimitives, ADeadlineAndASignalAtOneInstantTimeOut) {
  auto& d = plat::dispatch();
  plat::Semaphore sem(0);
  // Optional, so that a block which did not run is told apart from a wait that timed out: an empty
  // value does not equal false.
  std::optional<bool> acquired;
  d.serial("com.vemble.test.waits", plat::Qos::Default)->async([&] {
    acquired = sem.waitUntil(plat::clock().media() + 0.3);
  });
  d.serial("com.vemble.test.signals", plat::Qos::Default)->async([&] {
    // Ends at the very instant of the waiter's deadline. The timeout must win under any seed, and
    // the late signal is kept for the next wait.
    d.sleep(0.3);
    sem.signal();
  });
  advance(1);
  EXPECT_EQ(acquired, false);
  EXPECT_TRUE(sem.waitUntil(now()));  // the signal stayed in the count
}

struct LockOrderCase {
  const char* name;
  // Each pair is one nesting, and all of them run on the main thread in turn. No thread can block,
  // so a fault comes purely from the orders remembered: with A-B, C-D and B-C on record, taking A
  // under D closes the ring, and the report starts from the lock held, D.
  std::vector<std::pair<std::string, std::string>> nested;  // held, then taken, one after another
  std::string cycle;                                        // the report's first line, or none
};

TEST(SchedulerLockOrder, CyclesOfAnyLengthFaultEvenWithoutADeadlock) {
  const std::vector<LockOrderCase> cases = {
      {"one order throughout", {{"A", "B"}, {"A", "B"}, {"B", "C"}, {"A", "C"}}, ""},
      {"a diamond", {{"A", "B"}, {"A", "C"}, {"B", "D"}, {"C", "D"}}, ""},
      {"both ways round", {{"A", "B"}, {"B", "A"}}, "lock-order cycle: 'B' -> 'A' -> 'B'"},
      {"three locks round",
       {{"A", "B"}, {"B", "C"}, {"C", "A"}},
       "lock-order cycle: 'C' -> 'A' -> 'B' -> 'C'"},
      {"four locks round, found at the last",
       {{"A", "B"}, {"C", "D"}, {"B", "C"}, {"D", "A"}},
       "lock-order cycle: 'D' -> 'A' -> 'B' -> 'C' -> 'D'"},
      {"through a declared order",
       {{"PieMenu.releaseLock", "X"}, {"X", "HotkeyManager.lock"}},
       "lock-order cycle: 'X' -> 'HotkeyManager.lock' -> 'PieMenu.releaseLock' -> 'X'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::FaultCapture capture;
    // A new world for each case, so the orders learned in one do not complete a cycle in the next.
    World w;
    // Declared in each case but relevant to the last alone, whose two nestings lead from
    // PieMenu.releaseLock through X back to HotkeyManager.lock.
    w.scheduler().declareLockOrder("HotkeyManager.lock", "PieMenu.releaseLock");
    std::map<std::string, std::unique_ptr<plat::Mutex>> locks;
    // Creates a mutex on first use and returns the same one for that name afterwards, so repeated
    // names in a case refer to one lock.
    auto lockNamed = [&](const std::string& n) -> plat::Mutex& {
      auto& slot = locks[n];
      if (!slot) slot = std::make_unique<plat::Mutex>(n);
      return *slot;
    };
    std::string faulted;
    try {
      for (auto& [held, taken] : c.nested) {
        plat::LockGuard outer(lockNamed(held));
        // When this faults, unwinding releases the outer lock before the catch below runs.
        plat::LockGuard inner(lockNamed(taken));
      }
    } catch (const plat::sim::Fault& f) {
      faulted = f.report;
    }
    if (c.cycle.empty()) {
      EXPECT_EQ(faulted, "");
      EXPECT_TRUE(capture.reports().empty());
    } else {
      // The newline after the cycle pins the whole first line; a longer chain with the same
      // beginning would not match.
      EXPECT_NE(faulted.find("simulated desktop fault: " + c.cycle + "\n"), std::string::npos)
          << faulted;
      EXPECT_EQ(capture.reports().size(), 1u);
    }
  }
}

TEST_F(SchedulerPrimitives, AMutexAtAReusedAddressHasOnlyItsOwnName) {
  // An optional keeps its value in place, so emplacing again after reset() builds the new mutex at
  // the old address. The ASSERT further down confirms that premise.
  std::optional<plat::Mutex> slot;
  plat::Mutex other("other");
  slot.emplace("first");
  {
    plat::LockGuard a(other);
    plat::LockGuard b(*slot);  // other before first
  }
  const void* address = &*slot;
  slot.reset();
  slot.emplace("second");
  ASSERT_EQ(&*slot, address);
  {
    // The reverse of the nesting above. Were orders kept by address, "second" would inherit that
    // of "first" and this would be reported as a cycle.
    plat::LockGuard a(*slot);  // second before other: no order with 'first' is involved
    plat::LockGuard b(other);
  }
  plat::LockGuard g(*slot);
  EXPECT_NE(world().scheduler().dump().find("thread 'main': running; holds 'second'\n"),
            std::string::npos)
      << world().scheduler().dump();
}

TEST_F(SchedulerPrimitives, SemaphoreDeadlineAndSignal) {
  plat::Semaphore sem(0);
  double t0 = now();
  EXPECT_FALSE(sem.waitUntil(t0 + 0.1));
  EXPECT_EQ(since(t0), 0.1);

  // The signal comes 0.3 s after the first wait gave up at 0.1, so the second wait ends at 0.4 and
  // not at its deadline of 1.1.
  plat::dispatch().global(plat::Qos::Default).async([&] {
    plat::dispatch().sleep(0.3);
    sem.signal();
  });
  EXPECT_TRUE(sem.waitUntil(now() + 1.0));
  EXPECT_EQ(since(t0), 0.4);
}

TEST_F(SchedulerPrimitives, GroupNotifyRunsOnceEveryJobLeft) {
  plat::Group g;
  auto q = plat::dispatch().serial("notify", plat::Qos::Default);
  std::vector<std::string> seen;
  // The global queue runs both jobs side by side, so the group empties at 0.2, the longer of the
  // two, and not at their sum of 0.3.
  for (double d : {0.2, 0.1})
    plat::dispatch().global(plat::Qos::UserInitiated).async(g, [&, d] {
      plat::dispatch().sleep(d);
      seen.push_back("job");
    });
  double t0 = now();
  // Called after both jobs have joined the group; it returns at once and leaves the block to `q`.
  g.notify(*q, [&] { seen.push_back("notified at " + std::to_string(since(t0))); });
  advance(1);
  EXPECT_EQ(seen, (std::vector<std::string>{"job", "job", "notified at 0.200000"}));
}

TEST_F(SchedulerPrimitives, RepeatingTimerKeepsItsGridAfterABusyStretch) {
  std::vector<double> fires;
  double t0 = now();
  auto timer =
      plat::mainLoop().repeating(1.0, 0, plat::kCommonModes, [&] { fires.push_back(since(t0)); });
  plat::mainLoop().postAfter(1.5, [] { plat::dispatch().sleep(2.7); });  // busy from 1.5 to 4.2
  advance(6.5);
  // 1, then one late fire at 4.2 (2, 3 and 4 were missed), then back on the grid: 5, 6.
  EXPECT_EQ(fires, (std::vector<double>{1.0, 4.2, 5.0, 6.0}));
  // Dropping the handle stops the timer. The three further seconds would otherwise bring fires at
  // 7, 8 and 9.
  timer.reset();
  advance(3);
  EXPECT_EQ(fires.size(), 4u);
}

TEST_F(SchedulerPrimitives, CancelledWorkNeverRuns) {
  int ran = 0;
  auto item = plat::mainLoop().postAfter(0.5, [&] { ++ran; });
  // Cancels at 0.2, ahead of the due time of 0.5; advancing to 1 shows that the time passes with
  // nothing run.
  plat::mainLoop().postAfter(0.2, [&] { item->cancel(); });
  advance(1);
  EXPECT_EQ(ran, 0);
}

TEST_F(SchedulerPrimitives, SourcesWaitWhileANestedModeRuns) {
  std::vector<std::string> seen;
  // Bound to the default mode alone, so its deliveries wait while the loop runs in EventTracking.
  // Though delivered before the main-queue block is posted, this one comes last, and the 1 in
  // "source 1" says the loop was back in the default mode.
  auto source = plat::mainLoop().addSource(plat::modeBit(plat::Mode::Default), "ax");
  plat::mainLoop().postAfter(0.1, [&] {
    // A menu tracks for 1 s: main-queue work runs, the default-mode source waits.
    source->deliver([&] {
      seen.push_back("source " + std::to_string(plat::mainLoop().mode() == plat::Mode::Default));
    });
    plat::mainLoop().post([&] { seen.push_back("main queue in tracking"); });
    plat::mainLoop().runFor(1.0, plat::Mode::EventTracking);
    seen.push_back("menu closed");
  });
  advance(2);
  EXPECT_EQ(seen, (std::vector<std::string>{"main queue in tracking", "menu closed", "source 1"}));
}

TEST_F(SchedulerPrimitives, DroppedSourceDropsItsDeliveries) {
  int ran = 0;
  auto source = plat::mainLoop().addSource(plat::modeBit(plat::Mode::Default), "ax");
  source->deliver([&] { ++ran; });
  // Dropped with a delivery pending and before the loop has had a chance to run it; the delivery
  // must go with the source.
  source.reset();
  advance(0.1);
  EXPECT_EQ(ran, 0);
}

TEST_F(SchedulerPrimitives, SyncFromAWorkerRunsOnMain) {
  std::string where;
  plat::dispatch().global(plat::Qos::Default).async([&] {
    // The worker hands the block to the main loop, so it runs while the main thread is inside
    // advance(), and the label read there is that of the main queue.
    plat::mainLoop().sync([&] { where = plat::dispatch().currentQueueLabel(); });
  });
  advance(0.1);
  EXPECT_EQ(where, "main");
}

TEST_F(SchedulerPrimitives, ScriptedActionsRunAtTheirTimesOffTheMainThread) {
  std::vector<std::string> seen;
  // at() takes an absolute time and after() a delay. They are registered in reverse, so the
  // expected order shows that due time decides, not registration.
  world().at(now() + 2,
             [&] { seen.push_back("second on " + world().scheduler().currentThreadName()); });
  world().after(1, [&] { seen.push_back("first"); });
  advance(3);
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "second on sim.world"}));
}

}  // namespace
}  // namespace vemble
