/*
 * Runs tasks on a simulated thread in virtual time. Posts, delayed items, timers and source
 * deliveries all become entries in one map ordered by due time and then by insertion. The loop
 * takes the first due entry that its mode allows, runs it and looks again; with nothing to run it
 * blocks in the scheduler until the next due time, its own end or a wake. Tasks may run the loop
 * again from inside, which stacks another mode. The state sits in a shared core, which timer
 * tokens and sources hold weakly so that they can outlive the loop.
 */
#include "platform/sim/SimRunLoop.h"

#include <cmath>

namespace vemble::plat::sim {

namespace {
int64_t loopNs(double seconds) {
  return static_cast<int64_t>(std::llround(seconds * 1e9));
}
}  // namespace

// A repeating timer of a simulated run loop (named: the loop's core holds it).
struct SimTimerState {
  int64_t period = 0;
  // The nominal grid time; the entry's key can be later, as insert never files anything in the
  // past.
  int64_t scheduled = 0;
  Modes modes = kCommonModes;
  Task fn;
  std::string what;
  bool cancelled = false;
  // Where the waiting entry sits in the map, so that cancelling can erase it.
  std::optional<std::pair<int64_t, uint64_t>> key;
};

struct SimRunLoop::Core : std::enable_shared_from_this<SimRunLoop::Core> {
  struct Entry {
    Modes modes = kCommonModes;
    Task fn;
    std::string what;
    // At most one of these three is set, and a plain post sets none. A timer's entry leaves fn
    // empty because the task stays in the timer's state.
    std::shared_ptr<WorkItem> item;
    std::shared_ptr<SimTimerState> timer;
    std::shared_ptr<bool> sourceAlive;
  };

  Core(Scheduler& s, std::string n) : sched(s), name(std::move(n)) {}

  Scheduler& sched;
  std::string name;
  const void* owner = nullptr;
  std::map<std::pair<int64_t, uint64_t>, Entry> entries;
  uint64_t seq = 0;
  std::vector<Mode> modes;
  detail::WaitList idle;
  bool idleWaiting = false;
  bool stopped = false;
  std::function<void(std::string_view, Mode)> runObserver;

  // A due time in the past is raised to now, so a late entry queues behind those already due. The
  // sequence number keeps keys unique and equal times in posting order. An idle loop is woken
  // because the new entry may be due before the time it sleeps until.
  std::pair<int64_t, uint64_t> insert(int64_t due, Entry e) {
    auto key = std::make_pair(std::max(due, sched.nowNs()), ++seq);
    entries.emplace(key, std::move(e));
    if (idleWaiting) sched.wakeAll(idle);
    return key;
  }

  void scheduleTimer(const std::shared_ptr<SimTimerState>& t) {
    Entry e;
    e.modes = t->modes;
    e.what = t->what;
    e.timer = t;
    t->key = insert(t->scheduled, std::move(e));
  }

  Mode current() const { return modes.empty() ? Mode::Default : modes.back(); }

  // Entries of other modes are passed over and stay queued. The map is sorted by due time, so the
  // search ends at the first entry that lies ahead.
  std::map<std::pair<int64_t, uint64_t>, Entry>::iterator firstRunnable(Mode mode) {
    int64_t now = sched.nowNs();
    for (auto it = entries.begin(); it != entries.end() && it->first.first <= now; ++it)
      if (it->second.modes & modeBit(mode)) return it;
    return entries.end();
  }

  // Skips entries the mode does not allow, even overdue ones; waking for those would make the loop
  // spin without running anything.
  std::optional<int64_t> nextDue(Mode mode) const {
    for (auto& [key, e] : entries)
      if (e.modes & modeBit(mode)) return key.first;
    return std::nullopt;
  }

