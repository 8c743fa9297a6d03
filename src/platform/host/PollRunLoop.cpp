/*
 * Runs tasks, timers and descriptor handlers on one thread. Other threads change the shared Core
 * under its mutex and then write to an eventfd, which ends the loop's poll() so that it sees the
 * change. Each turn runs the due entries, takes a snapshot of the watches, sleeps until the next
 * entry is due or a descriptor is ready, then calls the handlers. Tokens and sources hold the Core
 * weakly, so they may outlive the loop.
 */
#include "platform/host/PollRunLoop.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

#include "platform/host/HostClock.h"

namespace vemble::plat::host {

void nameThread(const std::string& name) {
  // A longer name would make the call fail and leave the thread unnamed, hence the cut.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

namespace {
int64_t toNs(double seconds) {
  // Negative times become 0; 0.25 s becomes 250,000,000 ns.
  return static_cast<int64_t>(std::llround(std::max(0.0, seconds) * 1e9));
}
}  // namespace

struct PollRunLoop::Watch {
  UniqueFd fd;
  std::function<bool()> onReady;
  std::mutex running;  // held while onReady runs, so a remover can wait for it
  // The loop reads this under running just before calling onReady, so once a remover on another
  // thread has set it, no further call starts.
  bool removed = false;
};

struct PollRunLoop::Core {
  std::mutex m;
  EntryQueue queue;
  std::vector<std::shared_ptr<Watch>> watches;
  bool stopped = false;
  // Matches no thread until run() sets it, so isCurrent() is false before then.
  std::thread::id owner;
  UniqueFd wake{eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};

  void signal() {
    uint64_t one = 1;
    ssize_t n = ::write(wake.get(), &one, sizeof one);
    (void)n;  // a full counter already means "wake up"
  }
  void add(int64_t due, EntryQueue::Entry e) {
    {
      std::lock_guard g(m);
      queue.add(due, monotonicNs(), std::move(e));
    }
    // After the lock is released, so the woken loop does not run straight into a held mutex.
    signal();
  }
  void remove(const std::shared_ptr<Watch>& w) {
    bool onLoop;
    {
      std::lock_guard g(m);
      std::erase(watches, w);
      // The loop thread must not wait for running: a handler that resets its own token already
      // holds it and would deadlock.
      onLoop = std::this_thread::get_id() == owner;
    }
    if (onLoop) {
      w->removed = true;  // the loop thread is not inside this watch's handler, or is the caller
    } else {
      std::lock_guard g(w->running);
      w->removed = true;
    }
    // poll() may still be waiting on the old set; waking it lets the loop drop its own reference,
    // and with it the descriptor.
    signal();
  }
};

namespace {
// Its entries share alive_ with it, and the destructor clears the flag, so an entry still queued
// can tell that its source is gone.
class PollSource final : public Source {
 public:
  PollSource(std::weak_ptr<void> core,
             std::function<void(Task, std::shared_ptr<std::atomic<bool>>)> add)
      : core_(std::move(core)), add_(std::move(add)) {}
  ~PollSource() override { alive_->store(false); }
  void deliver(Task fn) override {
    if (core_.lock()) add_(std::move(fn), alive_);
  }

 private:
  std::weak_ptr<void> core_;
  std::function<void(Task, std::shared_ptr<std::atomic<bool>>)> add_;
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};
}  // namespace

PollRunLoop::PollRunLoop(std::string name)
    : name_(std::move(name)), core_(std::make_shared<Core>()) {
  if (!core_->wake.valid()) std::perror("vemble: eventfd");
}

PollRunLoop::~PollRunLoop() = default;

void PollRunLoop::post(Task fn, std::string_view what) {
  EntryQueue::Entry e;
  e.fn = std::move(fn);
  e.what = std::string(what);
  core_->add(monotonicNs(), std::move(e));
}

std::shared_ptr<WorkItem> PollRunLoop::postAfter(double seconds, Task fn, std::string_view what) {
  auto item = std::make_shared<WorkItem>();
  EntryQueue::Entry e;
  e.fn = std::move(fn);
  e.what = std::string(what);
  e.item = item;
  core_->add(monotonicNs() + toNs(seconds), std::move(e));
  return item;
}

Token PollRunLoop::repeating(double period, double /*tolerance: late firing only*/, Modes modes,
                             Task fn, std::string_view what) {
  std::shared_ptr<EntryQueue::Timer> t;
  {
    std::lock_guard g(core_->m);
    // At least 1 ns, so a zero or negative period never makes a timer without an interval.
    t = core_->queue.addTimer(std::max<int64_t>(1, toNs(period)), modes, std::move(fn),
                              std::string(what), monotonicNs());
  }
  core_->signal();
  std::weak_ptr<Core> weak = core_;
  return Token([weak, t] {
    // Marked first, without the mutex, so the timer is cancelled even when the Core is already
    // gone.
    t->cancelled = true;
    if (auto c = weak.lock()) {
      std::lock_guard g(c->m);
      c->queue.removeTimer(t);
    }
  });
}

std::shared_ptr<Source> PollRunLoop::addSource(Modes modes, std::string_view what) {
  std::weak_ptr<Core> weak = core_;
  return std::make_shared<PollSource>(weak, [weak, modes, label = std::string(what)](
                                                Task fn, std::shared_ptr<std::atomic<bool>> alive) {
    auto c = weak.lock();
    if (!c) return;
    EntryQueue::Entry e;
    e.fn = std::move(fn);
    e.what = label;
    e.modes = modes;
    e.sourceAlive = std::move(alive);
    c->add(monotonicNs(), std::move(e));
  });
}

bool PollRunLoop::isCurrent() const {
  std::lock_guard g(core_->m);
  return core_->owner == std::this_thread::get_id();
}

void PollRunLoop::stop() {
  {
    std::lock_guard g(core_->m);
    core_->stopped = true;
  }
  core_->signal();
}

Token PollRunLoop::watchFd(UniqueFd fd, std::function<bool()> onReady) {
  auto w = std::make_shared<Watch>();
  w->fd = std::move(fd);
  w->onReady = std::move(onReady);
  {
    std::lock_guard g(core_->m);
    core_->watches.push_back(w);
  }
  // A poll() already in progress does not know the new descriptor; this makes the loop build its
  // set again.
  core_->signal();
  std::weak_ptr<Core> weak = core_;
  std::weak_ptr<Watch> weakWatch = w;
  return Token([weak, weakWatch] {
    auto c = weak.lock();
    auto watch = weakWatch.lock();
    if (c && watch) c->remove(watch);
  });
}

void PollRunLoop::run() {
  Core& c = *core_;
  {
    std::lock_guard g(c.m);
    c.owner = std::this_thread::get_id();
  }
  std::vector<pollfd> fds;
  std::vector<std::shared_ptr<Watch>> polled;
  for (;;) {
    // One turn: everything due now and posted before the turn began.
    int64_t next = -1;
    {
      std::unique_lock g(c.m);
      // Entries that tasks add during this turn wait for the next one; otherwise a task that keeps
      // posting itself would keep the descriptors from being polled.
      uint64_t limit = c.queue.lastSeq();
      for (;;) {
        // Checked before each task, so stop() takes effect after the running one and leaves the
        // rest queued.
        if (c.stopped) return;
        std::optional<Task> task = c.queue.takeDue(monotonicNs(), Mode::Default, limit);
        if (!task) break;
        // The mutex is not recursive: a task that posts, stops the loop or drops a token needs it
        // free.
        g.unlock();
        (*task)();
        task.reset();  // captures are released outside the lock
        g.lock();
      }
      if (auto due = c.queue.nextDue(Mode::Default)) next = *due;
      fds.assign(1, pollfd{c.wake.get(), POLLIN, 0});
      // The copied references keep each descriptor open during poll(), even if another thread
      // removes its watch meanwhile.
      polled = c.watches;
      for (auto& w : polled) fds.push_back(pollfd{w->fd.get(), POLLIN, 0});
    }
    // With nothing due, -1 waits until a descriptor or the eventfd wakes the loop.
    int timeoutMs = -1;
    if (next >= 0) {
      // A wait of 1,500,000 ns becomes 2 ms; the upper bound keeps a distant time within int.
      int64_t wait = next - monotonicNs();
      // Rounded up: waking early would only spin.
      timeoutMs = wait <= 0
                      ? 0
                      : static_cast<int>(std::min<int64_t>((wait + 999'999) / 1'000'000, 1 << 30));
    }
    int n = ::poll(fds.data(), fds.size(), timeoutMs);
    if (n < 0 && errno != EINTR) {
      std::perror("vemble: poll");
      return;
    }
    // A timeout or an interrupting signal just starts the next turn, which runs what is due.
    if (n <= 0) continue;
    if (fds[0].revents) {
      uint64_t count;
      // The first read resets the counter and the next fails, as the eventfd is non-blocking; left
      // unread, it would wake every poll().
      while (::read(c.wake.get(), &count, sizeof count) > 0) {
      }
    }
    for (size_t i = 1; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      const auto& w = polled[i - 1];
      bool keep;
      {
        std::lock_guard running(w->running);
        // Removed after the snapshot was taken, perhaps by an earlier handler of this same round.
        if (w->removed) continue;
        // A descriptor closed behind the loop's back would report POLLNVAL for ever.
        keep = !(fds[i].revents & POLLNVAL) && w->onReady();
      }
      if (!keep) c.remove(w);
    }
    polled.clear();  // a removed watch's descriptor closes here, outside any poll()
  }
}

IoThread::IoThread(std::string name) : loop_(name) {
  thread_ = std::thread([this, name] {
    nameThread(name);
    loop_.run();
  });
}

IoThread::~IoThread() {
  // The join has to come before loop_ is destroyed, since the thread runs inside it. A stop() that
  // arrives before run() is remembered.
  loop_.stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace vemble::plat::host
