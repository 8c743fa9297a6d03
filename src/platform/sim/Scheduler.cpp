/*
 * Runs real OS threads one at a time by passing a baton between them, under a virtual clock that
 * moves when no thread is ready to run. A thread gives the baton up by blocking, yielding or
 * finishing; switchAway then picks the next thread, wakes it through its futex word and puts the
 * old one to sleep. The mutex m_ guards the shared records. The same bookkeeping finds deadlocks,
 * lock-order cycles and forbidden waits, and carries faults to the main thread. adoptMainThread
 * comes before any spawn, and shutdown before destruction.
 */
#include "platform/sim/Scheduler.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sstream>

namespace vemble::plat::sim {

namespace {
thread_local void* tThread = nullptr;  // this OS thread's Thread record
thread_local Scheduler* tScheduler = nullptr;

// Rounds rather than truncates, so a product that lands a hair below a whole nanosecond does not
// lose one.
int64_t toNs(double seconds) {
  return static_cast<int64_t>(std::llround(seconds * 1e9));
}

std::mutex& handlerMutex() {
  static std::mutex m;
  return m;
}
FaultHandler& handlerSlot() {
  static FaultHandler h;
  return h;
}
// Returns a copy, so the handler later runs without handlerMutex held and may itself call
// setFaultHandler.
FaultHandler currentHandler() {
  std::lock_guard g(handlerMutex());
  return handlerSlot();
}

// The baton word's futex: a waiting thread sleeps while its word is 0.
void sleepWhileZero(std::atomic<uint32_t>& word) {
  // The kernel compares a plain 32-bit word, so the cast below needs the atomic to have that very
  // size.
  static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
  // The kernel sleeps only if the word is still 0 and otherwise returns at once, so a baton stored
  // just before this call is not missed. It may also return early, which is why awaitBaton loops.
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, 0u, nullptr, nullptr,
          0);
}
void wakeSleeper(std::atomic<uint32_t>& word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr,
          0);
}

[[noreturn]] void printAndAbort(const std::string& report) {
  std::fputs(report.c_str(), stderr);
  std::fflush(stderr);
  std::abort();
}
}  // namespace

// Hands back the previous handler, so a caller can restore it afterwards.
FaultHandler setFaultHandler(FaultHandler handler) {
  std::lock_guard g(handlerMutex());
  std::swap(handlerSlot(), handler);
  return handler;
}

// Seed 0 turns exploration off: ready threads then run in queue order and yieldPoint does nothing.
// Any other seed makes the picks pseudo-random but repeatable.
Scheduler::Scheduler(uint64_t seed, double startMedia)
    : now_(toNs(startMedia)), seed_(seed), rng_(seed), explore_(seed != 0) {}

Scheduler::~Scheduler() {
  stopWatchdog();
  // shutdown() must have run on the main thread; a leftover joinable thread would terminate.
  for (auto& t : threads_)
    if (t->os.joinable()) t->os.detach();
  if (tScheduler == this) {
    detail::setSim(nullptr);
    tScheduler = nullptr;
    tThread = nullptr;
  }
}

// The scheduler is compared first, so a thread that belongs to another scheduler gets null here
// rather than a foreign record.
Scheduler::Thread* Scheduler::me() const {
  return tScheduler == this ? static_cast<Thread*>(tThread) : nullptr;
}

bool Scheduler::knownThread() const {
  return tScheduler == this && tThread != nullptr;
}

// The calling thread becomes the main thread and starts out holding the baton. Its record has no
// OS handle, so the joins in shutdown and the detaching in the destructor pass over it.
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