  void runOne(std::map<std::pair<int64_t, uint64_t>, Entry>::iterator it, Mode mode) {
    // Taken out of the map before it runs, because the task may post, clear the entries or run a
    // nested loop.
    Entry e = std::move(it->second);
    entries.erase(it);
    if (e.item && e.item->cancelled()) return;
    if (e.sourceAlive && !*e.sourceAlive) return;
    if (e.timer) {
      auto t = e.timer;
      t->key.reset();
      if (t->cancelled) return;
      // A fixed grid: after a late fire, the next one is the first grid point after now.
      int64_t now = sched.nowNs();
      t->scheduled += t->period;
      // With period 100, a fire planned for 100 that runs at 350 first moves to 200, then by (150
      // / 100 + 1) * 100 = 200 to 400.
      if (t->scheduled <= now) t->scheduled += ((now - t->scheduled) / t->period + 1) * t->period;
      // Queued again before the task runs, so a cancel from inside the task finds the next entry
      // and erases it, and a nested loop can fire the timer again.
      scheduleTimer(t);
      if (runObserver) runObserver(t->what, mode);
      Task fn = t->fn;  // the timer may be cancelled from inside
      fn();
      return;
    }
    if (runObserver) runObserver(e.what, mode);
    e.fn();
  }

  void loop(Mode mode, std::optional<int64_t> end, const std::function<bool()>* done) {
    modes.push_back(mode);
    // Takes the mode off again on every way out, exceptions included.
    struct Pop {
      std::vector<Mode>& m;
      ~Pop() { m.pop_back(); }
    } pop{modes};
    bool settled = false;
    for (;;) {
      // Asked before each entry, so the loop returns as soon as the condition holds even if more
      // work is due.
      if (done && (*done)()) return;
      if (stopped) return;
      auto it = firstRunnable(mode);
      if (it != entries.end()) {
        // New work undoes the settling, so other threads get another turn before the loop returns.
        settled = false;
        runOne(it, mode);
        continue;
      }
      if (end && sched.nowNs() >= *end) {
        // Let every other thread due at this instant run (and post) before returning.
        if (settled) return;
        settled = true;
        sched.sleepFor(0, name + " settling");
        continue;
      }
      std::optional<int64_t> wake = nextDue(mode);
      // With neither a due entry nor an end, the wait has no deadline and only insert or stop
      // wakes it.
      if (end) wake = wake ? std::min(*wake, *end) : *end;
      idleWaiting = true;
      struct Clear {
        bool& b;
        ~Clear() { b = false; }
      } clear{idleWaiting};
      sched.block(idle,
                  wake ? std::optional<double>(static_cast<double>(*wake) * 1e-9) : std::nullopt,
                  name + " idle");
    }
  }
};

SimRunLoop::SimRunLoop(Scheduler& sched, std::string name)
    : core_(std::make_shared<Core>(sched, std::move(name))) {}

SimRunLoop::~SimRunLoop() = default;

void SimRunLoop::setOwner(const void* thread) {
  core_->owner = thread;
}

// Queues the task for now and never runs it inside the call, not even on the loop's own thread.
void SimRunLoop::post(Task fn, std::string_view what) {
  core_->sched.requireKnownThread("RunLoop::post");
  Core::Entry e;
  e.fn = std::move(fn);
  e.what = std::string(what);
  core_->insert(core_->sched.nowNs(), std::move(e));
}

std::shared_ptr<WorkItem> SimRunLoop::postAfter(double seconds, Task fn, std::string_view what) {
  core_->sched.requireKnownThread("RunLoop::postAfter");
  auto item = std::make_shared<WorkItem>();
  Core::Entry e;
  e.fn = std::move(fn);
  e.what = std::string(what);
  // Cancelling the item leaves the entry in the map; it is dropped when its time comes.
  e.item = item;
  core_->insert(core_->sched.nowNs() + loopNs(std::max(0.0, seconds)), std::move(e));
  return item;
}

Token SimRunLoop::repeating(double period, double /*tolerance*/, Modes modes, Task fn,
                            std::string_view what) {
  core_->sched.requireKnownThread("RunLoop::repeating");
  auto t = std::make_shared<SimTimerState>();
  // At least 1 ns, since runOne divides by the period.
  t->period = std::max<int64_t>(1, loopNs(period));
  t->scheduled = core_->sched.nowNs() + t->period;
  t->modes = modes;
  t->fn = std::move(fn);
  t->what = std::string(what);
  core_->scheduleTimer(t);
  std::weak_ptr<Core> weak = core_;
  return Token([weak, t] {
    t->cancelled = true;
    if (auto c = weak.lock())
      if (t->key) c->entries.erase(*t->key);
  });
}

namespace {
class SimSource final : public Source {
 public:
  SimSource(std::weak_ptr<SimRunLoop::Core> core, Modes modes, std::string what)
      : core_(std::move(core)), modes_(modes), what_(std::move(what)) {}
  // Deliveries still queued share this flag, and runOne drops them once it is false.
  ~SimSource() override { *alive_ = false; }
  void deliver(Task fn) override;

