/*
 * Runs queue jobs on threads of the virtual-time scheduler. A push appends to a deque, then spawns
 * or wakes a worker when one is needed; the worker takes jobs from the front and runs them through
 * Impl::runJob, which tells the observer. The deques and idle marks have no lock, so the code
 * relies on the scheduler running one registered thread at a time. Queues and workers refer to
 * Impl, which must outlive them.
 */
#include "platform/sim/SimDispatch.h"

#include <deque>

#include "platform/sim/SimRunLoop.h"

namespace vemble::plat::sim {

namespace {
// Set first in each thread body spawned here; empty on a thread that never set it.
thread_local std::string tQueueLabel;

const char* qosName(Qos q) {
  switch (q) {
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
  return "?";
}
}  // namespace

struct SimDispatch::Impl {
  Scheduler& sched;
  JobObserver observer;
  std::unique_ptr<Queue> globals[5];
  explicit Impl(Scheduler& s) : sched(s) {}

  void runJob(const std::string& label, QueuedJob& job) {
    if (observer.started) observer.started(label);
    job.run();
    if (observer.ended) observer.ended(label);
  }
};

namespace {

// The state of a serial queue; shared with its thread so queued jobs still run after the queue is
// dropped.
struct SerialState {
  std::string label;
  std::deque<QueuedJob> jobs;
  detail::WaitList idle;
  bool idleWaiting = false;
  bool started = false;
};

class SimSerialQueue final : public Queue {
 public:
  SimSerialQueue(SimDispatch::Impl& d, std::string label)
      : d_(d), s_(std::make_shared<SerialState>()) {
    s_->label = std::move(label);
    // The simulated desktop's own queues deliver its notices as one step of the desktop, not a
    // point where the program's threads interleave.
    internal_ = s_->label.starts_with("sim.");
  }
  std::string_view label() const override { return s_->label; }

 private:
  // The first push creates the thread, so an unused queue has none. Later pushes wake it only when
  // idleWaiting says it is blocked; while a job runs, appending is enough, since the loop looks at
  // the deque again before blocking.
  void push(QueuedJob job) override {
    d_.sched.requireKnownThread("Queue::async");
    s_->jobs.push_back(std::move(job));
    if (!s_->started) {
      s_->started = true;
      auto* d = &d_;
      d_.sched.spawn(s_->label, [d, s = s_] {
        tQueueLabel = s->label;
        for (;;) {
          while (s->jobs.empty()) {
            s->idleWaiting = true;
            d->sched.block(s->idle, std::nullopt, "idle queue " + s->label);
            s->idleWaiting = false;
          }
          // Taken out of the deque before it runs, as the job may itself push to this queue.
          QueuedJob next = std::move(s->jobs.front());
          s->jobs.pop_front();
          d->runJob(s->label, next);
        }
      });
    } else if (s_->idleWaiting) {
      d_.sched.wakeOne(s_->idle);
    }
    if (!internal_) d_.sched.yieldPoint("Queue::async");
  }

  SimDispatch::Impl& d_;
  std::shared_ptr<SerialState> s_;
  bool internal_ = false;
};

class SimGlobalQueue final : public Queue {
 public:
  SimGlobalQueue(SimDispatch::Impl& d, Qos qos)
      : d_(d), label_(std::string("global.") + qosName(qos)) {}
  std::string_view label() const override { return label_; }

 private:
  void push(QueuedJob job) override {
    d_.sched.requireKnownThread("Queue::async");
    jobs_.push_back(std::move(job));
    // The count drops here rather than in the woken worker. With one idle worker and two pushes
    // before it runs, the first push takes the count from 1 to 0 and the second spawns a worker
    // instead of counting on the same one.
    if (idleCount_ > 0) {
      --idleCount_;
      d_.sched.wakeOne(idle_);
    } else {
      spawnWorker();
    }
    d_.sched.yieldPoint("Queue::async");
  }

  void spawnWorker() {
    std::string name = label_ + "#" + std::to_string(++workers_);
    d_.sched.spawn(name, [this] {
      tQueueLabel = label_;
      for (;;) {
        // Another worker may have taken the job by the time this one resumes, so it checks again
        // and counts itself idle once more.
        while (jobs_.empty()) {
          ++idleCount_;  // async() takes the count back when it wakes this worker
          d_.sched.block(idle_, std::nullopt, "idle " + label_);
        }
        QueuedJob next = std::move(jobs_.front());
        jobs_.pop_front();
        d_.runJob(label_, next);
      }
    });
  }

  SimDispatch::Impl& d_;
  std::string label_;
  std::deque<QueuedJob> jobs_;
  detail::WaitList idle_;
  int idleCount_ = 0;
  int workers_ = 0;
};

}  // namespace

SimDispatch::SimDispatch(Scheduler& sched) : impl_(std::make_unique<Impl>(sched)) {}
SimDispatch::~SimDispatch() = default;

std::shared_ptr<Queue> SimDispatch::serial(std::string label, Qos) {
  return std::make_shared<SimSerialQueue>(*impl_, std::move(label));
}

Queue& SimDispatch::global(Qos qos) {
  static_assert(static_cast<int>(Qos::UserInteractive) == 4);
  auto& slot = impl_->globals[static_cast<int>(qos)];
  if (!slot) slot = std::make_unique<SimGlobalQueue>(*impl_, qos);
  return *slot;
}

void SimDispatch::spawnThread(std::string name, Qos, Task body) {
  impl_->sched.requireKnownThread("Dispatch::spawnThread");
  impl_->sched.spawn(name, [name, body = std::move(body)] {
    tQueueLabel = name;
    body();
  });
}

std::unique_ptr<RunLoop> SimDispatch::makeThreadRunLoop(std::string name) {
  return std::make_unique<SimRunLoop>(impl_->sched, std::move(name));
}

void SimDispatch::sleep(double seconds) {
  impl_->sched.sleepFor(seconds, "Dispatch::sleep");
}

std::string SimDispatch::currentQueueLabel() const {
  if (impl_->sched.onMainThread()) return "main";
  return tQueueLabel;
}

// Workers hold a pointer to their queue, so they must have stopped before this call. The next
// global() builds a new queue, whose workers count from #1 again.
void SimDispatch::endProgram() {
  for (auto& slot : impl_->globals) slot.reset();
}

void SimDispatch::setJobObserver(JobObserver o) {
  impl_->observer = std::move(o);
}

}  // namespace vemble::plat::sim
