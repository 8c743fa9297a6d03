// Faults of the simulated program (deadlocks, lock misuse, broken invariants, exceptions escaping a
// thread, desktop calls off their thread) are reported as failures of the running test with the
// scheduler's dump; the faulting thread ends, the main thread leaves through sim::Fault, and the
// next test runs in the same process.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Defaults.h"
#include "platform/Dispatch.h"
#include "platform/Platform.h"
#include "platform/sim/Desktop.h"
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

// The label doubles as the name of the queue's thread in a report, so the strings expected below
// must spell it the same way. Many callers drop the returned pointer right after async; the block
// they queued still has to run.
std::shared_ptr<plat::Queue> faultQueue(const std::string& label) {
  return plat::dispatch().serial(label, plat::Qos::Default);
}

// Runs `provoke` as the main thread of a fresh world; true when the main thread left through
// sim::Fault.
bool leavesThroughFault(const std::function<void(World&)>& provoke) {
  // The world is built outside the try, so when a fault unwinds `provoke`, the locals of the case
  // are destroyed first and the world last, on return.
  World w;
  try {
    provoke(w);
  } catch (const plat::sim::Fault&) {
    return true;
  }
  // Reached when `provoke` ran to its end, which the callers treat as a failed expectation.
  return false;
}

struct FaultCase {
  const char* name;
  std::function<void(World&)> provoke;
  // Each part is searched for on its own, so their order in the list is not checked. A part that
  // spans a newline pins two neighbouring lines of the dump.
  std::vector<std::string> reported;  // parts of the one report
};

