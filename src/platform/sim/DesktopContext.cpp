/*
 * Answers questions about time, processes and the calling thread from the world's parts, and runs
 * delayed tasks on a timeline. The first task that has to wait makes after() spawn one scheduler
 * thread, which then runs queued tasks one by one as they fall due. The thread shares the Timeline
 * by shared pointer and captures no pointer to the context.
 */
#include "platform/sim/DesktopContext.h"

#include <cmath>
#include <map>
#include <utility>

namespace vemble::plat::sim {

struct DesktopContext::Timeline {
  // Keyed by due time in nanoseconds, then by sequence number, so that tasks due at the same
  // instant run in the order they were scheduled.
  std::multimap<std::pair<int64_t, uint64_t>, std::pair<std::string, Task>> actions;
  uint64_t seq = 0;
  detail::WaitList wait;
  bool waiting = false;
  bool started = false;
};

DesktopContext::DesktopContext(WorldParts& parts)
    : parts_(parts), timeline_(std::make_shared<Timeline>()) {}

double DesktopContext::now() const {
  return parts_.sched.now();
}

double DesktopContext::nowPlus(double seconds) const {
  return static_cast<double>(parts_.sched.nowNs() +
                             static_cast<int64_t>(std::llround(seconds * 1e9))) *
         1e-9;
}

Pid DesktopContext::selfPid() const {
  return parts_.ptable.selfPid();
}

bool DesktopContext::isStopped(Pid pid) const {
  return parts_.ptable.isStopped(pid);
}

void DesktopContext::check() const {
  parts_.sched.requireKnownThread("the simulated desktop");
}

void DesktopContext::requireMain(const char* what) const {
  check();
  if (!parts_.sched.onMainThread())
    fault(std::string(what) + " is main-thread only; called on '" +
          parts_.sched.currentThreadName() + "'");
}

void DesktopContext::fault(const std::string& message) const {
  parts_.sched.fault("desktop: " + message);
}

void DesktopContext::after(double seconds, Task fn, std::string what) {
  if (seconds <= 0) {
    fn();
    return;
  }
  auto t = timeline_;
  int64_t due = parts_.sched.nowNs() + static_cast<int64_t>(std::llround(seconds * 1e9));
  t->actions.emplace(std::make_pair(due, ++t->seq), std::make_pair(std::move(what), std::move(fn)));
  if (!t->started) {
    t->started = true;
    Scheduler* s = &parts_.sched;
    s->spawn("sim.desktop", [s, t] {
      for (;;) {
        if (t->actions.empty()) {
          t->waiting = true;
          s->block(t->wait, std::nullopt, "desktop timeline");
          t->waiting = false;
          continue;
        }
        auto it = t->actions.begin();
        if (it->first.first > s->nowNs()) {
          t->waiting = true;
          s->block(t->wait, static_cast<double>(it->first.first) * 1e-9, "desktop timeline");
          t->waiting = false;
          continue;
        }
        // Taken out and erased before the call, because the task may itself call after() and
        // should not find its own entry still queued.
        Task next = std::move(it->second.second);
        t->actions.erase(it);
        next();
      }
    });
  } else if (t->waiting) {
    // The new entry may be due before the one the thread sleeps for, so it is woken to look at the
    // front again. A thread that is not waiting gets there by itself after its current task.
    parts_.sched.wakeAll(t->wait);
  }
}

}  // namespace vemble::plat::sim
