#include "platform/Sync.h"

#include <chrono>
#include <ctime>

#include "platform/Dispatch.h"

namespace vemble::plat {

namespace detail {
namespace {
thread_local SimHooks* tSim = nullptr;
}
SimHooks* sim() {
  return tSim;
}
void setSim(SimHooks* hooks) {
  tSim = hooks;
}
}  // namespace detail

namespace {
// Deadlines are media-clock seconds: CLOCK_MONOTONIC, which steady_clock reads on Linux.
std::chrono::steady_clock::time_point hostDeadline(double mediaDeadline) {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  double now = static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
  auto delta = std::chrono::duration<double>(mediaDeadline - now);
  return std::chrono::steady_clock::now() +
         std::chrono::duration_cast<std::chrono::steady_clock::duration>(delta);
}
}  // namespace

// ---- Mutex ----

void Mutex::lock() {
  if (auto* s = detail::sim()) {
    s->willLock(this, name_);
    s->yieldPoint("Mutex::lock");
    const void* me = s->self();
    if (simOwner_ == me) {
      s->fault("relock of mutex '" + name_ + "' by its owner");
      return;
    }
    // Ownership is handed over by unlock(), so a woken waiter owns the lock.
    if (simOwner_ != nullptr) {
      s->waitingFor(simOwner_, name_);
      s->block(simWaiters_, std::nullopt, name_.empty() ? "mutex" : name_);
    }
    if (simOwner_ == nullptr) simOwner_ = me;
    return;
  }
  host_.lock();
}

bool Mutex::tryLock() {
  if (auto* s = detail::sim()) {
    if (simOwner_ != nullptr) return false;
    s->willLock(this, name_);
    simOwner_ = s->self();
    return true;
  }
  return host_.try_lock();
}

void Mutex::unlock() {
  if (auto* s = detail::sim()) {
    s->didUnlock(this);
    if (simOwner_ != s->self()) {
      s->fault("unlock of mutex '" + name_ + "' by a thread that does not own it");
      return;
    }
    if (simWaiters_.waiters.empty()) {
      simOwner_ = nullptr;
    } else {
      simOwner_ = simWaiters_.waiters.front();
      s->wakeOne(simWaiters_);
    }
    return;
  }
  host_.unlock();
}

// ---- Semaphore ----

void Semaphore::signal() {
  if (auto* s = detail::sim()) {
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
  hostCv_.notify_one();
}

void Semaphore::wait() {
  waitImpl(std::nullopt);
}
bool Semaphore::waitUntil(double mediaDeadline) {
  return waitImpl(mediaDeadline);
}

bool Semaphore::waitImpl(std::optional<double> deadline) {
  if (auto* s = detail::sim()) {
    if (count_ > 0) {
      --count_;
      return true;
    }
    if (deadline && *deadline <= s->now()) return false;
    return s->block(simWaiters_, deadline, "semaphore");
  }
  std::unique_lock g(host_);
  auto ready = [&] { return count_ > 0; };
  if (deadline) {
    if (!hostCv_.wait_until(g, hostDeadline(*deadline), ready)) return false;
  } else {
    hostCv_.wait(g, ready);
  }
  --count_;
  return true;
}

// ---- Group ----

Group::~Group() = default;

void Group::enter() {
  if (detail::sim()) {
    ++count_;
    return;
  }
  std::lock_guard g(host_);
  ++count_;
}

void Group::leave() {
  std::deque<std::pair<Queue*, std::function<void()>>> fire;
  if (auto* s = detail::sim()) {
    if (--count_ > 0) return;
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
  for (auto& [queue, fn] : fire) queue->async(std::move(fn));
}

void Group::wait() {
  waitImpl(std::nullopt);
}
bool Group::waitUntil(double mediaDeadline) {
  return waitImpl(mediaDeadline);
}

bool Group::waitImpl(std::optional<double> deadline) {
  if (auto* s = detail::sim()) {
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
  if (detail::sim()) {
    if (count_ == 0) {
      queue.async(std::move(fn));
    } else {
      notifies_.emplace_back(&queue, std::move(fn));
    }
    return;
  }
  {
    std::lock_guard g(host_);
    if (count_ != 0) {
      notifies_.emplace_back(&queue, std::move(fn));
      return;
    }
  }
  queue.async(std::move(fn));
}

// ---- Once ----

void Once::call(const std::function<void()>& fn) {
  LockGuard g(m_);
  if (done_) return;
  fn();
  done_ = true;
}

}  // namespace vemble::plat