// The new thread is only queued: the caller keeps the baton and runs on until it next gives it up.
// Once shutdown has begun the request is dropped, as nothing would end the thread.
void Scheduler::spawn(std::string name, std::function<void()> body) {
  requireKnownThread("spawning a thread");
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
    // Linux takes at most 15 characters and a terminator for a thread name and refuses longer
    // ones, so the name is cut. The record keeps the full one.
    char shortName[16];
    std::snprintf(shortName, sizeof shortName, "%s", t->name.c_str());
    pthread_setname_np(pthread_self(), shortName);
  }
  {
    std::unique_lock lk(m_);
    // Even when the baton reached this thread before it got here: taking it up clears the word.
    awaitBaton(lk, t);
    t->state = Thread::State::Running;
    t->started = true;
  }
  // A thread told to leave before its first turn skips its body but still goes through the
  // finishing steps, which the main thread may be waiting for.
  if (!t->exit) {
    try {
      body();
    } catch (const ThreadExit&) {
    } catch (const std::exception& e) {
      std::unique_lock lk(m_);
      reportLocked(lk, "thread '" + t->name + "' ended with an exception: " + e.what(), true);
      if (!exiting_) wakeMainForFault();
    }
  }
  std::unique_lock lk(m_);
  t->state = Thread::State::Finished;
  // endThreads waits on endingList_. Each ending thread wakes the main thread, which looks for
  // itself whether others are still running.
  if (t->ending && main_->state == Thread::State::Blocked && main_->list == &endingList_) {
    unlist(main_);
    makeReady(main_, true);
  }
  if (exiting_) {
    bool othersLeft = std::any_of(threads_.begin(), threads_.end(), [&](const auto& o) {
      return o.get() != main_ && o->state != Thread::State::Finished;
    });
    // Under shutdown the main thread is woken once, by the last thread to finish.
    if (!othersLeft && main_->state == Thread::State::Blocked) {
      unlist(main_);
      makeReady(main_, true);
    }
  }
  // The state is Finished by now, so this hands the baton on and returns without waiting for it,
  // leaving lk unlocked.
  switchAway(lk, t);
  detail::setSim(nullptr);
}

// Clears t->list without touching that list's waiters, so callers take the thread off it first,
// through unlist or by popping it. `woken` becomes the answer of block: true for a wake, false for
// a time-out or a forced exit.
void Scheduler::makeReady(Thread* t, bool woken) {
  t->state = Thread::State::Ready;
  t->woken = woken;
  t->deadline.reset();
  t->list = nullptr;
  ready_.push_back(t);
}

void Scheduler::unlist(Thread* t) {
  if (!t->list) return;
  auto& w = t->list->waiters;
  w.erase(std::remove(w.begin(), w.end(), t), w.end());
  t->list = nullptr;
}

// Takes the next thread off the ready queue, or returns null when none is ready and no blocked
// thread has a deadline, which is a deadlock. With deadlines at 2 s and 5 s and the clock at 1 s,
// the clock goes to 2 s and only the first thread becomes ready.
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
      unlist(t);
      makeReady(t, false);
    }
  }
  auto at = ready_.begin();
  // Draws a number only when there is a choice. With three threads ready, a draw of 7 picks index
  // 1.
  if (explore_ && ready_.size() > 1)
    at += static_cast<std::ptrdiff_t>(rng_() % static_cast<uint64_t>(ready_.size()));
  Thread* next = *at;
  ready_.erase(at);
  return next;
}

// The caller holds m_ and has already set its own state to Blocked, Ready or Finished. On return
// it holds both baton and m_ again, except for a finished thread, which returns with m_ released.
void Scheduler::switchAway(std::unique_lock<std::mutex>& lk, Thread* self) {
  Thread* next = pickNext();
  if (!next) {
    // The report is made first, then the main thread is made ready with its fault flag set, so the
    // second pick finds it and the fault surfaces there as an exception.
    std::string report =
        reportLocked(lk, "deadlock: every thread waits and nothing can wake one", true);
    if (!exiting_) wakeMainForFault();
    next = pickNext();
    if (!next) printAndAbort(report);  // only while the world ends: nothing can leave
  }
  ++switches_;
  current_ = next;
  next->state = Thread::State::Running;
  // The thread picked itself, for instance because its own deadline was the earliest, so there is
  // no one to hand over to.
  if (next == self) return;
  const bool finished = self->state == Thread::State::Finished;
  // Stored before the wake: if the other thread is not asleep yet, its exchange finds the 1 and it
  // does not sleep. The release pairs with the acquire in awaitBaton.
  next->baton.store(1, std::memory_order_release);
  // Threads are never freed before the scheduler: the word outlives this wake even when `next`
  // has run on and finished meanwhile.
  lk.unlock();
  wakeSleeper(next->baton);
  if (finished) return;
  awaitBaton(lk, self);
}

