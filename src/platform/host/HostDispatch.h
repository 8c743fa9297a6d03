#pragma once

#include <array>
#include <memory>
#include <string>
#include <thread>

#include "platform/Dispatch.h"

namespace vemble::plat::host {

// Real threads. A serial queue is one thread with a FIFO of jobs; jobs already queued still run
// after the queue object is dropped, then the thread ends. A global queue is a pool per quality
// of service that adds a thread whenever a job arrives and no worker is idle (jobs may block on
// each other, as the ghost check's group does), up to a cap, and lets idle workers go after a
// while. Qualities of service only name the threads; priorities are left to the system.
class HostDispatch final : public Dispatch {
 public:
  HostDispatch();  // on the main thread: it answers "main" there
  ~HostDispatch() override;

  std::shared_ptr<Queue> serial(std::string label, Qos qos) override;
  Queue& global(Qos qos) override;
  void spawnThread(std::string name, Qos qos, Task body) override;
  std::unique_ptr<RunLoop> makeThreadRunLoop(std::string name) override;
  void sleep(double seconds) override;
  std::string currentQueueLabel() const override;

  class GlobalQueue;

 private:
  std::array<std::unique_ptr<GlobalQueue>, 5> globals_;
  std::thread::id mainThread_;
};

}  // namespace vemble::plat::host