TEST(SchedulerFaults, EachFaultIsReportedOnceAndTheMainThreadLeaves) {
  const std::vector<FaultCase> cases = {
      {"a deadlock found by a worker",
       [](World&) {
         // The count starts at zero and nothing signals it. The empty block on the other queue is
         // there to start a second thread, which then shows up in the dump as waiting on its idle
         // queue.
         plat::Semaphore never(0);
         faultQueue("com.vemble.test.idle")->async([] {});
         never.wait();
       },
       {"simulated desktop fault: deadlock: every thread waits and nothing can wake one",
        "thread 'main': waits on semaphore\n",
        "thread 'com.vemble.test.idle': waits on idle queue com.vemble.test.idle\n"}},
      {"a deadlock found by the main thread",
       [](World&) {
         plat::Mutex m("held");
         // The block returns without unlocking, so the worker goes back to its idle queue still
         // owning the mutex. The sleep that follows lets it get there first; without it the main
         // thread could take the lock itself.
         faultQueue("com.vemble.test.holder")->async([&] { m.lock(); });
         plat::dispatch().sleep(0.1);
         m.lock();
       },
       {"deadlock", "thread 'main': waits on held\n",
        "thread 'com.vemble.test.holder': waits on idle queue com.vemble.test.holder; holds "
        "'held'\n"}},
      {"a relock on the main thread",
       [](World&) {
         plat::Mutex m("HotkeyManager.lock");
         m.lock();
         m.lock();
       },
       {"relock of mutex 'HotkeyManager.lock' by its owner", "thread 'main': running"}},
      {"a relock on a worker",
       [](World& w) {
         plat::Mutex m("PieMenu.releaseLock");
         // The fault is raised on the worker, so the main thread learns of it in advance(), which
         // it leaves through sim::Fault.
         faultQueue("com.vemble.test.relock")->async([&] {
           plat::LockGuard g(m);
           m.lock();
         });
         w.advance(1);
       },
       {"relock of mutex 'PieMenu.releaseLock' by its owner",
        "thread 'com.vemble.test.relock': running; holds 'PieMenu.releaseLock'\n"}},
      {"an unlock by a thread that does not own the mutex",
       [](World& w) {
         plat::Mutex m("echoLock");
         m.lock();
         // The main thread owns the lock while it waits in advance(). The expected text starts at
         // "; holds" so that it does not depend on how that wait is worded.
         faultQueue("com.vemble.test.unlocker")->async([&] { m.unlock(); });
         w.advance(1);
       },
       {"unlock of mutex 'echoLock' by a thread that does not own it",
        "; holds 'echoLock'\n  thread 'com.vemble.test.unlocker': running\n"}},
      {"an unlock by a non-owner in a destructor",
       [](World& w) {
         plat::Mutex m("sentLock");
         // The worker keeps the mutex after its block ends. The guard that adopts it on the main
         // thread takes no lock and merely unlocks in its destructor; destructors are noexcept by
         // default, so the fault is reported there and the exception has to come later.
         faultQueue("com.vemble.test.keeper")->async([&] { m.lock(); });
         w.advance(0.1);
         { plat::LockGuard adopted(m, std::adopt_lock); }
         w.advance(1);  // the main thread leaves at its next wait
       },
       {"unlock of mutex 'sentLock' by a thread that does not own it", "thread 'main': running\n"}},
      {"a lock-order cycle over three threads",
       [](World& w) {
         plat::Mutex a("A"), b("B"), c("C");
         auto nest = [&](double at, plat::Mutex& first, plat::Mutex& second) {
           // `at` is copied because the parameter is gone when the block runs. The mutexes are
           // captured by reference and belong to the enclosing case, which stays in advance()
           // meanwhile.
           return [&, at] {
             plat::dispatch().sleep(at);
             plat::LockGuard g1(first);
             plat::LockGuard g2(second);
           };
         };
         // The staggered starts keep the three nestings apart, so no thread blocks on another. The
         // cycle is found from the remembered orders alone: A before B at 0.1, B before C at 0.2,
         // then C before A at 0.3 closes it. The clock starts at 1000 s, hence 1000.3 in the
         // report.
         faultQueue("com.vemble.test.ab")->async(nest(0.1, a, b));
         faultQueue("com.vemble.test.bc")->async(nest(0.2, b, c));
         faultQueue("com.vemble.test.ca")->async(nest(0.3, c, a));
         w.advance(1);
       },
       {"lock-order cycle: 'C' -> 'A' -> 'B' -> 'C'\n"
        "    'C' held while taking 'A': thread 'com.vemble.test.ca' at 1000.3 s, now\n"
        "    'A' held while taking 'B': thread 'com.vemble.test.ab' at 1000.1 s\n"
        "    'B' held while taking 'C': thread 'com.vemble.test.bc' at 1000.2 s\n"}},
      {"an inversion of a declared lock order",
       [](World& w) {
         // With the order declared up front, a single nesting the other way round is enough; no
         // thread has to take the pair in the declared order first.
         w.scheduler().declareLockOrder("HotkeyManager.lock", "PieMenu.releaseLock");
         plat::Mutex hotkeys("HotkeyManager.lock");
         plat::Mutex release("PieMenu.releaseLock");
         plat::LockGuard a(release);
         plat::LockGuard b(hotkeys);
       },
       {"lock order: 'HotkeyManager.lock' taken while holding 'PieMenu.releaseLock'"}},
      {"a main-thread desktop call from a queue",
       [](World& w) {
         // The pid is fetched on the main thread and copied into the block, which leaves hide() as
         // the one desktop call made from the queue.
         Pid finder = w.desktop().finderPid();
         faultQueue("com.example.offmain")->async([finder] { plat::apps().hide(finder); });
         w.advance(1);
       },
       {"desktop: Apps::hide is main-thread only; called on 'com.example.offmain'"}},
      {"a broken invariant on a worker",
       [](World& w) {
         // The check sees each matching effect before it happens and answers with a message if the
         // invariant is broken, or an empty string if it holds. Setting "other" passes through it
         // unharmed, so the single report must come from the worker's write.
         w.journal().beforeEffect("defaults", "set", [](const plat::sim::Effect& e) {
           return e.args.starts_with("frozenV1=") ? std::string("frozenV1 is written only on main")
                                                  : std::string();
         });
         plat::defaults().set("other", 1);
         faultQueue("com.vemble.test.writer")->async([] { plat::defaults().set("frozenV1", 2); });
         w.advance(1);
       },
       {"broken invariant at defaults.set \"frozenV1=2\" on thread 'com.vemble.test.writer': "
        "frozenV1 is written only on main"}},
      {"a broken invariant on the main thread",
       [](World& w) {
         w.journal().beforeEffect("notes", "", [](const plat::sim::Effect& e) {
           return e.args == "Bad" ? std::string("nobody posts Bad") : std::string();
         });
         // "Good" gets an empty answer and goes through; "Bad" faults inside post() itself, so
         // this case needs no advance().
         plat::notes().post("Good");
         plat::notes().post("Bad");
       },
       {"broken invariant at notes.post \"Bad\" on thread 'main': nobody posts Bad"}},
      {"an exception escaping a thread",
       [](World& w) {
         faultQueue("com.vemble.test.thrower")->async([] { throw std::runtime_error("boom"); });
         w.advance(1);
       },
       {"thread 'com.vemble.test.thrower' ended with an exception: boom"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh capture for each case keeps the count at one. The ASSERT on that count also guards
    // the reports()[0] below, since it leaves the test when there is no report.
    test::FaultCapture capture;
    EXPECT_TRUE(leavesThroughFault(c.provoke));
    ASSERT_EQ(capture.reports().size(), 1u);
    for (const auto& part : c.reported)
      EXPECT_NE(capture.reports()[0].find(part), std::string::npos) << "no \"" << part << "\" in:\n"
                                                                    << capture.reports()[0];
  }
}

TEST(SchedulerFaults, AFaultFailsTheRunningTest) {
  // A fault on a worker is a failure of the test, reported from that thread...
  bool left = false;
  // No FaultCapture is installed here, so the fault becomes a real test failure. It is raised on
  // the worker's thread, and the plain macro intercepts failures of the calling thread alone,
  // hence the all-threads form.
  EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(left = leavesThroughFault([](World& w) {
                                           plat::Mutex m("m");
                                           faultQueue("com.vemble.test.q")->async([&] {
                                             plat::LockGuard g(m);
                                             m.lock();
                                           });
                                           w.advance(1);
                                         }),
                                         "relock of mutex 'm' by its owner");
  EXPECT_TRUE(left);
  // ...and one on the main thread too.
  left = false;
  // The main thread is the one that finds this deadlock, so the failure comes from the calling
  // thread and the plain macro catches it.
  EXPECT_NONFATAL_FAILURE(left = leavesThroughFault([](World&) {
                            plat::Semaphore never(0);
                            never.wait();
                          }),
                          "deadlock");
  EXPECT_TRUE(left);
}

TEST(SchedulerFaults, TheFaultingThreadEndsAndTheOthersAreEndedWithTheWorld) {
  test::FaultCapture capture;
  // Declared outside the world's scope because the blocks write to it and it is read after the
  // world has ended their threads.
  std::vector<std::string> seen;
  {
    World w;
    plat::Mutex m("m");
    // Under a seed the main thread may leave at any primitive after the fault, a yield point too.
    try {
      auto faulty = faultQueue("com.vemble.test.faulty");
      faulty->async([&] {
        plat::LockGuard g(m);
        m.lock();
      });
      // Queued behind the faulting block on the same serial queue: it must not run, since the
      // thread that would run it has ended.
      faulty->async([&] { seen.push_back("after the fault, same queue"); });
      // Due at 100 s while the main thread advances 1 s at most, so this thread is still asleep
      // when the world is destroyed and must end without reaching its push_back.
      faultQueue("com.vemble.test.sleeper")->async([&] {
        plat::dispatch().sleep(100);
        seen.push_back("sleeper woke");
      });
      w.advance(1);
      seen.push_back("advance returned");
    } catch (const plat::sim::Fault& f) {
      seen.push_back("main left");
      EXPECT_EQ(f.report, capture.reports().at(0));
    }
    // The ending thread's guard released the lock.
    EXPECT_TRUE(m.tryLock());
    // Balances the tryLock above, so the mutex is free when it is destroyed.
    m.unlock();
  }
  EXPECT_EQ(seen, std::vector<std::string>{"main left"});
}

// The wake-ups at 0.1, 0.2 and 0.3 s are distinct, so the order 0, 1, 2 follows from virtual time
// and not from the seed. The clock again starts at 1000 s: nothing carries over from earlier
// worlds.
TEST(SchedulerFaults, AWorldAfterFaultsRunsNormally) {
  World w;
  plat::Mutex m("m");
  std::vector<int> got;
  for (int i = 0; i < 3; ++i)
    faultQueue("com.vemble.test.after" + std::to_string(i))->async([&, i] {
      plat::dispatch().sleep(0.1 * (i + 1));
      plat::LockGuard g(m);
      got.push_back(i);
    });
  w.advance(1);
  EXPECT_EQ(got, (std::vector<int>{0, 1, 2}));
  EXPECT_DOUBLE_EQ(w.now(), 1001.0);
}

TEST(SchedulerFaultsDeath, WithoutAHandlerAFaultPrintsItsReportAndAborts) {
  // The threadsafe style runs the statement in a freshly started process, so removing the fault
  // handler there does not affect the tests that follow in this one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        plat::sim::setFaultHandler(nullptr);
        World w;
        plat::Mutex m("HotkeyManager.lock");
        m.lock();
        m.lock();
      },
      "relock of mutex 'HotkeyManager.lock'(.|\n)*thread 'main': running");
}

TEST(SchedulerFaultsDeath, TheWatchdogEndsABusyLoopThatKeepsTheBaton) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        World w(World::Options{.watchdog = 0.2});
        faultQueue("com.vemble.test.spin")->async([] {
          // volatile makes each test of the flag a real read, so the compiler may not drop the
          // loop. The thread reaches no scheduler call, so virtual time stays at 1000 s although
          // the main thread asked for 5 more; the limit is measured in real time.
          volatile bool spin = true;
          while (spin) {
          }
        });
        w.advance(5);
      },
      "watchdog: thread 'com.vemble.test.spin' has kept the baton for 0.2 s of real "
      "time(.|\n)*virtual time 1000 s");
}

}  // namespace
}  // namespace vemble

#ifdef __clang__
#pragma clang diagnostic pop
#endif
