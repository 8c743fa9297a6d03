#include <gtest/gtest.h>

#include <cstdio>
#include <string>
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
  World& w;
  double start;
  std::vector<std::string> lines;
  explicit Trace(World& world) : w(world), start(world.now()) {}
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
          plat::LockGuard g(shared);
          dispatch.sleep(0.05);
          trace.add("q" + std::to_string(q) + " holds " + std::to_string(i));
        }
        dispatch.sleep(0.02);
      }
    });
  }

  main.postAfter(0.2, [&] {
    plat::Group group;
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
    main.postAfter(0.5, [&] { trace.add("inside nested run"); });
    main.runFor(1.0);
    trace.add("nested run ends");
  });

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

TEST(Scheduler, SeededInterleavingsAreRepeatable) {
  double end = 0;
  auto a = runScenario(42, &end);
  auto b = runScenario(42, &end);
  EXPECT_EQ(a, b);
  EXPECT_DOUBLE_EQ(end, 5.0);
}

TEST(Scheduler, TenVirtualMinutesOfTimersAndWorkers) {
  World w;
  int ticks = 0, naps = 0;
  auto timer = plat::mainLoop().repeating(1.0 / 120, 0, plat::kCommonModes, [&] { ++ticks; });
  plat::dispatch().serial("com.vemble.test.napper", plat::Qos::Utility)->async([&] {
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

class SchedulerPrimitives : public test::SimTest {};

TEST_F(SchedulerPrimitives, MutexHandsOverInArrivalOrder) {
  plat::Mutex m("m");
  std::vector<int> order;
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

TEST_F(SchedulerPrimitives, SemaphoreDeadlineAndSignal) {
  plat::Semaphore sem(0);
  double t0 = now();
  EXPECT_FALSE(sem.waitUntil(t0 + 0.1));
  EXPECT_EQ(since(t0), 0.1);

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
  for (double d : {0.2, 0.1})
    plat::dispatch().global(plat::Qos::UserInitiated).async(g, [&, d] {
      plat::dispatch().sleep(d);
      seen.push_back("job");
    });
  double t0 = now();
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
  timer.reset();
  advance(3);
  EXPECT_EQ(fires.size(), 4u);
}

TEST_F(SchedulerPrimitives, CancelledWorkNeverRuns) {
  int ran = 0;
  auto item = plat::mainLoop().postAfter(0.5, [&] { ++ran; });
  plat::mainLoop().postAfter(0.2, [&] { item->cancel(); });
  advance(1);
  EXPECT_EQ(ran, 0);
}

TEST_F(SchedulerPrimitives, SourcesWaitWhileANestedModeRuns) {
  std::vector<std::string> seen;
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
  source.reset();
  advance(0.1);
  EXPECT_EQ(ran, 0);
}

TEST_F(SchedulerPrimitives, SyncFromAWorkerRunsOnMain) {
  std::string where;
  plat::dispatch().global(plat::Qos::Default).async([&] {
    plat::mainLoop().sync([&] { where = plat::dispatch().currentQueueLabel(); });
  });
  advance(0.1);
  EXPECT_EQ(where, "main");
}

TEST_F(SchedulerPrimitives, ScriptedActionsRunAtTheirTimesOffTheMainThread) {
  std::vector<std::string> seen;
  world().at(now() + 2,
             [&] { seen.push_back("second on " + world().scheduler().currentThreadName()); });
  world().after(1, [&] { seen.push_back("first"); });
  advance(3);
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "second on sim.world"}));
}

TEST(SchedulerDeath, DeadlockIsReportedWithTheWaitingThreads) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        World w;
        plat::Semaphore never(0);
        plat::dispatch().serial("com.vemble.test.idle", plat::Qos::Default)->async([] {});
        never.wait();
      },
      "deadlock(.|\n)*thread 'main': waits on semaphore");
}

TEST(SchedulerDeath, RelockByTheOwnerFaults) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        World w;
        plat::Mutex m("HotkeyManager.lock");
        m.lock();
        m.lock();
      },
      "relock of mutex 'HotkeyManager.lock'");
}

TEST(SchedulerDeath, LockOrderInversionFaultsWithoutADeadlock) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        World w;
        w.scheduler().declareLockOrder("HotkeyManager.lock", "PieMenu.releaseLock");
        plat::Mutex hotkeys("HotkeyManager.lock");
        plat::Mutex release("PieMenu.releaseLock");
        plat::LockGuard a(release);
        plat::LockGuard b(hotkeys);
      },
      "lock order: 'HotkeyManager.lock' taken while holding 'PieMenu.releaseLock'");
}

}  // namespace
}  // namespace vemble