// Sleeps with m_ released, since the running thread needs it to block, wake others or finish. The
// exchange takes the baton and resets the word for the next handover in one step.
void Scheduler::awaitBaton(std::unique_lock<std::mutex>& lk, Thread* self) {
  if (lk.owns_lock()) lk.unlock();
  while (self->baton.exchange(0, std::memory_order_acquire) == 0) sleepWhileZero(self->baton);
  lk.lock();
}

// Delivers whatever was left for this thread, exit first. The exit flag stays set, so a thread
// that swallows ThreadExit meets it again at its next wait; fault and crash are cleared and
// delivered once. While an exception is already unwinding it returns true instead of throwing,
// because a second exception leaving a destructor would end the process.
bool Scheduler::mustLeave(Thread* self) {
  if (self->exit) {
    if (std::uncaught_exceptions() > 0) return true;
    throw ThreadExit{};
  }
  if (self->fault) {
    self->fault = false;
    if (std::uncaught_exceptions() > 0) return true;
    throw Fault{faultReport_};
  }
  if (self->crash) {
    self->crash = false;
    if (std::uncaught_exceptions() > 0) return true;
    throw ProgramCrash{};
  }
  return false;
}

// Answers true when a wake ended the wait, false on a time-out or when the thread must leave.
bool Scheduler::block(detail::WaitList& list, std::optional<double> deadline,
                      std::string_view what) {
  requireKnownThread(what);
  Thread* self = me();
  std::unique_lock lk(m_);
  // Waiting again would never end.
  if (mustLeave(self)) return false;
  self->state = Thread::State::Blocked;
  // A deadline already past becomes the present. The wait still gives up the baton, and times out
  // only once no thread is ready.
  self->deadline =
      deadline ? std::optional<int64_t>(std::max(now_, toNs(*deadline))) : std::nullopt;
  self->blockSeq = ++blockSeq_;
  self->list = &list;
  self->what.assign(what);  // keeps the text's storage: no allocation per wait
  self->woken = false;
  list.waiters.push_back(self);
  switchAway(lk, self);
  // Checked again because an exit, fault or crash may have been set during the wait, and may be
  // what ended it.
  if (mustLeave(self)) return false;
  return self->woken;
}

// No one else knows this list, so only the deadline or a forced exit ends the wait. A negative
// time counts as zero and still lets ready threads run first.
void Scheduler::sleepFor(double seconds, std::string_view what) {
  detail::WaitList never;
  block(never, now() + std::max(0.0, seconds), what);
}

// Queues the longest waiter and returns; the caller keeps the baton, so the woken thread runs only
// after the caller gives it up.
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
  return me();
}

void Scheduler::yieldPoint(std::string_view what) {
  if (!explore_) return;
  Thread* self = me();
  if (!self) return;
  std::unique_lock lk(m_);
  if (ready_.empty() || exiting_) return;
  self->what.assign(what);  // keeps the text's storage: no allocation per wait
  // The thread competes with the others for the next turn and may win it, in which case it simply
  // runs on.
  makeReady(self, false);
  switchAway(lk, self);
  mustLeave(self);
}

// Learns lock order by name: each lock taken while another is held adds an edge from held to
// taken. If one thread once took B while holding A, taking A while holding B is a fault, even when
// the two never collide. Unnamed locks, and pairs with the same name, are not compared.
void Scheduler::willLock(std::string_view name) {
  if (name.empty()) return;
  Thread* self = me();
  std::unique_lock lk(m_);
  std::string taking(name);
  for (const Held& h : self->held) {
    if (h.name.empty() || h.name == taking) continue;
    for (auto& [first, second] : declaredOrders_)
      if (first == taking && second == h.name)
        faultLocked(lk, "lock order: '" + taking + "' taken while holding '" + h.name + "'");
    auto& out = lockEdges_[h.name];
    // A known edge was checked when it was added, so the search runs once for each pair.
    if (out.count(taking)) continue;
    std::string cycle = lockCycleLocked(h.name, taking);
    if (!cycle.empty()) faultLocked(lk, cycle);
    std::ostringstream where;
    where << "thread '" << self->name << "' at " << now() << " s";
    out.emplace(taking, where.str());
  }
}

