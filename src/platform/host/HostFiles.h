#pragma once

#include "platform/RunLoop.h"
#include "platform/host/PollRunLoop.h"
#include "platform/host/PosixFiles.h"

namespace vemble::plat::host {

// The real file system, with folder watches through inotify: the io thread reads the events and
// runs the task on the main loop, once per batch that holds a requested kind. Write covers
// created and modified entries, Rename entries moved in, out or the folder itself, Delete removed
// entries or the folder itself. A folder that cannot be watched gives an empty token.
class HostFiles final : public PosixFiles {
 public:
  HostFiles(PollRunLoop& io, RunLoop& main);
  Token watchDir(std::string_view dir, uint32_t events, Task onMain) override;

  // The inotify mask for a set of WatchEvent bits, and the bits an inotify mask reports. Pure.
  static uint32_t inotifyMask(uint32_t events);
  static uint32_t eventsOf(uint32_t inotifyMask);

 private:
  PollRunLoop& io_;
  RunLoop& main_;
};

}  // namespace vemble::plat::host
