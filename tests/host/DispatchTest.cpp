// Real threads: serial queues, global pools, detached threads and dedicated run loops.
#include "platform/host/HostDispatch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Sync.h"
#include "platform/host/HostClock.h"
#include "platform/host/PollRunLoop.h"

namespace vemble::plat::host {
namespace {

using ::testing::ElementsAre;

// A generous cap for waits on real threads; reaching it is the failure, not its length.
double later() {
  // An absolute time on the media clock, not a duration. It is worked out anew at each call, so a
  // test with several waits gives each of them the full allowance.
  return HostClock().media() + 20;
}

TEST(HostDispatch, SerialQueueRunsJobsInOrderOneAtATimeEvenAfterItIsDropped) {
  HostDispatch dispatch;
  std::vector<int> order;
  std::atomic<int> running{0}, overlap{0};
  Semaphore done(0);
  {
    auto q = dispatch.serial("com.vemble.test", Qos::UserInteractive);
    for (int i = 0; i < 100; ++i) {
      // The loop variable is copied because the job may run after the loop has moved on;
      // everything else outlives the queue and is taken by reference.
      q->async([&, i] {
        // fetch_add returns the value before the addition, so a job that starts while another is
        // between its add and its subtract sees 1 and counts an overlap.
        if (running.fetch_add(1) != 0) ++overlap;
        order.push_back(i);  // unguarded on purpose: a serial queue needs no lock
        running.fetch_sub(1);
        // Signalled after the push and the decrement, so once the wait below succeeds the test
        // thread can read the vector without a lock.
        if (i == 99) done.signal();
      });
    }
  }  // dropped with jobs still queued
  // The queue handle is already gone here, so this wait succeeds only if the queued jobs outlive
  // it.
  ASSERT_TRUE(done.waitUntil(later()));
  EXPECT_EQ(overlap.load(), 0);
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

TEST(HostDispatch, QueueLabelsAndThreadNames) {
  HostDispatch dispatch;
  // Asked from the test's own thread, outside any job.
  EXPECT_EQ(dispatch.currentQueueLabel(), "main");
  auto q = dispatch.serial("com.vemble.ax.4242", Qos::UserInteractive);
  std::string label, name;
  Semaphore done(0);
  q->async([&] {
    label = dispatch.currentQueueLabel();
    char buf[32] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    name = buf;
    done.signal();
  });
  ASSERT_TRUE(done.waitUntil(later()));
  // The label keeps all 18 characters, while the thread name loses the last three, "242".
  EXPECT_EQ(label, "com.vemble.ax.4242");
  EXPECT_EQ(name, "com.vemble.ax.4");  // the kernel keeps 15 characters

  std::string globalLabel;
  dispatch.global(Qos::Utility).async([&] {
    globalLabel = dispatch.currentQueueLabel();
    // The semaphore is shared by the three parts of this test; each wait takes the one signal its
    // job gave, leaving the count at zero for the next.
    done.signal();
  });
  ASSERT_TRUE(done.waitUntil(later()));
  EXPECT_EQ(globalLabel, "global.utility");

  // A starting value other than the empty string, so the final check proves that the thread really
  // stored an empty label.
  std::string threadLabel = "unset";
  dispatch.spawnThread("com.vemble.hotkeys", Qos::UserInteractive, [&] {
    threadLabel = dispatch.currentQueueLabel();
    done.signal();
  });
  ASSERT_TRUE(done.waitUntil(later()));
  // A spawned thread belongs to no queue, so the name it was given does not show up as a queue
  // label.
  EXPECT_EQ(threadLabel, "");
}

// Jobs that wait for each other finish only when the pool runs them side by side.
TEST(HostDispatch, GlobalQueueRunsBlockingJobsConcurrently) {
  HostDispatch dispatch;
  constexpr int kJobs = 8;
  Semaphore arrived(0), release(0);
  Group group;
  for (int i = 0; i < kJobs; ++i) {
    dispatch.global(Qos::UserInitiated).async(group, [&] {
      arrived.signal();
      release.wait();
    });
  }
  // No job is released before all eight have arrived. With fewer threads than jobs, the remaining
  // jobs would stay queued behind the blocked ones and this wait would time out.
  for (int i = 0; i < kJobs; ++i)
    ASSERT_TRUE(arrived.waitUntil(later())) << "job " << i << " never started";
  for (int i = 0; i < kJobs; ++i) release.signal();
  EXPECT_TRUE(group.waitUntil(later()));
}

// A group is left once its job has run, on either kind of queue, among jobs of no group; a serial
// queue keeps them in order.
TEST(HostDispatch, AGroupIsLeftOnceItsJobsHaveRun) {
  HostDispatch dispatch;
  auto serial = dispatch.serial("com.vemble.grouped", Qos::Default);
  std::mutex m;
  std::vector<int> ran;
  Semaphore loose(0);
  for (Queue* queue : {serial.get(), &dispatch.global(Qos::Default)}) {
    SCOPED_TRACE(std::string(queue->label()));
    Group group;
    // No lock is needed: the previous round's grouped jobs have all finished, and the new ones are
    // not queued yet.
    ran.clear();
    for (int i = 0; i < 6; ++i) {
      // Jobs 1, 3 and 5 go in without the group; 0, 2 and 4 go in with it and are the ones
      // recorded.
      if (i % 2) {
        queue->async([&loose] { loose.signal(); });
        continue;
      }
      queue->async(group, [&, i] {
        std::lock_guard g(m);
        ran.push_back(i);
      });
    }
    ASSERT_TRUE(group.waitUntil(later()));
    // The group says nothing about the loose jobs, so they are waited for separately. This also
    // brings the semaphore back to zero before the next queue's round.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(loose.waitUntil(later()));
    std::lock_guard g(m);
    // The global queue may finish its jobs in any order. The serial queue's result is left
    // unsorted so that the comparison checks its order too.
    if (queue != serial.get()) std::sort(ran.begin(), ran.end());
    EXPECT_EQ(ran, (std::vector<int>{0, 2, 4}));
  }
}

TEST(HostDispatch, GroupNotifyRunsOnTheGivenQueueOnceAllLeft) {
  HostDispatch dispatch;
  auto q = dispatch.serial("com.vemble.notify", Qos::Default);
  Group group;
  std::atomic<int> finished{0};
  std::string notifiedOn;
  Semaphore notified(0);
  // All four jobs are queued before the notification is registered; the count of 4 checked inside
  // it depends on that order.
  for (int i = 0; i < 4; ++i) dispatch.global(Qos::Default).async(group, [&] { ++finished; });
  group.notify(*q, [&] {
    notifiedOn = dispatch.currentQueueLabel();
    EXPECT_EQ(finished.load(), 4);
    notified.signal();
  });
  ASSERT_TRUE(notified.waitUntil(later()));
  EXPECT_EQ(notifiedOn, "com.vemble.notify");
}

// Runs a loop on its own thread for the length of each test. Tests post from the test thread while
// tasks run on the loop's thread, so the record of what ran is guarded by the mutex.
class ThreadRunLoopTest : public ::testing::Test {
 protected:
  ThreadRunLoopTest() : loop(dispatch.makeThreadRunLoop("test")) {
    // Started in the constructor body, when the members declared after the thread, the mutex and
    // the record, already exist for the loop's tasks to use.
    thread = std::thread([this] { loop->run(); });
  }
  ~ThreadRunLoopTest() override {
    // The stop must come before the join, which waits for run() to return, and both before the
    // members are destroyed.
    loop->stop();
    thread.join();
  }
  // Waits until the loop has run everything posted so far.
  void settle() {
    // Relies on posted tasks running in order. A failed assertion here leaves only this helper,
    // not the test that called it.
    Semaphore s(0);
    loop->post([&] { s.signal(); });
    ASSERT_TRUE(s.waitUntil(later()));
  }

  HostDispatch dispatch;
  std::unique_ptr<RunLoop> loop;
  std::thread thread;
  std::mutex m;
  std::vector<std::string> ran;
  Task note(std::string label) {
    return [this, label] {
      std::lock_guard g(m);
      ran.push_back(label);
    };
  }
};

TEST_F(ThreadRunLoopTest, OrdersEntriesAndSkipsCancelledOnes) {
  Semaphore done(0);
  auto cancelled = loop->postAfter(0.02, note("cancelled"));
  // Queued before the 40 ms entry but due after it, so the expected order shows that due time
  // decides, not the order of the calls.
  loop->postAfter(0.06, [&] {
    note("delay 60 ms")();
    done.signal();
  });
  loop->postAfter(0.04, note("delay 40 ms"));
  loop->post(note("post"));
  // The cancelled entry was due at 20 ms, well before the 60 ms one that ends the wait, so a
  // cancel without effect would show in the record.
  cancelled->cancel();
  ASSERT_TRUE(done.waitUntil(later()));
  std::lock_guard g(m);
  EXPECT_THAT(ran, ElementsAre("post", "delay 40 ms", "delay 60 ms"));
}

TEST_F(ThreadRunLoopTest, RunsOnItsOwnThreadAndTimersStopWithTheirToken) {
  std::atomic<bool> current{false};
  std::atomic<int> ticks{0};
  Semaphore third(0);
  Token timer = loop->repeating(0.005, 0, kCommonModes, [&] {
    current = loop->isCurrent();
    // Compared with equality so that later ticks, which may come before the reset, do not signal
    // again.
    if (++ticks == 3) third.signal();
  });
  ASSERT_TRUE(third.waitUntil(later()));
  timer.reset();
  // Lets a tick that was already under way finish before the count is taken. The 30 ms sleep then
  // spans six periods of 5 ms, in which a live timer would raise it.
  settle();
  int after = ticks.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  settle();
  EXPECT_TRUE(current.load());
  EXPECT_FALSE(loop->isCurrent());
  EXPECT_EQ(ticks.load(), after);
}

// Level-triggered: a watch that stayed would be called again and again for an unread event.
TEST(PollRunLoop, AWatchThatAnswersDoneIsRemoved) {
  IoThread io("test.io");
  UniqueFd event(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  // The descriptor's number is noted before ownership moves into the watch, so that the test can
  // still write to it.
  int raw = event.get();
  std::atomic<int> calls{0};
  Token watch = io.loop().watchFd(std::move(event), [&] {
    ++calls;
    return false;  // leaves the event unread
  });
  uint64_t one = 1;
  ASSERT_EQ(::write(raw, &one, sizeof one), 8);
  // Each round trip gives the loop another chance to poll the unread event; a watch still in place
  // would push the count past 1.
  for (int round = 0; round < 3; ++round) {
    Semaphore s(0);
    io.loop().post([&] { s.signal(); });
    ASSERT_TRUE(s.waitUntil(later()));
  }
  EXPECT_EQ(calls.load(), 1);
}

TEST(PollRunLoop, ResettingAWatchWaitsForItsRunningHandler) {
  IoThread io("test.io");
  UniqueFd event(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  int raw = event.get();
  Semaphore started(0);
  std::atomic<bool> finished{false};
  Token watch = io.loop().watchFd(std::move(event), [&] {
    // Reading sets the eventfd's counter back to zero, so the watch, which stays because the
    // handler returns true, is not called again for the same write.
    uint64_t count;
    (void)::read(raw, &count, sizeof count);
    // Signalled before the sleep, so the reset below happens while the handler is still running. A
    // reset that did not wait would find the flag still false.
    started.signal();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    finished = true;
    return true;
  });
  uint64_t one = 1;
  ASSERT_EQ(::write(raw, &one, sizeof one), 8);
  ASSERT_TRUE(started.waitUntil(later()));
  watch.reset();
  EXPECT_TRUE(finished.load());  // what the handler uses may be freed now
}

}  // namespace
}  // namespace vemble::plat::host