void Scheduler::didLock(const void* mutex, std::string_view name) {
  Thread* self = me();
  std::unique_lock lk(m_);
  self->held.push_back({mutex, std::string(name)});
}

// Searches breadth first from `taking`, noting where each name was reached from, then walks back
// from `held`. With edges A to B and B to C, taking A while holding C gives the path A, B, C and
// the report 'C' -> 'A' -> 'B' -> 'C'. Returns an empty text when there is no cycle.
std::string Scheduler::lockCycleLocked(const std::string& held, const std::string& taking) {
  // Taking `taking` while holding `held` closes a cycle when `held` is reachable from `taking`.
  std::map<std::string, std::string> cameFrom{{taking, ""}};
  std::deque<std::string> todo{taking};
  while (!todo.empty() && !cameFrom.count(held)) {
    std::string at = todo.front();
    todo.pop_front();
    auto it = lockEdges_.find(at);
    if (it == lockEdges_.end()) continue;
    for (auto& [next, where] : it->second)
      if (cameFrom.emplace(next, at).second) todo.push_back(next);
  }
  if (!cameFrom.count(held)) return {};
  std::vector<std::string> path{held};
  while (path.back() != taking) path.push_back(cameFrom[path.back()]);
  std::reverse(path.begin(), path.end());  // taking -> ... -> held
  std::ostringstream os;
  os << "lock-order cycle: '" << held << "'";
  for (auto& n : path) os << " -> '" << n << "'";
  os << "\n    '" << held << "' held while taking '" << taking << "': thread '" << me()->name
     << "' at " << now() << " s, now";
  for (size_t i = 0; i + 1 < path.size(); ++i)
    os << "\n    '" << path[i] << "' held while taking '" << path[i + 1]
       << "': " << lockEdges_[path[i]][path[i + 1]];
  return os.str();
}

// Searches from the newest hold, so locks may be released in any order.
void Scheduler::didUnlock(const void* mutex) {
  Thread* self = me();
  std::unique_lock lk(m_);
  auto it = std::find_if(self->held.rbegin(), self->held.rend(),
                         [&](const Held& h) { return h.mutex == mutex; });
  // A reverse iterator's base() points one element past it, so it is advanced first to erase the
  // element found.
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

// `owner` is compared with main_, so it must be the pointer self() gave to the lock's holder.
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
  // The edge lets longer cycles through this pair be found; the entry in declaredOrders_ makes the
  // direct reversal fail with its own message. The names are copied here, before the next line
  // moves them away.
  lockEdges_[first].emplace(second, "declared");
  declaredOrders_.emplace_back(std::move(first), std::move(second));
}

bool Scheduler::onMainThread() const {
  return main_ != nullptr && me() == main_;
}

std::string Scheduler::currentThreadName() const {
  Thread* t = me();
  return t ? t->name : std::string("?");
}

void Scheduler::shutdown() {
  {
    std::unique_lock lk(m_);
    // From here on spawn and yieldPoint do nothing, and faults no longer wake the main thread,
    // which must stay asleep until the last thread has finished.
    exiting_ = true;
    for (auto& t : threads_) {
      if (t.get() == main_ || t->state == Thread::State::Finished) continue;
      t->exit = true;
      if (t->state == Thread::State::Blocked) {
        unlist(t.get());
        makeReady(t.get(), false);
      }
    }
    bool othersLeft = std::any_of(threads_.begin(), threads_.end(), [&](const auto& o) {
      return o.get() != main_ && o->state != Thread::State::Finished;
    });
    if (othersLeft) {
      // Blocks by hand instead of through block(), whose checks could throw a pending fault or
      // crash and leave the threads unjoined.
      main_->state = Thread::State::Blocked;
      main_->deadline.reset();
      main_->list = &shutdownList_;
      main_->what = "shutdown";
      shutdownList_.waiters.push_back(main_);
      switchAway(lk, main_);
    }
  }
  // A finished thread may still be on its way out after handing over the baton; joining waits for
  // that. It is done without m_.
  for (auto& t : threads_)
    if (t->os.joinable()) t->os.join();
}

