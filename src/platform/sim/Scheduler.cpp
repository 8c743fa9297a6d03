#include "platform/sim/Scheduler.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sstream>

namespace vemble::plat::sim {

namespace {
thread_local void* tThread = nullptr;  // this OS thread's Thread record
thread_local Scheduler* tScheduler = nullptr;

int64_t toNs(double seconds) {
  return static_cast<int64_t>(std::llround(seconds * 1e9));
}
}  // namespace

Scheduler::Scheduler(uint64_t seed, double startMedia)
    : now_(toNs(startMedia)), rng_(seed), explore_(seed != 0) {}

Scheduler::~Scheduler() {
  // shutdown() must have run on the main thread; a leftover joinable thread would terminate.
  for (auto& t : threads_)
    if (t->os.joinable()) t->os.detach();
  if (tScheduler == this) {
    detail::setSim(nullptr);
    tScheduler = nullptr;
    tThread = nullptr;
  }
}

Scheduler::Thread* Scheduler::me() const {
  return static_cast<Thread*>(tThread);
}

void Scheduler::adoptMainThread(std::string name) {
  std::unique_lock lk(m_);
  auto t = std::make_unique<Thread>();
  t->id = nextId_++;
  t->name = std::move(name);
  t->state = Thread::State::Running;
  t->started = true;
  main_ = current_ = t.get();
  tThread = t.get();
  tScheduler = this;
  detail::setSim(this);
  threads_.push_back(std::move(t));
}

void Scheduler::spawn(std::string name, std::function<void()> body) {
  std::unique_lock lk(m_);
  if (exiting_) return;
  auto owned = std::make_unique<Thread>();
  Thread* t = owned.get();
  t->id = nextId_++;
  t->name = std::move(name);
  threads_.push_back(std::move(owned));
  makeReady(t, false);
  t->os =
      std::thread([this, t, body = std::move(body)]() mutable { trampoline(t, std::move(body)); });
}

void Scheduler::trampoline(Thread* t, std::function<void()> body) {
  tThread = t;
  tScheduler = this;
  detail::setSim(this);
  {
    char shortName[16];
    std::snprintf(shortName, sizeof shortName, "%s", t->name.c_str());
    pthread_setname_np(pthread_self(), shortName);
  }
  {
    std::unique_lock lk(m_);
    t->cv.wait(lk, [&] { return current_ == t; });
    t->state = Thread::State::Running;
    t->started = true;
  }
  if (!t->exit) {
    try {
      body();
    } catch (const ThreadExit&) {
    } catch (const std::exception& e) {
      fault("thread '" + t->name + "' ended with an exception: " + e.what());
    }
  }
  std::unique_lock lk(m_);
  t->state = Thread::State::Finished;
  if (exiting_) {
    bool othersLeft = std::any_of(threads_.begin(), threads_.end(), [&](const auto& o) {
      return o.get() != main_ && o->state != Thread::State::Finished;
    });
    if (!othersLeft && main_->state == Thread::State::Blocked) {
      auto& w = shutdownList_.waiters;
      w.erase(std::remove(w.begin(), w.end(), main_), w.end());
      makeReady(main_, true);
    }
  }
  switchAway(lk, t);
  detail::setSim(nullptr);
}

void Scheduler::makeReady(Thread* t, bool woken) {
  t->state = Thread::State::Ready;
  t->woken = woken;
  t->deadline.reset();
  t->list = nullptr;
  ready_.push_back(t);
}

Scheduler::Thread* Scheduler::pickNext() {
  if (ready_.empty()) {
    // Every thread is blocked: virtual time jumps to the earliest deadline; every thread due then
    // times out, in the order they started waiting.
    std::optional<int64_t> earliest;
    for (auto& t : threads_)
      if (t->state == Thread::State::Blocked && t->deadline)
        earliest = earliest ? std::min(*earliest, *t->deadline) : *t->deadline;
    if (!earliest) return nullptr;
    now_ = std::max(now_, *earliest);
    std::vector<Thread*> due;
    for (auto& t : threads_)
      if (t->state == Thread::State::Blocked && t->deadline && *t->deadline <= now_)
        due.push_back(t.get());
    std::sort(due.begin(), due.end(),
              [](Thread* a, Thread* b) { return a->blockSeq < b->blockSeq; });
    for (Thread* t : due) {
      if (t->list) {
        auto& w = t->list->waiters;
        w.erase(std::remove(w.begin(), w.end(), t), w.end());
      }
      makeReady(t, false);
    }
  }
  Thread* next = ready_.front();
  ready_.pop_front();
  return next;
}

void Scheduler::switchAway(std::unique_lock<std::mutex>& lk, Thread* self) {
  Thread* next = pickNext();
  if (!next) faultLocked(lk, "deadlock: every thread waits and nothing can wake one");
  ++switches_;
  current_ = next;
  next->state = Thread::State::Running;
  if (next != self) next->cv.notify_one();
  if (self->state == Thread::State::Finished) return;
  self->cv.wait(lk, [&] { return current_ == self; });
}

bool Scheduler::block(detail::WaitList& list, std::optional<double> deadline,
                      std::string_view what) {
  Thread* self = me();
  std::unique_lock lk(m_);
  if (self->exit) {
    // Unwinding after ThreadExit: waiting again would never end.
    if (std::uncaught_exceptions() > 0) return false;
    throw ThreadExit{};
  }
  self->state = Thread::State::Blocked;
  self->deadline =
      deadline ? std::optional<int64_t>(std::max(now_, toNs(*deadline))) : std::nullopt;
  self->blockSeq = ++blockSeq_;
  self->list = &list;
  self->what = std::string(what);
  self->woken = false;
  list.waiters.push_back(self);
  switchAway(lk, self);
  if (self->exit) throw ThreadExit{};
  return self->woken;
}

void Scheduler::sleepFor(double seconds, std::string_view what) {
  detail::WaitList never;
  block(never, now() + std::max(0.0, seconds), what);
}

void Scheduler::wakeOne(detail::WaitList& list) {
  std::unique_lock lk(m_);
  if (list.waiters.empty()) return;
  auto* t = static_cast<Thread*>(list.waiters.front());
  list.waiters.pop_front();
  makeReady(t, true);
}

void Scheduler::wakeAll(detail::WaitList& list) {
  std::unique_lock lk(m_);
  while (!list.waiters.empty()) {
    auto* t = static_cast<Thread*>(list.waiters.front());
    list.waiters.pop_front();
    makeReady(t, true);
  }
}

const void* Scheduler::self() {
  return tThread;
}

void Scheduler::yieldPoint(std::string_view what) {
  if (!explore_) return;
  Thread* self = me();
  std::unique_lock lk(m_);
  if (ready_.empty() || exiting_) return;
  if (rng_() % 4 != 0) return;
  self->what = std::string(what);
  makeReady(self, false);
  switchAway(lk, self);
  if (self->exit) throw ThreadExit{};
}

void Scheduler::willLock(const void* mutex, std::string_view name) {
  Thread* self = me();
  std::unique_lock lk(m_);
  if (!name.empty()) {
    bool known = false;
    for (auto& [p, n] : mutexNames_)
      if (p == mutex) known = true;
    if (!known) mutexNames_.emplace_back(mutex, std::string(name));
    for (const void* h : self->held) {
      std::string heldName;
      for (auto& [p, n] : mutexNames_)
        if (p == h) heldName = n;
      if (heldName.empty() || heldName == name) continue;
      for (auto& [first, second] : declaredOrders_)
        if (first == name && second == heldName)
          faultLocked(
              lk, "lock order: '" + std::string(name) + "' taken while holding '" + heldName + "'");
      if (lockEdges_.count({std::string(name), heldName}))
        faultLocked(lk,
                    "lock-order cycle between '" + heldName + "' and '" + std::string(name) + "'");
      lockEdges_.insert({heldName, std::string(name)});
    }
  }
  self->held.push_back(mutex);
}

void Scheduler::didUnlock(const void* mutex) {
  Thread* self = me();
  std::unique_lock lk(m_);
  auto it = std::find(self->held.rbegin(), self->held.rend(), mutex);
  if (it != self->held.rend()) self->held.erase(std::next(it).base());
}

void Scheduler::declareNeverWaitsForMain(std::string threadName) {
  std::unique_lock lk(m_);
  neverWaitsForMain_.insert(std::move(threadName));
}

void Scheduler::checkMayWaitForMain(std::string_view what) {
  Thread* self = me();
  std::unique_lock lk(m_);
  if (self && self != main_ && neverWaitsForMain_.count(self->name))
    faultLocked(lk, "thread '" + self->name + "' waits for the main thread: " + std::string(what));
}

void Scheduler::waitingFor(const void* owner, std::string_view what) {
  Thread* self = me();
  std::unique_lock lk(m_);
  // A main thread that is only preempted will run on; one that blocks while holding the lock makes
  // the waiter wait for whatever the main thread waits for.
  if (owner != main_ || main_->state != Thread::State::Blocked) return;
  if (self && neverWaitsForMain_.count(self->name))
    faultLocked(lk, "thread '" + self->name + "' waits for the main thread: lock '" +
                        std::string(what) + "' is held by the main thread, which waits on " +
                        main_->what);
}

void Scheduler::declareLockOrder(std::string first, std::string second) {
  std::unique_lock lk(m_);
  declaredOrders_.emplace_back(std::move(first), std::move(second));
}

bool Scheduler::onMainThread() const {
  return me() == main_;
}

std::string Scheduler::currentThreadName() const {
  Thread* t = me();
  return t ? t->name : std::string("?");
}

void Scheduler::shutdown() {
  {
    std::unique_lock lk(m_);
    exiting_ = true;
    for (auto& t : threads_) {
      if (t.get() == main_ || t->state == Thread::State::Finished) continue;
      t->exit = true;
      if (t->state == Thread::State::Blocked) {
        if (t->list) {
          auto& w = t->list->waiters;
          w.erase(std::remove(w.begin(), w.end(), t.get()), w.end());
        }
        makeReady(t.get(), false);
      }
    }
    bool othersLeft = std::any_of(threads_.begin(), threads_.end(), [&](const auto& o) {
      return o.get() != main_ && o->state != Thread::State::Finished;
    });
    if (othersLeft) {
      main_->state = Thread::State::Blocked;
      main_->deadline.reset();
      main_->list = &shutdownList_;
      main_->what = "shutdown";
      shutdownList_.waiters.push_back(main_);
      switchAway(lk, main_);
    }
  }
  for (auto& t : threads_)
    if (t->os.joinable()) t->os.join();
}

std::string Scheduler::dump() {
  std::unique_lock lk(m_);
  return dumpLocked();
}

std::string Scheduler::dumpLocked() {
  std::ostringstream os;
  os << "virtual time " << now() << " s\n";
  for (auto& t : threads_) {
    os << "  thread '" << t->name << "': ";
    switch (t->state) {
      case Thread::State::Ready:
        os << "ready";
        break;
      case Thread::State::Running:
        os << "running";
        break;
      case Thread::State::Finished:
        os << "finished";
        break;
      case Thread::State::Blocked:
        os << "waits on " << t->what;
        if (t->deadline) os << " until " << static_cast<double>(*t->deadline) * 1e-9 << " s";
        break;
    }
    os << "\n";
  }
  return os.str();
}

void Scheduler::faultLocked(std::unique_lock<std::mutex>& lk, std::string message) {
  std::string report = "simulated desktop fault: " + message + "\n" + dumpLocked();
  lk.unlock();
  if (extraDiagnostics_) report += extraDiagnostics_();
  std::fputs(report.c_str(), stderr);
  std::fflush(stderr);
  std::abort();
}

void Scheduler::fault(std::string message) {
  std::unique_lock lk(m_);
  faultLocked(lk, std::move(message));
}

}  // namespace vemble::plat::sim
