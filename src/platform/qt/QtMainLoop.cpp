/*
 * Runs queued tasks and timers on Qt's event loop, using a single one-shot timer as the alarm for
 * the earliest entry that may run. Posts, delayed posts and source deliveries become queue
 * entries, which reach the queue on the thread that built the loop. When the alarm fires, a turn
 * drains the due entries and sets the alarm again. Nested runs and mode scopes push onto a shared
 * mode stack whose top decides which entries are eligible, so each push or pop must be followed by
 * re-arming.
 */
#include "platform/qt/QtMainLoop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/EntryQueue.h"
#include "platform/Sync.h"

namespace vemble::plat::qt {

namespace {
// Negative and NaN inputs become 0, meaning due now; 0.0015 s gives 1,500,000 ns.
int64_t toNs(double seconds) {
  return static_cast<int64_t>(std::llround(std::max(0.0, seconds) * 1e9));
}
// Qt timers count whole milliseconds; rounding up means a wake-up is never early (late is what
// tolerance allows), so the turn it starts always finds its entry due.
int msUntil(int64_t dueNs) {
  int64_t wait = dueNs - monotonicNs();
  if (wait <= 0) return 0;
  // A wait of 1,200,000 ns gives 2 ms. The cap keeps the value within int; a driver woken early by
  // it finds nothing due and is armed again.
  return static_cast<int>(std::min<int64_t>((wait + 999'999) / 1'000'000, 1 << 30));
}
}  // namespace

struct QtMainLoop::Core {
  struct Nested {
    QEventLoop* loop;
    // Borrowed from runUntil's caller, which stays blocked while this level exists; null for
    // runFor.
    const std::function<bool()>* done;
    bool finished = false;  // quit was asked; Qt may still dispatch a few events before leaving
  };

  Core() : mainThread(std::this_thread::get_id()) {
    driver.setTimerType(Qt::PreciseTimer);
    driver.setSingleShot(true);
    QObject::connect(&driver, &QTimer::timeout, &context, [this] { turn(); });
  }

  bool onMain() const { return std::this_thread::get_id() == mainThread; }
  Mode current() const { return modes.empty() ? Mode::Default : modes.back(); }

  // [main]
  void insert(int64_t due, EntryQueue::Entry e) {
    queue.add(due, monotonicNs(), std::move(e));
    arm();
  }

  // [any] Off the main thread the entry travels as a queued invocation; its due time was taken
  // at the call.
  void enqueue(int64_t due, EntryQueue::Entry e) {
    if (onMain()) {
      insert(due, std::move(e));
      return;
    }
    QMetaObject::invokeMethod(
        &context, [this, due, e = std::move(e)]() mutable { insert(due, std::move(e)); },
        Qt::QueuedConnection);
  }

  // Points the driver at the first entry that may run in the innermost mode.
  void arm() {
    std::optional<int64_t> due = queue.nextDue(current());
    if (!due) {
      driver.stop();
      return;
    }
    driver.start(msUntil(*due));
  }

  void finish(Nested& n) {
    n.finished = true;
    n.loop->quit();
  }

  void turn() {
    if (!nested.empty() && nested.back().finished) return;  // the outer level re-arms
    // Read once before draining, so tasks that keep posting cannot prolong this turn; the closing
    // arm() schedules what they added.
    uint64_t limit = queue.lastSeq();
    while (std::optional<Task> task = queue.takeDue(monotonicNs(), current(), limit)) {
      (*task)();
      // Destroys the task and its captures before the condition is tested or another task starts.
      task.reset();
      if (!nested.empty() && nested.back().done && (*nested.back().done)()) {
        finish(nested.back());
        return;
      }
    }
    arm();
  }

  const std::thread::id mainThread;
  QObject context;  // receives queued invocations; owns the driver's connection
  QTimer driver;
  EntryQueue queue;
  std::vector<Mode> modes;
  std::vector<Nested> nested;
  bool stopRequested = false;
};

namespace {
// Entries share the alive flag with their source, so one still queued can be recognised as
// orphaned after the source is destroyed. The weak core makes a delivery after the loop is gone do
// nothing.
class QtSource final : public Source {
 public:
  QtSource(std::weak_ptr<QtMainLoop::Core> core, Modes modes, std::string what)
      : core_(std::move(core)), modes_(modes), what_(std::move(what)) {}
  ~QtSource() override { alive_->store(false); }
  void deliver(Task fn) override {
    auto c = core_.lock();
    if (!c) return;
    EntryQueue::Entry e;
    e.fn = std::move(fn);
    e.what = what_;
    e.modes = modes_;
    e.sourceAlive = alive_;
    c->enqueue(monotonicNs(), std::move(e));
  }

 private:
  std::weak_ptr<QtMainLoop::Core> core_;
  Modes modes_;
  std::string what_;
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};
}  // namespace

QtMainLoop::QtMainLoop() : core_(std::make_shared<Core>()) {}

QtMainLoop::~QtMainLoop() = default;

void QtMainLoop::post(Task fn, std::string_view what) {
  EntryQueue::Entry e;
  e.fn = std::move(fn);
  e.what = std::string(what);
  core_->enqueue(monotonicNs(), std::move(e));
}

std::shared_ptr<WorkItem> QtMainLoop::postAfter(double seconds, Task fn, std::string_view what) {
  auto item = std::make_shared<WorkItem>();
  EntryQueue::Entry e;
  e.fn = std::move(fn);
  e.what = std::string(what);
  e.item = item;
  core_->enqueue(monotonicNs() + toNs(seconds), std::move(e));
  return item;
}

Token QtMainLoop::repeating(double period, double /*tolerance: late firing only*/, Modes modes,
                            Task fn, std::string_view what) {
  // The 1 ns floor keeps a zero or negative period from producing a zero interval. Arming touches
  // a QTimer, so this must be called on the main thread.
  auto t = core_->queue.addTimer(std::max<int64_t>(1, toNs(period)), modes, std::move(fn),
                                 std::string(what), monotonicNs());
  core_->arm();
  std::weak_ptr<Core> weak = core_;
  return Token([weak, t] {
    t->cancelled = true;  // enough off the main thread: the entry is dropped when it comes due
    auto c = weak.lock();
    if (c && c->onMain()) c->queue.removeTimer(t);
  });
}

std::shared_ptr<Source> QtMainLoop::addSource(Modes modes, std::string_view what) {
  return std::make_shared<QtSource>(core_, modes, std::string(what));
}

bool QtMainLoop::isCurrent() const {
  return core_->onMain();
}

void QtMainLoop::run() {
  // A stop made before run() must be remembered here, because exiting Qt's loop before it starts
  // has no effect.
  if (core_->stopRequested) return;
  core_->arm();
  QCoreApplication::exec();
}

void QtMainLoop::stop() {
  if (!core_->onMain()) {
    post([this] { stop(); }, "stop");
    return;
  }
  core_->stopRequested = true;
  QCoreApplication::exit(0);
}

void QtMainLoop::sync(Task fn) {
  // Waiting here on the main thread would block the very thread that has to run the task.
  // Elsewhere, capturing by reference works because the wait outlasts the task.
  if (core_->onMain()) {
    fn();
    return;
  }
  Semaphore done(0);
  post(
      [&] {
        fn();
        done.signal();
      },
      "sync");
  done.wait();
}

void QtMainLoop::runFor(double seconds, Mode mode) {
  runNested(mode, monotonicNs() + toNs(seconds), nullptr);
}

void QtMainLoop::runUntil(const std::function<bool()>& done, double maxSeconds, Mode mode) {
  // Tested up front because turn() checks the condition only after running a task.
  if (done()) return;
  runNested(mode, monotonicNs() + toNs(maxSeconds), &done);
}

void QtMainLoop::runNested(Mode mode, int64_t endNs, const std::function<bool()>* done) {
  Core& c = *core_;
  QEventLoop loop;
  QTimer end;
  end.setTimerType(Qt::PreciseTimer);
  end.setSingleShot(true);
  c.modes.push_back(mode);
  c.nested.push_back({&loop, done});
  size_t depth = c.nested.size();
  // Looks the level up by index, since a deeper run may reallocate the vector; depth 2 means
  // nested[1]. If an outer level's time ends first, it is marked finished but returns only after
  // the inner loops do.
  QObject::connect(&end, &QTimer::timeout, &loop, [&c, depth] { c.finish(c.nested[depth - 1]); });
  end.start(msUntil(endNs));
  c.arm();
  loop.exec();
  c.nested.pop_back();
  c.modes.pop_back();
  c.arm();  // entries held for the outer mode may run now
}

Mode QtMainLoop::mode() const {
  return core_->current();
}

// Changes the mode without starting an event loop. Scopes must end in reverse order, as the
// destructor pops whatever is on top.
QtMainLoop::ModeScope::ModeScope(QtMainLoop& loop, Mode mode) : loop_(loop) {
  loop_.core_->modes.push_back(mode);
  loop_.core_->arm();
}

QtMainLoop::ModeScope::~ModeScope() {
  loop_.core_->modes.pop_back();
  loop_.core_->arm();
}

}  // namespace vemble::plat::qt