// Must run on the main thread, which is the one put to sleep here. Threads not chosen keep running
// meanwhile.
void Scheduler::endThreads(const std::function<bool(const std::string& name)>& which) {
  std::vector<Thread*> ended;
  {
    std::unique_lock lk(m_);
    for (auto& t : threads_) {
      if (t.get() == main_ || t->state == Thread::State::Finished || !which(t->name)) continue;
      t->exit = true;
      t->ending = true;
      ended.push_back(t.get());
      if (t->state == Thread::State::Blocked) {
        unlist(t.get());
        makeReady(t.get(), false);
      }
    }
    auto running = [&] {
      return std::any_of(ended.begin(), ended.end(),
                         [](Thread* t) { return t->state != Thread::State::Finished; });
    };
    // The main thread is woken for each thread that ends, and also by a fault, so it checks again
    // each time. A fault set meanwhile is thrown at its next ordinary wait.
    while (running()) {
      main_->state = Thread::State::Blocked;
      main_->deadline.reset();
      main_->list = &endingList_;
      main_->what = "threads ending";
      endingList_.waiters.push_back(main_);
      switchAway(lk, main_);
    }
  }
  for (Thread* t : ended)
    if (t->os.joinable()) t->os.join();
}

// Unlike endThreads this does not wait: the chosen threads are marked and unwind when they next
// get the baton. The main thread gets ProgramCrash, at once if it is the caller, otherwise from
// its next or current wait.
void Scheduler::crash(const std::function<bool(const std::string& name)>& which) {
  Thread* self = me();
  if (!self) foreignThread("a crash of the program");
  std::unique_lock lk(m_);
  for (auto& t : threads_) {
    if (t.get() == main_ || t.get() == self || t->state == Thread::State::Finished ||
        !which(t->name))
      continue;
    t->exit = true;
    if (t->state == Thread::State::Blocked) {
      unlist(t.get());
      makeReady(t.get(), false);
    }
  }
  if (self == main_) throw ProgramCrash{};
  main_->crash = true;
  if (main_->state == Thread::State::Blocked) {
    unlist(main_);
    main_->state = Thread::State::Ready;
    main_->woken = false;
    main_->deadline.reset();
    // Put at the front, where makeReady would append, so that without exploration the main thread
    // runs next.
    ready_.push_front(main_);
  }
  // A caller that is not among the chosen threads runs on, and the main thread learns of the crash
  // when the baton reaches it.
  if (!which(self->name)) return;
  self->exit = true;
  throw ThreadExit{};
}

std::string Scheduler::dump() {
  std::unique_lock lk(m_);
  return dumpLocked();
}

// Calls now() with m_ held, so now() must not lock m_.
std::string Scheduler::dumpLocked() {
  std::ostringstream os;
  os << "virtual time " << now() << " s, seed " << seed_ << "\n";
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
    if (!t->held.empty()) {
      os << "; holds";
      for (auto& h : t->held) os << " '" << (h.name.empty() ? "mutex" : h.name) << "'";
    }
    os << "\n";
  }
  return os.str();
}

// Releases m_ while the handler runs, so the handler may call methods that lock it, such as
// dump(). extraDiagnostics_ runs with m_ held and must not. Only the first fault reaches the
// handler and is kept for the Fault the main thread throws; later ones go to stderr. Without a
// handler the process ends here.
std::string Scheduler::reportLocked(std::unique_lock<std::mutex>& lk, const std::string& message,
                                    bool holdsBaton) {
  std::string report = "simulated desktop fault: " + message + "\n" + dumpLocked();
  // The main loop's entries are safe to read only for the thread that holds the baton.
  if (holdsBaton && extraDiagnostics_) report += extraDiagnostics_();
  FaultHandler handler = currentHandler();
  if (!handler) printAndAbort(report);
  // What follows a first fault is mostly its consequence; the test failed already.
  bool first = !faulted_;
  faulted_ = true;
  if (first) faultReport_ = report;
  lk.unlock();
  if (first) {
    handler(report);
  } else {
    std::fputs(("after an earlier fault, " + report).c_str(), stderr);
  }
  lk.lock();
  return report;
}

