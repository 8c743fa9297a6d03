#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ThreadSafety.h"

namespace vemble::plat {

namespace detail {

// Threads blocked on one primitive, in arrival order. Only the simulated scheduler touches it.
struct WaitList {
  std::deque<void*> waiters;
};

// The simulated scheduler as the primitives see it. Every thread of a simulated world carries a
// pointer to it; real threads carry none and use the operating system's primitives.
class SimHooks {
 public:
  SimHooks();
  virtual ~SimHooks();
  SimHooks(const SimHooks&) = delete;
  SimHooks& operator=(const SimHooks&) = delete;

  // Never reused in a process, so a primitive can tell a live simulation from a finished one.
  uint64_t simId() const { return id_; }

  // Blocks the calling thread on `list` until another thread wakes it (true) or the media-clock
  // deadline passes (false). Gives the baton away meanwhile.
  virtual bool block(WaitList& list, std::optional<double> deadline, std::string_view what) = 0;
  virtual void wakeOne(WaitList& list) = 0;
  virtual void wakeAll(WaitList& list) = 0;
  virtual const void* self() = 0;  // the calling thread's identity
  virtual double now() = 0;        // media-clock seconds
  // A point where seeded interleaving exploration may hand the baton to another ready thread.
  virtual void yieldPoint(std::string_view what) = 0;
  // Lock bookkeeping: the lock-order check before taking, the locks each thread holds.
  virtual void willLock(std::string_view name) = 0;
  virtual void didLock(const void* mutex, std::string_view name) = 0;
  virtual void didUnlock(const void* mutex) = 0;
  // The calling thread is about to wait for a lock that `owner` holds.
  virtual void waitingFor(const void* /*owner*/, std::string_view /*what*/) {}
  // Reports a fault of the simulated program; the calling thread leaves by an exception.
  [[noreturn]] virtual void fault(std::string message) = 0;
  // The same where throwing could end the process (an unlock runs in destructors): the calling
  // thread leaves at its next blocking primitive instead.
  virtual void faultLater(std::string message) = 0;
  // A thread the simulation does not know touched one of its primitives: reported as a fault, and
  // the calling thread leaves by an exception.
  [[noreturn]] virtual void foreignThread(std::string_view what) = 0;

 private:
  uint64_t id_;
};

// The simulation a primitive belongs to. It binds at construction on a simulated thread, or at the
// first use on one, so that a thread the simulation does not know cannot slip past the scheduler
// through the host path. A primitive never used in a simulation keeps the host path.
class SimBinding {
 public:
  SimBinding();
  // The simulation this call goes through, or nullptr for the host path. `fresh` turns true when
  // the primitive (re)binds now, after the world it belonged to ended: its simulated state is
  // stale then.
  SimHooks* resolve(std::string_view what, bool& fresh);

 private:
  std::atomic<uint64_t> id_{0};
};

SimHooks* sim();
void setSim(SimHooks* hooks);  // for the calling thread

}  // namespace detail

// A non-recursive mutual-exclusion lock. Relocking by its owner is a programming fault.
class VEMBLE_CAPABILITY("mutex") Mutex {
 public:
  explicit Mutex(std::string name = {}) : name_(std::move(name)) {}
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() VEMBLE_ACQUIRE();
  void unlock() VEMBLE_RELEASE();
  bool tryLock() VEMBLE_TRY_ACQUIRE(true);
  // Standard names, so std::unique_lock works.
  bool try_lock() VEMBLE_TRY_ACQUIRE(true) { return tryLock(); }
  const std::string& name() const { return name_; }

 private:
  detail::SimHooks* simFor(std::string_view what);
  void handOver(detail::SimHooks& s);

  std::string name_;
  std::mutex host_;
  detail::SimBinding sim_;
  const void* simOwner_ = nullptr;
  detail::WaitList simWaiters_;
};

// Holds a lock for its scope; unlike std::lock_guard, clang's thread-safety analysis sees it.
class VEMBLE_SCOPED_CAPABILITY LockGuard {
 public:
  explicit LockGuard(Mutex& m) VEMBLE_ACQUIRE(m) : m_(m) { m_.lock(); }
  // Takes over a lock the calling thread already holds.
  LockGuard(Mutex& m, std::adopt_lock_t) VEMBLE_REQUIRES(m) : m_(m) {}
  ~LockGuard() VEMBLE_RELEASE() { m_.unlock(); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  Mutex& m_;
};

// Guards tiny critical sections handed between threads (mailboxes, slot tables).
class VEMBLE_CAPABILITY("mutex") UnfairLock : public Mutex {
 public:
  using Mutex::Mutex;
};

// A counting semaphore with deadline waits on the media clock.
class Semaphore {
 public:
  explicit Semaphore(int initial = 0) : count_(initial) {}
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;
  void signal();
  void wait();
  // True when acquired before the media-clock deadline.
  bool waitUntil(double mediaDeadline);

 private:
  bool waitImpl(std::optional<double> deadline);
  detail::SimHooks* simFor(std::string_view what);
  int count_;
  std::mutex host_;
  detail::SimBinding sim_;
  std::condition_variable hostCv_;
  detail::WaitList simWaiters_;
};

class Queue;

// Work that is tracked together: enter/leave, wait with a deadline, notify when all left.
class Group {
 public:
  Group() = default;
  Group(const Group&) = delete;
  Group& operator=(const Group&) = delete;
  ~Group();

  void enter();
  void leave();
  // True when every entered job has left before the media-clock deadline.
  bool waitUntil(double mediaDeadline);
  void wait();
  // Runs `fn` on `queue` once the group is empty (at once when it already is).
  void notify(Queue& queue, std::function<void()> fn);

 private:
  bool waitImpl(std::optional<double> deadline);
  detail::SimHooks* simFor(std::string_view what);
  int count_ = 0;
  std::deque<std::pair<Queue*, std::function<void()>>> notifies_;
  std::mutex host_;
  detail::SimBinding sim_;
  std::condition_variable hostCv_;
  detail::WaitList simWaiters_;
};

// Runs a function once, however many threads ask; the others wait for it.
class Once {
 public:
  void call(const std::function<void()>& fn);

 private:
  Mutex m_{"Once"};
  bool done_ VEMBLE_GUARDED_BY(m_) = false;
};

}  // namespace vemble::plat