 private:
  std::weak_ptr<SimRunLoop::Core> core_;
  Modes modes_;
  std::string what_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
}  // namespace

void SimSource::deliver(Task fn) {
  auto c = core_.lock();
  // A delivery after the loop is gone is dropped silently.
  if (!c) return;
  c->sched.requireKnownThread("Source::deliver");
  SimRunLoop::Core::Entry e;
  e.fn = std::move(fn);
  e.what = what_;
  e.modes = modes_;
  e.sourceAlive = alive_;
  c->insert(c->sched.nowNs(), std::move(e));
}

std::shared_ptr<Source> SimRunLoop::addSource(Modes modes, std::string_view what) {
  core_->sched.requireKnownThread("RunLoop::addSource");
  return std::make_shared<SimSource>(core_, modes, std::string(what));
}

bool SimRunLoop::isCurrent() const {
  return core_->owner != nullptr && core_->sched.self() == core_->owner;
}

// Makes the calling thread the owner and clears an earlier stop, which would otherwise end the
// loop at once.
void SimRunLoop::run() {
  core_->owner = core_->sched.self();
  core_->stopped = false;
  core_->loop(Mode::Default, std::nullopt, nullptr);
}

// The running task finishes first. The flag stays set until run clears it, so nested loops return
// one after another.
void SimRunLoop::stop() {
  core_->sched.requireKnownThread("RunLoop::stop");
  core_->stopped = true;
  if (core_->idleWaiting) core_->sched.wakeAll(core_->idle);
}

void SimRunLoop::sync(Task fn) {
  core_->sched.requireKnownThread("MainLoop::sync");
  // On the loop's own thread the task runs directly, as waiting there would block the thread that
  // has to run it.
  if (isCurrent()) {
    fn();
    return;
  }
  core_->sched.checkMayWaitForMain("a sync onto the " + core_->name + " loop");
  Semaphore done(0);
  post(
      [&] {
        fn();
        done.signal();
      },
      "sync");
  done.wait();
}

// Zero or negative seconds still run what is due now before returning.
void SimRunLoop::runFor(double seconds, Mode mode) {
  core_->loop(mode, core_->sched.nowNs() + loopNs(std::max(0.0, seconds)), nullptr);
}

void SimRunLoop::runUntil(const std::function<bool()>& done, double maxSeconds, Mode mode) {
  core_->loop(mode, core_->sched.nowNs() + loopNs(std::max(0.0, maxSeconds)), &done);
}

Mode SimRunLoop::mode() const {
  core_->sched.requireKnownThread("MainLoop::mode");
  return core_->current();
}

std::vector<SimRunLoop::Pending> SimRunLoop::pending() const {
  std::vector<Pending> out;
  for (auto& [key, e] : core_->entries) {
    if (e.item && e.item->cancelled()) continue;
    if (e.sourceAlive && !*e.sourceAlive) continue;
    out.push_back({static_cast<double>(key.first) * 1e-9, e.what, e.modes});
  }
  return out;
}

void SimRunLoop::clearEntries() {
  // A token released later may still erase by its old key; sequence numbers are not reused, so it
  // finds nothing.
  for (auto& [key, e] : core_->entries)
    if (e.timer) e.timer->cancelled = true;
  core_->entries.clear();
}

void SimRunLoop::setRunObserver(std::function<void(std::string_view, Mode)> fn) {
  core_->runObserver = std::move(fn);
}

}  // namespace vemble::plat::sim
