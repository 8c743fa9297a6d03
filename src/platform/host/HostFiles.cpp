/*
 * Turns inotify events on a folder into tasks on the main loop. Each watch has its own inotify
 * descriptor, handed to the io loop, whose callback empties it, merges the event kinds and posts a
 * single task if a requested kind was seen. The returned token shares a cancel flag with tasks
 * already posted, so cancelling also silences those.
 */
#include "platform/host/HostFiles.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

namespace vemble::plat::host {

namespace {
constexpr uint32_t kWrite = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE;
constexpr uint32_t kRename = IN_MOVED_FROM | IN_MOVED_TO | IN_MOVE_SELF;
constexpr uint32_t kDelete = IN_DELETE | IN_DELETE_SELF;
uint32_t bit(WatchEvent e) {
  return static_cast<uint32_t>(e);
}
}  // namespace

HostFiles::HostFiles(PollRunLoop& io, RunLoop& main) : io_(io), main_(main) {}

uint32_t HostFiles::inotifyMask(uint32_t events) {
  uint32_t mask = 0;
  if (events & bit(WatchEvent::Write)) mask |= kWrite;
  if (events & bit(WatchEvent::Rename)) mask |= kRename;
  if (events & bit(WatchEvent::Delete)) mask |= kDelete;
  return mask;
}

uint32_t HostFiles::eventsOf(uint32_t mask) {
  uint32_t events = 0;
  if (mask & kWrite) events |= bit(WatchEvent::Write);
  if (mask & kRename) events |= bit(WatchEvent::Rename);
  if (mask & kDelete) events |= bit(WatchEvent::Delete);
  return events;
}

Token HostFiles::watchDir(std::string_view dir, uint32_t events, Task onMain) {
  UniqueFd fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  uint32_t mask = inotifyMask(events);
  // IN_ONLYDIR makes the watch fail for a path that is not a folder.
  if (!fd.valid() || !mask ||
      ::inotify_add_watch(fd.get(), std::string(dir).c_str(), mask | IN_ONLYDIR) < 0)
    return {};
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  int raw = fd.get();
  auto watch = std::make_shared<Token>(io_.watchFd(
      std::move(fd), [raw, events, cancelled, &main = main_, onMain = std::move(onMain)] {
        alignas(inotify_event) char buf[16384];
        uint32_t seen = 0;
        ssize_t n;
        // Reads until nothing is pending; the descriptor must be non-blocking, or the last read
        // would hang the io thread.
        while ((n = ::read(raw, buf, sizeof buf)) > 0) {
          for (ssize_t at = 0; at < n;) {
            auto* e = reinterpret_cast<const inotify_event*>(buf + at);
            seen |= eventsOf(e->mask);
            // Records vary in length: a 16-byte header with a len of 16 puts the next one 32 bytes
            // on.
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
          }
        }
        if (seen & events)
          main.post(
              [cancelled, onMain] {
                if (!cancelled->load()) onMain();
              },
              "folder watch");
        return true;
      }));
  return Token([cancelled, watch] {
    cancelled->store(true);
    watch->reset();
  });
}

}  // namespace vemble::plat::host
