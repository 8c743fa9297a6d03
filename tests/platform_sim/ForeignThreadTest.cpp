// A thread the scheduler does not know (a raw thread, a library's own) that touches a primitive of
// the simulation, its clock or its run loops is a fault: under the simulation it would run beside
// the baton holder. Primitives of no simulation keep the operating system's path.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "platform/Dispatch.h"
#include "platform/Platform.h"
#include "platform/RunLoop.h"
#include "platform/sim/World.h"
#include "support/SimTest.h"

// These cases misuse locks on purpose, to show the simulation reporting it; the thread-safety
// analysis would reject them (pushed and popped: a unity batch goes on after this file).
#ifdef __clang__
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wthread-safety-analysis"
#endif

namespace vemble {
namespace {

using plat::sim::World;

// Runs `touch` on a thread of its own and waits for it; true when it left through sim::Fault.
bool foreignFaults(const std::function<void()>& touch) {
  bool faulted = false;
  std::thread foreign([&] {
    try {
      touch();
    } catch (const plat::sim::Fault&) {
      faulted = true;
    }
  });
  foreign.join();
  return faulted;
}

struct ForeignCase {
  const char* name;
  std::function<void(plat::Mutex& boundAtConstruction, plat::Semaphore& boundAtFirstUse)> touch;
  const char* reported;
};

TEST(ForeignThreads, TouchingTheSimulationIsAFaultAndTheMainThreadLeaves) {
  const std::vector<ForeignCase> cases = {
      {"a mutex made on the main thread", [](plat::Mutex& m, plat::Semaphore&) { m.lock(); },
       "Mutex::lock on a thread the scheduler does not know"},
      {"a semaphore bound at its first simulated use",
       [](plat::Mutex&, plat::Semaphore& s) { s.signal(); },
       "Semaphore::signal on a thread the scheduler does not know"},
      {"the clock", [](plat::Mutex&, plat::Semaphore&) { plat::clock().media(); }, "Clock::media"},
      {"a post to the main loop",
       [](plat::Mutex&, plat::Semaphore&) { plat::mainLoop().post([] {}); },
       "RunLoop::post on a thread the scheduler does not know"},
      {"a queue",
       [](plat::Mutex&, plat::Semaphore&) {
         plat::dispatch().global(plat::Qos::Default).async([] {});
       },
       "Queue::async on a thread the scheduler does not know"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::FaultCapture capture;
    bool mainLeft = false;
    {
      World w;
      std::optional<plat::Semaphore> semaphore;
      std::thread([&] { semaphore.emplace(0); }).join();  // made where no simulation runs
      plat::Mutex mutex("m");
      EXPECT_FALSE(semaphore->waitUntil(w.now() + 0.1));  // binds it to the simulation
      EXPECT_TRUE(foreignFaults([&] { c.touch(mutex, *semaphore); }));
      try {
        w.advance(1);
      } catch (const plat::sim::Fault&) {
        mainLeft = true;
      }
    }
    EXPECT_TRUE(mainLeft);
    ASSERT_EQ(capture.reports().size(), 1u);
    EXPECT_NE(capture.reports()[0].find(c.reported), std::string::npos) << capture.reports()[0];
  }
}

TEST(ForeignThreads, PrimitivesOfNoLiveSimulationKeepTheHostPath) {
  test::FaultCapture capture;
  std::optional<plat::Mutex> outlives;
  {
    World w;
    // Made where no simulation runs and used only there: an ordinary lock, even while a world
    // runs.
    EXPECT_FALSE(foreignFaults([] {
      plat::Mutex local("local");
      plat::LockGuard g(local);
      plat::Semaphore s(1);
      s.wait();
    }));
    outlives.emplace("outlives");
    plat::LockGuard g(*outlives);
  }
  // Its world ended: the lock is an ordinary one again, until a new world takes it.
  EXPECT_FALSE(foreignFaults([&] { plat::LockGuard g(*outlives); }));
  {
    World w;
    plat::LockGuard g(*outlives);
    EXPECT_TRUE(foreignFaults([&] { outlives->tryLock(); }));
    try {
      w.advance(1);
    } catch (const plat::sim::Fault&) {
    }
  }
  ASSERT_EQ(capture.reports().size(), 1u);
  EXPECT_NE(capture.reports()[0].find("Mutex::tryLock on a thread the scheduler does not know"),
            std::string::npos);
}

}  // namespace
}  // namespace vemble

#ifdef __clang__
#pragma clang diagnostic pop
#endif
