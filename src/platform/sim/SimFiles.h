#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/posix/PosixFiles.h"
#include "platform/sim/Journal.h"
#include "platform/sim/SimRunLoop.h"

namespace vemble::plat::sim {

// Real files inside the world's folder; folder watches fire for the program's own writes and for
// World-scripted touches, delivered on the main thread.
class SimFiles final : public PosixFiles {
 public:
  SimFiles(SimRunLoop& main, Journal& j) : main_(main), j_(j) {}

  Expected<std::string, std::string> read(std::string_view path) override;
  Expected<bool, std::string> write(std::string_view path, std::string_view data,
                                    unsigned mode = 0644) override;
  Expected<bool, std::string> append(std::string_view path, std::string_view data, bool create,
                                     unsigned mode = 0644) override;
  Expected<bool, std::string> remove(std::string_view path) override;
  Token watchDir(std::string_view dir, uint32_t events, Task onMain) override;

  // Another process changed an entry of a folder.
  void touch(std::string_view path, WatchEvent event = WatchEvent::Write);
  // Opening this file fails (as without permission): reads and appends fail and leave it as it
  // is. Replacing it with write() still works, since that needs only its folder.
  void setUnopenable(std::string path, bool unopenable) {
    if (unopenable)
      unopenable_.insert(std::move(path));
    else
      unopenable_.erase(path);
  }

 private:
  struct Watch {
    std::string dir;
    uint32_t events;
    Task fn;
    bool removed = false;
  };
  void notify(std::string_view path, WatchEvent event);
  SimRunLoop& main_;
  Journal& j_;
  std::set<std::string, std::less<>> unopenable_;
  std::shared_ptr<std::vector<std::shared_ptr<Watch>>> watches_ =
      std::make_shared<std::vector<std::shared_ptr<Watch>>>();
};

}  // namespace vemble::plat::sim
