#pragma once

#include <memory>
#include <string>

#include "platform/Dispatch.h"
#include "platform/sim/Scheduler.h"

namespace vemble::plat::sim {

// Queues and threads on the virtual-time scheduler: a serial queue is one registered thread, a
// global queue a pool that grows on demand.
class SimDispatch final : public Dispatch {
 public:
  explicit SimDispatch(Scheduler& sched);
  ~SimDispatch() override;

  std::shared_ptr<Queue> serial(std::string label, Qos qos) override;
  Queue& global(Qos qos) override;
  void spawnThread(std::string name, Qos qos, Task body) override;
  std::unique_ptr<RunLoop> makeThreadRunLoop(std::string name) override;
  void sleep(double seconds) override;
  std::string currentQueueLabel() const override;

  // Called when a job starts and ends on a queue (the world's journal).
  struct JobObserver {
    std::function<void(std::string_view label)> started, ended;
  };
  void setJobObserver(JobObserver o);
  // The program ended: its global queues start afresh (their workers are gone).
  void endProgram();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace vemble::plat::sim
