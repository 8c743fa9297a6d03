/*
 * Keeps one run loop's pending work in a map sorted by due time and then by a growing sequence
 * number. Posts and timers both enter through insert, and takeDue hands them out one at a time for
 * the caller to run. A timer's key mirrors its queued entry, so the two must change together.
 */
#include "platform/EntryQueue.h"

#include <algorithm>
#include <ctime>

namespace vemble::plat {

int64_t monotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

// The result is strictly after `now`: scheduled 100, period 10, now 135 gives 110, then adds (25 /
// 10 + 1) * 10 = 30, so 140.
int64_t nextGridFire(int64_t scheduled, int64_t period, int64_t now) {
  int64_t next = scheduled + period;
  if (next <= now) next += ((now - next) / period + 1) * period;
  return next;
}

EntryQueue::Key EntryQueue::insert(int64_t due, Entry entry) {
  Key key{due, ++seq_};
  entries_.emplace(key, std::move(entry));
  return key;
}

void EntryQueue::add(int64_t due, int64_t now, Entry entry) {
  insert(std::max(due, now), std::move(entry));
}

std::shared_ptr<EntryQueue::Timer> EntryQueue::addTimer(int64_t period, Modes modes, Task fn,
                                                        std::string what, int64_t now) {
  auto t = std::make_shared<Timer>();
  // At least 1, because nextGridFire divides by the period.
  t->period = std::max<int64_t>(1, period);
  t->scheduled = now + t->period;
  t->modes = modes;
  t->fn = std::move(fn);
  t->what = std::move(what);
  Entry e;
  e.modes = modes;
  e.what = t->what;
  e.timer = t;
  t->key = insert(t->scheduled, std::move(e));
  return t;
}

void EntryQueue::removeTimer(const std::shared_ptr<Timer>& timer) {
  timer->cancelled = true;
  if (timer->key) entries_.erase(*timer->key);
  // Clearing the key makes a second removal harmless.
  timer->key.reset();
}

std::optional<Task> EntryQueue::takeDue(int64_t now, Mode mode, uint64_t maxSeq) {
  for (auto it = entries_.begin(); it != entries_.end() && it->first.first <= now;) {
    Entry& e = it->second;
    bool dead = (e.item && e.item->cancelled()) || (e.sourceAlive && !e.sourceAlive->load()) ||
                (e.timer && e.timer->cancelled);
    // Tested before the mode, so dead entries of other modes go too.
    if (dead) {
      if (e.timer) e.timer->key.reset();
      it = entries_.erase(it);
      continue;
    }
    if (!(e.modes & modeBit(mode))) {
      ++it;  // held until its mode runs again
      continue;
    }
    // Order is (due, sequence): a newer entry ahead of older ones ends this turn, so nothing
    // behind it may overtake it.
    if (it->first.second > maxSeq) return std::nullopt;
    // Moved out first, since erasing destroys what `e` refers to.
    Entry taken = std::move(e);
    entries_.erase(it);
    if (auto t = taken.timer) {
      t->key.reset();
      t->scheduled = nextGridFire(t->scheduled, t->period, now);
      Entry next;
      next.modes = t->modes;
      next.what = t->what;
      next.timer = t;
      // The new sequence number exceeds a `maxSeq` read earlier, so a timer fires at most once per
      // turn.
      t->key = insert(t->scheduled, std::move(next));
      return t->fn;  // a copy: the timer may be invalidated from inside its task
    }
    return std::move(taken.fn);
  }
  return std::nullopt;
}

// Cancelled entries still queued count here until takeDue discards them.
std::optional<int64_t> EntryQueue::nextDue(Mode mode) const {
  for (const auto& [key, e] : entries_)
    if (e.modes & modeBit(mode)) return key.first;
  return std::nullopt;
}

}  // namespace vemble::plat
