/*
 * Runs jobs on detached threads, each queue worker sharing ownership of a State block with the
 * queue object that feeds it. A push appends under the state's mutex and wakes or adds a worker,
 * which takes jobs from the front and runs them unlocked. Dropping a queue only sets a flag and
 * wakes the workers, so they can finish what is queued after the object is gone. Queue workers
 * record their label in a thread-local, which is how a job can ask where it runs.
 */
#include "platform/host/HostDispatch.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/host/PollRunLoop.h"

namespace vemble::plat::host {

namespace {

thread_local std::string tQueueLabel;

// Runs one job with the lock released; the job's captures are destroyed before relocking.
void runUnlocked(std::unique_lock<std::mutex>& lock, std::deque<QueuedJob>& jobs) {
  // The caller holds the lock and has checked that jobs is not empty. The job is moved out before
  // unlocking because a push from another thread may change the deque meanwhile.
  QueuedJob job = std::move(jobs.front());
  jobs.pop_front();
  lock.unlock();
  job.run();
  // A capture may own the last reference to this very queue, whose destructor takes the same
  // mutex; destroying it with the lock held would deadlock.
  job.fn = nullptr;
  lock.lock();
}

class SerialQueue final : public Queue {
 public:
  SerialQueue(std::string label) : state_(std::make_shared<State>()) {
    state_->label = std::move(label);
    std::thread([s = state_] {
      nameThread(s->label);
      tQueueLabel = s->label;
      std::unique_lock lock(s->m);
      for (;;) {
        s->cv.wait(lock, [&] { return !s->jobs.empty() || s->dropped; });
        // The wait ends with no jobs only when dropped is set. With two jobs left at the drop, the
        // loop runs both before it returns here.
        if (s->jobs.empty()) return;  // dropped and drained
        runUnlocked(lock, s->jobs);
      }
    }).detach();
  }
  ~SerialQueue() override {
    {
      std::lock_guard g(state_->m);
      state_->dropped = true;
    }
    state_->cv.notify_one();
  }
  std::string_view label() const override { return state_->label; }

 private:
  void push(QueuedJob job) override {
    {
      std::lock_guard g(state_->m);
      state_->jobs.push_back(std::move(job));
    }
    state_->cv.notify_one();
  }
  struct State {
    std::mutex m;
    std::condition_variable cv;
    std::deque<QueuedJob> jobs;
    bool dropped = false;
    std::string label;
  };
  std::shared_ptr<State> state_;
};

const char* qosName(Qos qos) {
  switch (qos) {
    case Qos::Background:
      return "background";
    case Qos::Utility:
      return "utility";
    case Qos::Default:
      return "default";
    case Qos::UserInitiated:
      return "user-initiated";
    case Qos::UserInteractive:
      return "user-interactive";
  }
  return "default";
}

}  // namespace

class HostDispatch::GlobalQueue final : public Queue {
 public:
  explicit GlobalQueue(Qos qos) : state_(std::make_shared<State>()) {
    state_->label = std::string("global.") + qosName(qos);
  }
  ~GlobalQueue() override {
    {
      std::lock_guard g(state_->m);
      state_->closing = true;
    }
    state_->cv.notify_all();
  }
  std::string_view label() const override { return state_->label; }

 private:
  void push(QueuedJob job) override {
    bool spawn = false;
    {
      std::lock_guard g(state_->m);
      state_->jobs.push_back(std::move(job));
      // Counting the thread under the lock, before it exists, keeps simultaneous pushes from
      // passing the cap. At the cap with nobody idle, the job waits until a busy worker loops
      // round and finds it.
      if (state_->idle == 0 && state_->threads < kMaxThreads) {
        ++state_->threads;
        spawn = true;
      }
    }
    if (spawn) {
      std::thread([s = state_] { work(*s); }).detach();
    } else {
      state_->cv.notify_one();
    }
  }

  static constexpr int kMaxThreads = 64;
  static constexpr std::chrono::seconds kIdleExit{10};
  struct State {
    std::mutex m;
    std::condition_variable cv;
    std::deque<QueuedJob> jobs;
    int threads = 0, idle = 0;
    bool closing = false;
    std::string label;
  };

  static void work(State& s) {
    nameThread(s.label);
    tQueueLabel = s.label;
    std::unique_lock lock(s.m);
    for (;;) {
      if (s.jobs.empty()) {
        if (s.closing) break;
        ++s.idle;
        bool woken = s.cv.wait_for(lock, kIdleExit, [&] { return !s.jobs.empty() || s.closing; });
        --s.idle;
        // False from wait_for means ten seconds passed without work; true with no jobs means the
        // queue is closing. Either way the worker leaves.
        if (!woken || s.jobs.empty()) break;
      }
      runUnlocked(lock, s.jobs);
    }
    --s.threads;
  }

  std::shared_ptr<State> state_;
};

HostDispatch::HostDispatch() : mainThread_(std::this_thread::get_id()) {
  // global() indexes this array by the enum's value, so the Qos values must stay 0 to 4.
  for (int q = 0; q < 5; ++q) globals_[q] = std::make_unique<GlobalQueue>(static_cast<Qos>(q));
}

HostDispatch::~HostDispatch() = default;

std::shared_ptr<Queue> HostDispatch::serial(std::string label, Qos /*qos*/) {
  return std::make_shared<SerialQueue>(std::move(label));
}

Queue& HostDispatch::global(Qos qos) {
  return *globals_[static_cast<size_t>(qos)];
}

void HostDispatch::spawnThread(std::string name, Qos /*qos*/, Task body) {
  std::thread([name = std::move(name), body = std::move(body)] {
    nameThread(name);
    body();
  }).detach();
}

std::unique_ptr<RunLoop> HostDispatch::makeThreadRunLoop(std::string name) {
  return std::make_unique<PollRunLoop>(std::move(name));
}

void HostDispatch::sleep(double seconds) {
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

std::string HostDispatch::currentQueueLabel() const {
  if (!tQueueLabel.empty()) return tQueueLabel;
  return std::this_thread::get_id() == mainThread_ ? "main" : "";
}

}  // namespace vemble::plat::host
