#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Sync.h"

namespace vemble::plat::sim {

// Thrown out of a blocking primitive when the world ends; the thread trampoline catches it. Part
// code must let it pass (no catch (...) without rethrow).
struct ThreadExit {};

// The deterministic virtual-time scheduler. Every thread of a simulated program is a real OS
// thread registered here, and exactly one of them runs at any moment: it holds the baton. A thread
// keeps the baton until it blocks in a platform primitive; the baton then goes to the first ready
// thread, and when no thread is ready virtual time jumps to the earliest deadline. Pure computation
// costs no virtual time, so a run is repeatable and 10 virtual minutes take milliseconds.
class Scheduler final : public detail::SimHooks {
 public:
  // seed 0: no interleaving exploration. Otherwise the running thread may yield to another ready
  // thread at yield points, reproducibly for the seed.
  explicit Scheduler(uint64_t seed = 0, double startMedia = 1000.0);
  ~Scheduler() override;

  // Registers the calling thread as the main thread; it holds the baton from now on.
  void adoptMainThread(std::string name = "main");
  // A new registered thread running body; it becomes ready now and runs when the baton reaches it.
  void spawn(std::string name, std::function<void()> body);
  // Ends every other thread (their blocked primitives throw ThreadExit) and joins them. [main]
  void shutdown();

  int64_t nowNs() const { return now_; }
  double now() override { return static_cast<double>(now_) * 1e-9; }
  // Blocks the calling thread for `seconds` of virtual time.
  void sleepFor(double seconds, std::string_view what = "sleep");

  bool block(detail::WaitList& list, std::optional<double> deadline,
             std::string_view what) override;
  void wakeOne(detail::WaitList& list) override;
  void wakeAll(detail::WaitList& list) override;
  const void* self() override;
  void yieldPoint(std::string_view what) override;
  void willLock(const void* mutex, std::string_view name) override;
  void didUnlock(const void* mutex) override;
  void waitingFor(const void* owner, std::string_view what) override;
  [[noreturn]] void fault(std::string message) override;

  bool onMainThread() const;
  std::string currentThreadName() const;
  // Every thread with what it waits on, plus the extra diagnostics (pending main-loop entries).
  std::string dump();
  void setExtraDiagnostics(std::function<std::string()> fn) { extraDiagnostics_ = std::move(fn); }
  // Documented lock orders: taking `second` while holding `first` is allowed, the reverse faults.
  void declareLockOrder(std::string first, std::string second);
  // Threads (by name) that must never wait for the main thread: a sync onto the main loop, or a
  // lock held by a main thread that is itself waiting, fails the test at once.
  void declareNeverWaitsForMain(std::string threadName);
  // Faults when the calling thread is one of those; `what` says how it would wait.
  void checkMayWaitForMain(std::string_view what);
  // Counts handovers of the baton; benchmarks report it.
  uint64_t switches() const { return switches_; }

 private:
  struct Thread {
    uint64_t id = 0;
    std::string name;
    std::condition_variable cv;
    enum class State { Ready, Running, Blocked, Finished } state = State::Ready;
    std::optional<int64_t> deadline;
    uint64_t blockSeq = 0;
    detail::WaitList* list = nullptr;
    std::string what;
    bool woken = false;
    bool exit = false;
    bool started = false;
    std::vector<const void*> held;  // mutexes held, in order of taking
    std::thread os;
  };

  Thread* me() const;
  void makeReady(Thread* t, bool woken);
  // Hands the baton to the next thread; returns when it comes back (unless `me` finished).
  void switchAway(std::unique_lock<std::mutex>& lk, Thread* me);
  Thread* pickNext();
  void trampoline(Thread* t, std::function<void()> body);
  std::string dumpLocked();
  [[noreturn]] void faultLocked(std::unique_lock<std::mutex>& lk, std::string message);

  std::mutex m_;
  std::vector<std::unique_ptr<Thread>> threads_;
  std::deque<Thread*> ready_;
  Thread* current_ = nullptr;
  Thread* main_ = nullptr;
  int64_t now_;
  uint64_t nextId_ = 1;
  uint64_t blockSeq_ = 0;
  uint64_t switches_ = 0;
  bool exiting_ = false;
  detail::WaitList shutdownList_;
  std::mt19937_64 rng_;
  bool explore_;
  std::function<std::string()> extraDiagnostics_;
  // Lock-order graph by mutex name: an edge first -> second means second was taken while holding
  // first.
  std::set<std::pair<std::string, std::string>> lockEdges_;
  std::vector<std::pair<std::string, std::string>> declaredOrders_;
  std::vector<std::pair<const void*, std::string>> mutexNames_;
  std::set<std::string> neverWaitsForMain_;
};

}  // namespace vemble::plat::sim
