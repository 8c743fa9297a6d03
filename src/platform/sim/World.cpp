/*
 * Builds a complete simulated platform, installs it as the current one for as long as the world
 * lives, and drives it in virtual time. The parts share one scheduler and one journal, and the
 * program reaches them through the pointers gathered in platform_. Time moves when the main run
 * loop is run, while scripted actions wait in a time-ordered queue that a separate simulated
 * thread empties. The program can be ended and launched again inside the same world, because the
 * simulation's own threads are left out when the program's are stopped.
 */
#include "platform/sim/World.h"

#include <cstdlib>
#include <map>
#include <random>
#include <sstream>

#include "base/Uuid.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/SimFiles.h"

namespace vemble::plat::sim {

namespace {
World* gCurrent = nullptr;
uint64_t gDefaultSeed = 0;

// The user's home folder in every world's file system.
constexpr const char* kHome = "/Users/tester";
}  // namespace

// Scripted desktop actions, run on their own thread at their virtual times.
struct World::Scripted {
  // Keyed by due time in nanoseconds and then by sequence number, so actions due at the same
  // instant run in the order they were added.
  std::multimap<std::pair<int64_t, uint64_t>, std::pair<std::string, Task>> actions;
  uint64_t seq = 0;
  detail::WaitList wait;
  // True only while the script thread is blocked; World::at reads it to decide whether a wake is
  // needed.
  bool waiting = false;
  bool started = false;
};

World::World() : World(Options{}) {}

// The parts are created in dependency order, since many take references to earlier ones: the clock
// comes before the defaults, the process table before the processes, and the desktop after
// everything in WorldParts. Keep that order when adding a part.
World::World(Options options)
    : options_(options),
      sched_(options.seed.value_or(gDefaultSeed)),
      scripted_(std::make_shared<Scripted>()) {
  sched_.adoptMainThread("main");
  // The program's documented lock orders, and its thread that must never wait for the main one.
  sched_.declareLockOrder("HotkeyManager.lock", "PieMenu.releaseLock");
  sched_.declareLockOrder("HotkeyManager.lock", "HotkeyManager.echoLock");
  sched_.declareNeverWaitsForMain("com.vemble.hotkeys");
  // Set before any part receives the journal, so that entries written during construction already
  // have a time and a thread name.
  journal_.now = [this] { return now(); };
  journal_.threadName = [this] { return sched_.currentThreadName(); };
  journal_.broken = [this](std::string message) { sched_.fault(std::move(message)); };

  main_ = std::make_unique<SimRunLoop>(sched_, "main");
  main_->setOwner(sched_.self());
  dispatch_ = std::make_unique<SimDispatch>(sched_);
  clock_ = std::make_unique<SimClock>(sched_);
  defaults_ = std::make_unique<SimDefaults>(journal_, "com.vemble.app", clock_.get());
  prefs_ = std::make_unique<SimPrefs>(journal_);
  log_ = std::make_unique<SimLog>(sched_, journal_);
  notes_ = std::make_unique<NotificationCenter>();
  // A post from another thread is reported as a fault, which makes main-thread posting a rule for
  // the whole program.
  notes_->setPostObserver([this](const Note& n) {
    if (!sched_.onMainThread())
      sched_.fault("notification '" + n.name + "' posted off the main thread");
    journal_.record("notes", "post", n.name);
  });
  distributed_ = std::make_unique<SimDistributed>(*main_, journal_);
  ptable_ = std::make_unique<SimProcessTable>(sched_, journal_);
  procs_ = std::make_unique<SimProcesses>(sched_, journal_, *ptable_, *main_);
  probes_ = std::make_unique<SimActivityProbes>(journal_);
  system_ = std::make_unique<SimSystemInfo>(kHome);
  signals_ = std::make_unique<SimSignals>(*main_, journal_);
  files_ = std::make_unique<SimFiles>(sched_, *main_, journal_, *clock_, kHome);
  WorldParts parts{sched_,   *main_,     journal_,   *clock_,
                   *ptable_, *defaults_, *dispatch_, *distributed_};
  desktop_ = std::make_unique<Desktop>(parts);
  sounds_ = std::make_unique<SimSounds>(sched_, journal_);
  haptics_ = std::make_unique<SimHaptics>(sched_, journal_);
  login_ = std::make_unique<SimLoginItems>(journal_);
  keyLayout_ = std::make_unique<SimKeyLayout>();
  status_ = std::make_unique<SimStatusItem>(sched_, *main_, journal_);
  alerts_ = std::make_unique<SimAlerts>(sched_, *main_, journal_);
  filePanels_ = std::make_unique<SimFilePanels>(journal_);
  forms_ = std::make_unique<SimForms>(journal_);
  handoff_ = std::make_unique<SimUrlHandoff>(*main_, journal_);
  helpers_ = std::make_unique<SimHelpers>(*main_, journal_);
  launch_ = std::make_unique<SimLaunchServices>(journal_);
  wallpapers_ = std::make_unique<SimWallpapers>(*main_);
  browsers_ = std::make_unique<SimBrowsers>(*main_, journal_);
  http_ = std::make_unique<SimHttp>(*main_, journal_);
  feedback_ = std::make_unique<SimFeedbackWindows>(journal_);
  services_ = std::make_unique<Services>();

  // These are borrowed pointers; the world keeps ownership, so platform_ must not be used after
  // the world is gone.
  platform_.clock = clock_.get();
  platform_.main = main_.get();
  platform_.dispatch = dispatch_.get();
  platform_.defaults = defaults_.get();
  platform_.prefs = prefs_.get();
  platform_.notes = notes_.get();
  platform_.distributed = distributed_.get();
  platform_.log = log_.get();
  platform_.procs = procs_.get();
  platform_.ptable = ptable_.get();
  platform_.probes = probes_.get();
  platform_.sys = system_.get();
  platform_.signals = signals_.get();
  platform_.files = files_.get();
  platform_.services = services_.get();
  platform_.sounds = sounds_.get();
  platform_.haptics = haptics_.get();
  platform_.login = login_.get();
  platform_.keyLayout = keyLayout_.get();
  platform_.status = status_.get();
  platform_.alerts = alerts_.get();
  platform_.filePanels = filePanels_.get();
  platform_.forms = forms_.get();
  platform_.urlHandoff = handoff_.get();
  platform_.helpers = helpers_.get();
  platform_.launch = launch_.get();
  platform_.wallpapers = wallpapers_.get();
  platform_.browsers = browsers_.get();
  platform_.http = http_.get();
  platform_.feedback = feedback_.get();
  desktop_->install(platform_);

  writeAhead_ = std::make_unique<WriteAhead>(*defaults_, desktop_->layout(), desktop_->windows());
  // An empty string means the invariant still holds; any other text becomes a fault that names the
  // window.
  desktop_->setProgramMoveHook([this](WindowID id) {
    if (std::string broken = writeAhead_->afterMove(id); !broken.empty())
      sched_.fault("broken invariant after the program moved window " + std::to_string(id) + ": " +
                   broken);
  });
  journal_.beforeEffect("signal", "send",
                        [this](const Effect& e) { return writeAhead_->beforeSignal(e.args); });
  journal_.beforeEffect("apps", "hide",
                        [this](const Effect& e) { return writeAhead_->beforeHide(e.args); });

  // Repeatable identifiers: the same seed gives the same UUIDs.
  auto rng = std::make_shared<std::mt19937_64>(sched_.seed() * 7919 + 17);
  // The generator is shared, so copies of this callback draw from one sequence instead of
  // repeating each other. Seed 1 starts it at 1 * 7919 + 17 = 7936.
  Uuid::setSource([rng] {
    Uuid::Bytes b;
    for (size_t i = 0; i < b.size(); i += 8) {
      uint64_t v = (*rng)();
      // Spreads each draw over eight bytes, lowest first: 0x0102 gives 0x02, then 0x01, then
      // zeros. The array's size must therefore be a multiple of eight.
      for (size_t k = 0; k < 8; ++k) b[i + k] = static_cast<uint8_t>(v >> (8 * k));
    }
    return b;
  });

  sched_.setExtraDiagnostics([this] {
    std::ostringstream os;
    os << "main loop entries:\n";
    for (auto& p : main_->pending()) os << "  at " << p.due << " s: " << p.what << "\n";
    return os.str();
  });
  // Remembered so that the destructor can reinstall whatever platform was there before.
  previous_ = plat::installed() ? &plat::get() : nullptr;
  plat::install(&platform_);
  gCurrent = this;
  sched_.setWatchdog(options.watchdog);
}

// Threads are shut down first, so none is running while the services and the desktop go away. The
// services are cleared while the desktop still exists.
World::~World() {
  sched_.shutdown();
  services_->clear();
  desktop_.reset();
  plat::install(previous_);
  // A world created later may have taken this place, and must keep it.
  if (gCurrent == this) gCurrent = nullptr;
  Uuid::setSource(nullptr);
}

Image World::render(const Panel& panel, double scale) {
  return desktop_->panels().render(panel.number(), scale);
}

Image World::renderShadowed(const Panel& panel, double scale, int* margin) {
  return desktop_->panels().renderShadowed(panel.number(), scale, margin);
}

// Aborts when there is no current world, so callers never receive an invalid reference.
World& World::current() {
  if (!gCurrent) std::abort();
  return *gCurrent;
}

// Affects only worlds created afterwards without a seed in their options.
void World::setDefaultSeed(uint64_t seed) {
  gDefaultSeed = seed;
}

uint64_t World::defaultSeed() {
  return gDefaultSeed;
}

void World::advance(double seconds) {
  main_->runFor(seconds, Mode::Default);
}

void World::runUntil(const std::function<bool()>& done, double maxSeconds) {
  main_->runUntil(done, maxSeconds, Mode::Default);
}

// The thread looks at the queue afresh after every wake, because an earlier action may have been
// added while it slept. With nothing queued it blocks without a deadline; otherwise it blocks
// until the first due time, so 2500000000 ns becomes 2.5 s.
void World::startScriptThread() {
  scripted_->started = true;
  sched_.spawn("sim.world", [this, s = scripted_] {
    for (;;) {
      if (s->actions.empty()) {
        s->waiting = true;
        sched_.block(s->wait, std::nullopt, "script");
        s->waiting = false;
        continue;
      }
      auto it = s->actions.begin();
      if (it->first.first > sched_.nowNs()) {
        s->waiting = true;
        sched_.block(s->wait, static_cast<double>(it->first.first) * 1e-9, "script");
        s->waiting = false;
        continue;
      }
      // Taken out of the queue before it runs, since the action may itself call World::at and
      // change the queue.
      Task fn = std::move(it->second.second);
      s->actions.erase(it);
      fn();
    }
  });
}

// Times already past are raised to now, and others are rounded to whole nanoseconds, so 1.5 s
// becomes 1500000000. The thread is started by the first action; a world without any never has it.
void World::at(double mediaTime, Task fn, std::string what) {
  auto due = std::max(sched_.nowNs(), static_cast<int64_t>(std::llround(mediaTime * 1e9)));
  scripted_->actions.emplace(std::make_pair(due, ++scripted_->seq),
                             std::make_pair(std::move(what), std::move(fn)));
  if (!scripted_->started) {
    startScriptThread();
  } else if (scripted_->waiting) {
    // Needed only when the thread is blocked. If it is busy with an action, it reads the queue
    // again before it waits.
    sched_.wakeAll(scripted_->wait);
  }
}

void World::after(double delay, Task fn, std::string what) {
  at(now() + delay, std::move(fn), std::move(what));
}

namespace {
// The desktop's own threads and queues are named "sim.…"; every other one is the program's.
bool isProgramThread(const std::string& name) {
  // So "sim.world" is spared, while "main" and "com.vemble.hotkeys" count as the program's.
  return !name.starts_with("sim.");
}
}  // namespace

void World::crashProgram() {
  journal_.record("world", "crash", sched_.currentThreadName());
  // On the main thread, outside a journal check, the program is ended in place and control returns
  // to the caller. Every other case is left to the scheduler.
  if (sched_.onMainThread() && !journal_.checking()) {
    endProgram();
    return;
  }
  sched_.crash(isProgramThread);
}

// The program's threads end first, so that none of them still uses the services or adds main loop
// entries while these are cleared.
void World::endProgram() {
  sched_.endThreads(isProgramThread);
  services_->clear();
  main_->clearEntries();
  dispatch_->endProgram();
}

// Ends any running program first, so two never overlap. Without a launcher, only that ending and
// the journal entry remain.
void World::launchProgram() {
  endProgram();
  journal_.record("world", "launch", "");
  if (launcher_) launcher_();
}

void World::systemSleep(double seconds) {
  desktop_->willSleep();
  // Gives the main loop a turn between the sleep notice and the clock step. The loop is not run
  // for the length of the sleep; only the wall clock is stepped by it.
  advance(0);
  clock_->stepWall(seconds);
  desktop_->didWake();
}

}  // namespace vemble::plat::sim