void Scheduler::wakeMainForFault() {
  if (!main_) return;
  main_->fault = true;
  // A main thread that is ready or running finds the flag at its next wait.
  if (main_->state != Thread::State::Blocked) return;
  unlist(main_);
  main_->state = Thread::State::Ready;
  main_->woken = false;
  main_->deadline.reset();
  ready_.push_front(main_);
}

// Does not return: the main thread throws Fault itself, while another thread leaves the fault for
// the main thread and unwinds with ThreadExit.
void Scheduler::faultLocked(std::unique_lock<std::mutex>& lk, std::string message) {
  Thread* self = me();
  std::string report = reportLocked(lk, message, true);
  if (self == main_) throw Fault{report};
  if (!exiting_) wakeMainForFault();
  self->exit = true;
  throw ThreadExit{};
}

void Scheduler::fault(std::string message) {
  if (!knownThread()) foreignThread(message);
  std::unique_lock lk(m_);
  faultLocked(lk, std::move(message));
}

// Reports at once but does not throw: the caller runs on to its next wait, where mustLeave acts on
// the flag set here.
void Scheduler::faultLater(std::string message) {
  if (!knownThread()) foreignThread(message);
  Thread* self = me();
  std::unique_lock lk(m_);
  reportLocked(lk, message, true);
  if (self == main_) {
    main_->fault = true;
    return;
  }
  if (!exiting_) wakeMainForFault();
  self->exit = true;
}

void Scheduler::foreignThread(std::string_view what) {
  std::unique_lock lk(m_);
  std::string report = reportLocked(
      lk,
      std::string(what) +
          " on a thread the scheduler does not know (start threads through plat::dispatch())",
      false);
  if (!exiting_) wakeMainForFault();
  lk.unlock();
  // That thread has no trampoline: if it lets Fault escape, the process ends, so say why first.
  std::fputs(report.c_str(), stderr);
  std::fflush(stderr);
  throw Fault{report};
}

// Replaces a running watchdog; zero or less just turns it off. The stop flag is reset before the
// new thread starts, or that thread would return immediately.
void Scheduler::setWatchdog(double realSeconds) {
  stopWatchdog();
  if (realSeconds <= 0) return;
  {
    std::unique_lock lk(m_);
    watchdogStop_ = false;
  }
  watchdog_ = std::thread([this, realSeconds] { watch(realSeconds); });
}

void Scheduler::stopWatchdog() {
  if (!watchdog_.joinable()) return;
  {
    std::unique_lock lk(m_);
    // Set under m_, so the watcher cannot miss it between its test and its wait. The join comes
    // after m_ is released, because the watcher needs it to leave.
    watchdogStop_ = true;
  }
  watchdogCv_.notify_all();
  watchdog_.join();
}

void Scheduler::watch(double limit) {
  // Counted in ticks rather than read off a clock: a process held in a debugger resumes to one
  // more tick, not to a fault.
  constexpr int kTicks = 20;
  auto tick = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(limit / kTicks));
  std::unique_lock lk(m_);
  uint64_t seen = switches_;
  int still = 0;
  while (!watchdogStop_) {
    watchdogCv_.wait_for(lk, tick);
    if (watchdogStop_) return;
    // Any switch counts as progress, even one where a thread picks itself, since switches_ rises
    // before that test.
    if (switches_ != seen || !current_ || exiting_) {
      seen = switches_;
      still = 0;
      continue;
    }
    // With a limit of 10 s a tick is 0.5 s, and the process ends after 20 ticks in a row without a
    // switch.
    if (++still < kTicks) continue;
    std::ostringstream os;
    os << "simulated desktop fault: watchdog: thread '" << current_->name
       << "' has kept the baton for " << limit
       << " s of real time without blocking in a platform primitive (a busy loop starves every "
          "other thread); ending the process\n"
       << dumpLocked();
    printAndAbort(os.str());
  }
}

}  // namespace vemble::plat::sim
