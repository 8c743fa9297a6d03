/*
 * Implements locks, semaphores, groups and run-once calls that work both on real threads and
 * inside a simulated world. An operation first asks simFor, which resolves the primitive's
 * binding: with hooks it changes plain fields and blocks through the scheduler, without them it
 * uses the standard mutex and condition variable. The simulated branches take no host lock, so
 * they rely on the scheduler running one thread at a time. Once has no branches of its own and
 * builds on Mutex.
 */
#include "platform/Sync.h"

#include <chrono>
#include <ctime>
#include <map>

#include "platform/Dispatch.h"

namespace vemble::plat {

namespace detail {
namespace {
// Null until setSim is called on the thread, which is what sends a real thread down the host path.
thread_local SimHooks* tSim = nullptr;
}
SimHooks* sim() {
  return tSim;
}
void setSim(SimHooks* hooks) {
  tSim = hooks;
}

namespace {
// The simulations alive in this process, for a primitive touched by a thread none of them knows.
struct Live {
  // Guards both the map and the counter.
  std::mutex m;
  std::map<uint64_t, SimHooks*> sims;
  uint64_t lastId = 0;
};
Live& live() {
  static Live l;
  return l;
}
}  // namespace

SimHooks::SimHooks() {
  Live& l = live();
  std::lock_guard g(l.m);
  // Counting starts at 1, which leaves 0 free to mean "unbound" in SimBinding.
  id_ = ++l.lastId;
  l.sims.emplace(id_, this);
}

SimHooks::~SimHooks() {
  Live& l = live();
  std::lock_guard g(l.m);
  l.sims.erase(id_);
}

SimBinding::SimBinding() {
  if (SimHooks* s = sim()) id_.store(s->simId(), std::memory_order_relaxed);
}

// For a primitive bound to 3: a thread of world 3 gets its hooks; a thread of world 5 rebinds it
// and sees fresh; a thread without a world faults while 3 is alive and takes the host path once 3
// is gone. A first binding, from 0, is not fresh, as there is no stale state to drop.
SimHooks* SimBinding::resolve(std::string_view what, bool& fresh) {
  fresh = false;
  uint64_t bound = id_.load(std::memory_order_relaxed);
  SimHooks* s = sim();
  if (s && bound == s->simId()) return s;
  if (s) {
    // Unbound, or bound to a world that ended (a primitive outliving its test's world).
    fresh = bound != 0;
    id_.store(s->simId(), std::memory_order_relaxed);
    return s;
  }
  if (bound == 0) return nullptr;
  Live& l = live();
  // Held through foreignThread, so the simulation cannot leave the map meanwhile; that call must
  // therefore not create or destroy a SimHooks itself. The exception releases the lock.
  std::lock_guard g(l.m);
  auto it = l.sims.find(bound);
  // Its world ended: the primitive is an ordinary one again (its simulated state stays stale
  // until a world takes it).
  if (it == l.sims.end()) return nullptr;
  it->second->foreignThread(what);
  return nullptr;  // not reached: foreignThread throws
}
}  // namespace detail

namespace {
// Deadlines are media-clock seconds: CLOCK_MONOTONIC, which steady_clock reads on Linux.
std::chrono::steady_clock::time_point hostDeadline(double mediaDeadline) {
  // Carries the remaining time over to steady_clock: a deadline of 105 at media time 100 becomes
  // now plus 5 s. A past deadline gives a negative delta, and the wait ends at once.
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  double now = static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
  auto delta = std::chrono::duration<double>(mediaDeadline - now);
  return std::chrono::steady_clock::now() +
         std::chrono::duration_cast<std::chrono::steady_clock::duration>(delta);
}
}  // namespace

// ---- Mutex ----

detail::SimHooks* Mutex::simFor(std::string_view what) {
  bool fresh = false;
  detail::SimHooks* s = sim_.resolve(what, fresh);
  // The old owner and waiters point to threads of the ended world and must not be compared or
  // woken.
  if (fresh) {
    simOwner_ = nullptr;
    simWaiters_.waiters.clear();
  }
  return s;
}

void Mutex::handOver(detail::SimHooks& s) {
  if (simWaiters_.waiters.empty()) {
    simOwner_ = nullptr;
  } else {
    // The next owner is named before it is woken, so no other thread can take the lock in between.
    // This needs wakeOne to pick the front waiter too.
    simOwner_ = simWaiters_.waiters.front();
    s.wakeOne(simWaiters_);
  }
}

void Mutex::lock() VEMBLE_NO_THREAD_SAFETY_ANALYSIS {
  if (auto* s = simFor("Mutex::lock")) {
    const void* me = s->self();
    if (simOwner_ == me) s->fault("relock of mutex '" + name_ + "' by its owner");
    // Another thread may take or release the lock during this yield, so the owner is tested only
    // afterwards.
    s->yieldPoint("Mutex::lock");
    s->willLock(name_);
    // Ownership is handed over by unlock(), so a woken waiter owns the lock.
    if (simOwner_ != nullptr) {
      s->waitingFor(simOwner_, name_);
      try {
        s->block(simWaiters_, std::nullopt, name_.empty() ? "mutex" : name_);
      } catch (...) {
        // Leaving by ThreadExit or a fault: a lock handed over meanwhile must not stay with a
        // thread that never unlocks it.
        if (simOwner_ == me) handOver(*s);
        throw;
      }
    }
    // After a wait the owner is already this thread; only the uncontended path sets it here.
    if (simOwner_ == nullptr) simOwner_ = me;
    s->didLock(this, name_);
    return;
  }
  host_.lock();
}

bool Mutex::tryLock() VEMBLE_NO_THREAD_SAFETY_ANALYSIS {
  if (auto* s = simFor("Mutex::tryLock")) {
    // Also false when the caller itself owns the lock, with no fault raised. The order check runs
    // only once the lock is known to be free.
    if (simOwner_ != nullptr) return false;
    s->willLock(name_);
    simOwner_ = s->self();
    s->didLock(this, name_);
    return true;
  }
  return host_.try_lock();
}

void Mutex::unlock() VEMBLE_NO_THREAD_SAFETY_ANALYSIS {
  if (auto* s = simFor("Mutex::unlock")) {
    if (simOwner_ != s->self()) {
      // The state stays untouched, so the real owner keeps the lock.
      s->faultLater("unlock of mutex '" + name_ + "' by a thread that does not own it");
      return;
    }
    s->didUnlock(this);
    handOver(*s);
    return;
  }
  host_.unlock();
}

// ---- Semaphore ----

detail::SimHooks* Semaphore::simFor(std::string_view what) {
  bool fresh = false;
  detail::SimHooks* s = sim_.resolve(what, fresh);
  if (fresh) simWaiters_.waiters.clear();
  return s;
}

void Semaphore::signal() {
  if (auto* s = simFor("Semaphore::signal")) {
    s->yieldPoint("Semaphore::signal");
    if (!simWaiters_.waiters.empty()) {
      s->wakeOne(simWaiters_);  // the count goes straight to the woken waiter
    } else {
      ++count_;
    }
    return;
  }
  {
    std::lock_guard g(host_);
    ++count_;
  }
  // Notified after the lock is released, so the woken thread does not run straight into it.
  hostCv_.notify_one();
}

void Semaphore::wait() {
  waitImpl(std::nullopt);
}
bool Semaphore::waitUntil(double mediaDeadline) {
  return waitImpl(mediaDeadline);
}

bool Semaphore::waitImpl(std::optional<double> deadline) {
  if (auto* s = simFor("Semaphore::wait")) {
    if (count_ > 0) {
      --count_;
      return true;
    }
    if (deadline && *deadline <= s->now()) return false;
    // No decrement here: signal left the count alone when it woke this waiter.
    return s->block(simWaiters_, deadline, "semaphore");
  }
  std::unique_lock g(host_);
  auto ready = [&] { return count_ > 0; };
  if (deadline) {
    // Answers the predicate's last value, so a signal that arrives right at the deadline still
    // counts.
    if (!hostCv_.wait_until(g, hostDeadline(*deadline), ready)) return false;
  } else {
    hostCv_.wait(g, ready);
  }
  --count_;
  return true;
}

// ---- Group ----

Group::~Group() = default;

detail::SimHooks* Group::simFor(std::string_view what) {
  bool fresh = false;
  detail::SimHooks* s = sim_.resolve(what, fresh);
  if (fresh) simWaiters_.waiters.clear();
  return s;
}

void Group::enter() {
  if (simFor("Group::enter")) {
    ++count_;
    return;
  }
  std::lock_guard g(host_);
  ++count_;
}

void Group::leave() {
  // Closures are moved here and queued at the end, after the host lock is released, so async may
  // come back into this group.
  std::deque<std::pair<Queue*, std::function<void()>>> fire;
  if (auto* s = simFor("Group::leave")) {
    if (--count_ > 0) return;
    // A leave without a matching enter would make the count negative; it is put back to 0.
    count_ = 0;
    s->wakeAll(simWaiters_);
    fire.swap(notifies_);
  } else {
    {
      std::lock_guard g(host_);
      if (--count_ > 0) return;
      count_ = 0;
      fire.swap(notifies_);
    }
    hostCv_.notify_all();
  }
  // Only the queue's address was stored, so the queue has to outlive the group's pending work.
  for (auto& [queue, fn] : fire) queue->async(std::move(fn));
}

void Group::wait() {
  waitImpl(std::nullopt);
}
bool Group::waitUntil(double mediaDeadline) {
  return waitImpl(mediaDeadline);
}

bool Group::waitImpl(std::optional<double> deadline) {
  if (auto* s = simFor("Group::wait")) {
    if (count_ == 0) return true;
    if (deadline && *deadline <= s->now()) return false;
    return s->block(simWaiters_, deadline, "group");
  }
  std::unique_lock g(host_);
  auto done = [&] { return count_ == 0; };
  if (deadline) return hostCv_.wait_until(g, hostDeadline(*deadline), done);
  hostCv_.wait(g, done);
  return true;
}

void Group::notify(Queue& queue, std::function<void()> fn) {
  if (simFor("Group::notify")) {
    if (count_ == 0) {
      queue.async(std::move(fn));
    } else {
      notifies_.emplace_back(&queue, std::move(fn));
    }
    return;
  }
  {
    std::lock_guard g(host_);
    // Test and append share one locked section; otherwise the last leave could swap the list out
    // in between and this closure would stay behind.
    if (count_ != 0) {
      notifies_.emplace_back(&queue, std::move(fn));
      return;
    }
  }
  queue.async(std::move(fn));
}

// ---- Once ----

void Once::call(const std::function<void()>& fn) {
  // Held while fn runs, which makes other callers wait; fn must not call the same Once, as the
  // lock is not recursive.
  LockGuard g(m_);
  if (done_) return;
  fn();
  // Set only after fn returns: if it throws, the next caller runs it again.
  done_ = true;
}

}  // namespace vemble::plat
