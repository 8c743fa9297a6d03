#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/RunLoop.h"
#include "platform/Sync.h"
#include "platform/Types.h"

namespace vemble::plat {

enum class Qos { Background, Utility, Default, UserInitiated, UserInteractive };

// A queued job and the group it leaves once it has run, if any: a queue that keeps the two side
// by side wraps no job in another (a switch queues dozens, each wrapping one allocation).
struct QueuedJob {
  Task fn;
  Group* group = nullptr;
  void run() {
    struct Leave {
      Group* g;
      ~Leave() {
        if (g) g->leave();
      }
    } leave{group};
    fn();
  }
};

// A queue of jobs. Serial queues run one job at a time in FIFO order; global queues run jobs
// concurrently.
class Queue {
 public:
  virtual ~Queue() = default;
  void async(Task job) { push({std::move(job)}); }
  // Enters the group now and leaves it when the job has run.
  void async(Group& group, Task job) {
    group.enter();
    push({std::move(job), &group});
  }
  virtual std::string_view label() const = 0;

 protected:
  // Queues the job; it runs with QueuedJob::run.
  virtual void push(QueuedJob job) = 0;
};

struct Dispatch {
  virtual ~Dispatch() = default;
  // A labelled serial queue; every call creates a new queue.
  virtual std::shared_ptr<Queue> serial(std::string label, Qos qos) = 0;
  // The global concurrent queue of that quality of service.
  virtual Queue& global(Qos qos) = 0;
  // A detached thread running body.
  virtual void spawnThread(std::string name, Qos qos, Task body) = 0;
  // A run loop for a dedicated thread; call run() on that thread.
  virtual std::unique_ptr<RunLoop> makeThreadRunLoop(std::string name) = 0;
  // Sleeps the calling worker thread.
  virtual void sleep(double seconds) = 0;
  // The label of the queue running the calling thread ("" when none; "main" on the main thread).
  virtual std::string currentQueueLabel() const = 0;
};

}  // namespace vemble::plat
