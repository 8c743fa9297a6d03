#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/RunLoop.h"

namespace vemble::plat {

// CLOCK_MONOTONIC in nanoseconds: the media clock's unit inside the real run loops. It excludes
// suspend, as the media clock must.
int64_t monotonicNs();

// The first fire of a repeating timer's grid that lies after `now`: the next fire is the
// previous scheduled one plus the period, and after a busy stretch the missed fires collapse
// into the one that just ran (no burst). Pure.
int64_t nextGridFire(int64_t scheduled, int64_t period, int64_t now);

// One run loop's pending work, ordered by (due time, sequence number), as every real run loop
// keeps it: posts are due now, delays at now + d, timers at their next grid point, source
// deliveries at their arrival. Entries with equal due time run in posting order; an entry added
// while others run gets a higher sequence, so it runs after everything already due. Not locked:
// the owning loop confines or guards it. Times are CLOCK_MONOTONIC nanoseconds.
class EntryQueue {
 public:
  struct Timer {
    int64_t period = 1;
    int64_t scheduled = 0;
    Modes modes = kCommonModes;
    Task fn;
    std::string what;
    std::atomic<bool> cancelled{false};
    std::optional<std::pair<int64_t, uint64_t>> key;  // while queued
  };
  struct Entry {
    Modes modes = kCommonModes;
    Task fn;
    std::string what;
    std::shared_ptr<WorkItem> item;                  // a cancellable delay
    std::shared_ptr<std::atomic<bool>> sourceAlive;  // a source's delivery
    std::shared_ptr<Timer> timer;                    // a timer's next fire
  };

  // Due times earlier than `now` are raised to it: a late arrival never jumps the queue.
  void add(int64_t due, int64_t now, Entry entry);
  // A timer first fires one period after `now`.
  std::shared_ptr<Timer> addTimer(int64_t period, Modes modes, Task fn, std::string what,
                                  int64_t now);
  void removeTimer(const std::shared_ptr<Timer>& timer);

  // Takes the first entry that is due at `now`, runs in `mode` and is not newer than `maxSeq`,
  // and answers what to run. Cancelled items, dropped sources and cancelled timers are discarded
  // on the way; a timer is put back on its grid before its task is handed out. Entries of other
  // modes stay queued and keep their place.
  std::optional<Task> takeDue(int64_t now, Mode mode, uint64_t maxSeq);
  // The due time of the first entry that runs in `mode`.
  std::optional<int64_t> nextDue(Mode mode) const;
  // The sequence number of the newest entry: a turn runs entries up to it.
  uint64_t lastSeq() const { return seq_; }
  size_t size() const { return entries_.size(); }

 private:
  using Key = std::pair<int64_t, uint64_t>;
  Key insert(int64_t due, Entry entry);
  std::map<Key, Entry> entries_;
  uint64_t seq_ = 0;
};

}  // namespace vemble::plat
