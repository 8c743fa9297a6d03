#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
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

// Thrown on the main thread when the simulated program faulted (a deadlock, lock misuse, a broken
// invariant): out of the primitive it waits in, or out of the call that faulted. The report went to
// the fault handler already. Like ThreadExit it is no std::exception, so that code catching those
// lets it pass.
struct Fault {
  std::string report;
};

// Thrown on the main thread when the simulated program crashed (World::crashProgram) while the
// main thread was inside it: out of the primitive it waits in, or out of the call that crashed.
// No std::exception either, so that the program's own handlers let it pass.
struct ProgramCrash {};

// Receives the report of every fault, on the thread that found it. Tests install one that fails the
// running test; without one a fault prints its report and aborts the process. Process-wide; returns
// the handler it replaces.
using FaultHandler = std::function<void(const std::string& report)>;
FaultHandler setFaultHandler(FaultHandler handler);

// The deterministic virtual-time scheduler. Every thread of a simulated program is a real OS
// thread registered here, and exactly one of them runs at any moment: it holds the baton. A thread
// keeps the baton until it blocks in a platform primitive; the baton then goes to the first ready
// thread, and when no thread is ready virtual time jumps to the earliest deadline. Pure computation
// costs no virtual time, so a run is repeatable and 10 virtual minutes take milliseconds.
//
// A fault ends the thread that caused it (ThreadExit) and makes the main thread leave through
// Fault, so the world can be destroyed normally and the next test runs in the same process.
class Scheduler final : public detail::SimHooks {
 public:
  // seed 0: strict FIFO order. Otherwise every handover of the baton and every yield point is a
  // seeded choice among the ready threads, reproducibly for the seed.
  explicit Scheduler(uint64_t seed = 0, double startMedia = 1000.0);
  ~Scheduler() override;

  uint64_t seed() const { return seed_; }
  // Registers the calling thread as the main thread; it holds the baton from now on.
  void adoptMainThread(std::string name = "main");
  // A new registered thread running body; it becomes ready now and runs when the baton reaches it.
  void spawn(std::string name, std::function<void()> body);
  // Ends every other thread (their blocked primitives throw ThreadExit) and joins them. [main]
  void shutdown();
  // Ends the other threads whose name `which` accepts, as shutdown() does, and joins them; the
  // others run on. [main]
  void endThreads(const std::function<bool(const std::string& name)>& which);
  // A crash at this instant: every other thread `which` accepts leaves at its next primitive
  // (ThreadExit), and the main thread leaves through ProgramCrash. The calling thread leaves at
  // once: by ProgramCrash on the main thread, by ThreadExit when `which` accepts it; any other
  // thread (the desktop's) returns and runs on.
  void crash(const std::function<bool(const std::string& name)>& which);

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
  void willLock(std::string_view name) override;
  void didLock(const void* mutex, std::string_view name) override;
  void didUnlock(const void* mutex) override;
  void waitingFor(const void* owner, std::string_view what) override;
  [[noreturn]] void fault(std::string message) override;
  void faultLater(std::string message) override;
  [[noreturn]] void foreignThread(std::string_view what) override;
  // Faults unless the calling thread is one of this scheduler's (the clock, the run loops).
  void requireKnownThread(std::string_view what) {
    if (!knownThread()) foreignThread(what);
  }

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
  // A thread that keeps the baton for this many real seconds (a busy loop: no other thread can
  // run) ends the process with a report; 0 turns the watchdog off.
  void setWatchdog(double realSeconds);

 private:
  struct Held {
    const void* mutex;
    std::string name;
  };
  struct Thread {
    uint64_t id = 0;
    std::string name;
    // 1 once the baton is handed to this thread, until it takes it up: the handing thread wakes
    // exactly this one, after letting go of the scheduler's lock, so that the woken thread does
    // not wait for that lock at once.
    std::atomic<uint32_t> baton = 0;
    enum class State { Ready, Running, Blocked, Finished } state = State::Ready;
    std::optional<int64_t> deadline;
    uint64_t blockSeq = 0;
    detail::WaitList* list = nullptr;
    std::string what;
    bool woken = false;
    bool exit = false;
    bool fault = false;   // the main thread leaves through Fault when the baton comes back
    bool crash = false;   // the main thread leaves through ProgramCrash when the baton comes back
    bool ending = false;  // ended by endThreads: the main thread waits for it
    bool started = false;
    std::vector<Held> held;  // mutexes held, in order of taking
    std::thread os;
  };

  Thread* me() const;
  bool knownThread() const;
  void makeReady(Thread* t, bool woken);
  void unlist(Thread* t);
  // Hands the baton to the next thread; returns when it comes back (unless `me` finished), with
  // the lock held again.
  void switchAway(std::unique_lock<std::mutex>& lk, Thread* me);
  // Lets go of the lock until the baton reaches `me`, then takes the lock again.
  static void awaitBaton(std::unique_lock<std::mutex>& lk, Thread* me);
  Thread* pickNext();
  // After the baton came back: ThreadExit when the world ends, Fault when the program faulted.
  // True when the thread is unwinding already, so the primitive returns instead of throwing.
  bool mustLeave(Thread* self);
  void trampoline(Thread* t, std::function<void()> body);
  std::string dumpLocked();
  // Hands a report to the fault handler (prints it and aborts without one). Returns the report.
  std::string reportLocked(std::unique_lock<std::mutex>& lk, const std::string& message,
                           bool holdsBaton);
  void wakeMainForFault();
  [[noreturn]] void faultLocked(std::unique_lock<std::mutex>& lk, std::string message);
  std::string lockCycleLocked(const std::string& held, const std::string& taking);
  void watch(double limit);
  void stopWatchdog();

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
  detail::WaitList endingList_;
  uint64_t seed_;
  std::mt19937_64 rng_;
  bool explore_;
  std::function<std::string()> extraDiagnostics_;
  bool faulted_ = false;
  std::string faultReport_;  // the first fault's, carried by Fault
  // Lock-order graph by mutex name: an edge first -> second means second was taken while holding
  // first; the value says where that happened first.
  std::map<std::string, std::map<std::string, std::string>> lockEdges_;
  std::vector<std::pair<std::string, std::string>> declaredOrders_;
  std::set<std::string> neverWaitsForMain_;
  std::thread watchdog_;
  std::condition_variable watchdogCv_;
  bool watchdogStop_ = false;
};

}  // namespace vemble::plat::sim
