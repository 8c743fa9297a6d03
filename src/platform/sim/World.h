#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Image.h"
#include "platform/NotificationCenter.h"
#include "platform/Panels.h"
#include "platform/Platform.h"
#include "platform/Services.h"
#include "platform/sim/Journal.h"
#include "platform/sim/Scheduler.h"
#include "platform/sim/SimBasics.h"
#include "platform/sim/SimDispatch.h"
#include "platform/sim/SimFeedbackWindow.h"
#include "platform/sim/SimForms.h"
#include "platform/sim/SimHelpers.h"
#include "platform/sim/SimProbes.h"
#include "platform/sim/SimProcesses.h"
#include "platform/sim/SimRunLoop.h"
#include "platform/sim/SimShell.h"
#include "platform/sim/SimSound.h"
#include "platform/sim/SimWallpapers.h"
#include "platform/sim/SimWeb.h"
#include "platform/sim/WriteAhead.h"

namespace vemble::plat::sim {

class Desktop;
class SimFiles;

// The pieces of a world that its families share.
struct WorldParts {
  Scheduler& sched;
  SimRunLoop& main;
  Journal& journal;
  SimClock& clock;
  SimProcessTable& ptable;
  SimDefaults& defaults;
  SimDispatch& dispatch;
  SimDistributed& distributed;
};

// A simulated desktop with a program running on it. The thread that creates the world is the
// program's main thread; the world installs its platform for the program and gives it a fresh
// service registry. Everything runs in virtual time (see Scheduler).
class World {
 public:
  struct Options {
    // Non-zero: explore thread interleavings, reproducibly. Absent: the process-wide default.
    std::optional<uint64_t> seed;
    // Real seconds one thread may keep the baton before the watchdog ends the process; 0: none.
    double watchdog = 10;
  };
  World();
  explicit World(Options options);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // The running world (the one whose platform is installed).
  static World& current();
  // The seed of worlds whose options name none (test runs set it to sweep seeds).
  static void setDefaultSeed(uint64_t seed);
  static uint64_t defaultSeed();
  uint64_t seed() const { return sched_.seed(); }

  Scheduler& scheduler() { return sched_; }
  SimRunLoop& mainLoop() { return *main_; }
  SimDispatch& dispatch() { return *dispatch_; }
  Journal& journal() { return journal_; }
  SimClock& clock() { return *clock_; }
  SimDefaults& defaults() { return *defaults_; }
  SimPrefs& prefs() { return *prefs_; }
  SimLog& log() { return *log_; }
  NotificationCenter& notes() { return *notes_; }
  SimDistributed& distributed() { return *distributed_; }
  SimProcessTable& processTable() { return *ptable_; }
  SimProcesses& processes() { return *procs_; }
  SimActivityProbes& probes() { return *probes_; }
  SimSystemInfo& system() { return *system_; }
  SimSignals& signals() { return *signals_; }
  SimFiles& files() { return *files_; }
  Desktop& desktop() { return *desktop_; }
  SimSounds& sounds() { return *sounds_; }
  SimHaptics& haptics() { return *haptics_; }
  SimLoginItems& loginItems() { return *login_; }
  SimKeyLayout& keyLayout() { return *keyLayout_; }
  SimStatusItem& statusItem() { return *status_; }
  SimAlerts& alerts() { return *alerts_; }
  SimFilePanels& filePanels() { return *filePanels_; }
  SimForms& forms() { return *forms_; }
  SimUrlHandoff& handoff() { return *handoff_; }
  SimHelpers& helpers() { return *helpers_; }
  SimLaunchServices& launchServices() { return *launch_; }
  SimWallpapers& wallpapers() { return *wallpapers_; }
  SimBrowsers& browsers() { return *browsers_; }
  SimHttp& http() { return *http_; }
  SimFeedbackWindows& feedbackWindows() { return *feedback_; }
  Platform& platform() { return platform_; }
  Services& services() { return *services_; }

  // Media seconds.
  double now() const { return sched_.nowNs() * 1e-9; }
  // Runs the program's main loop for `seconds` of virtual time (the test thread is the main
  // thread).
  void advance(double seconds);
  // Runs the main loop until `done` or `maxSeconds`.
  void runUntil(const std::function<bool()>& done, double maxSeconds);
  // A scripted action at a media time, run on the "sim.world" thread (not the main thread).
  void at(double mediaTime, Task fn, std::string what = {});
  void after(double delay, Task fn, std::string what = {});

  // System sleep: the wall clock advances by `seconds`, media time does not; sleep and wake
  // notices.
  void systemSleep(double seconds);
  void raise(TermSignal sig) { signals_->raise(sig); }

  // The panel's content drawn at its frame's size, `scale` pixels per point, over a clear
  // background: what a pixel probe reads.
  Image render(const Panel& panel, double scale = 1);
  // The same with the shadow the panel casts, `margin` pixels larger on every side.
  Image renderShadowed(const Panel& panel, double scale, int* margin);

  // ---- The program's write-ahead rule ----
  // Checked at every window the program moves into the park zone, every application it hides
  // and every process it stops; a break fails the test. All on unless a test turns one off.
  WriteAheadChecks& writeAheadChecks() { return writeAhead_->checks; }
  const WriteAhead& writeAhead() const { return *writeAhead_; }

  // ---- Crash and relaunch ----
  // Ends the program at this instant: every thread of it stops where it is, its pending main-queue
  // work and timers go, its services are dropped without any quit handler. The desktop, the
  // processes (stopped ones stay stopped) and the defaults as last written stay. Called from the
  // test body the program ends at once; called from inside the program (a journal checker, a
  // scripted action) the threads of the program leave at once and the main thread leaves
  // through ProgramCrash, which the test catches before launchProgram().
  void crashProgram();
  // Starts the program again on the same desktop with an empty service registry, then runs the
  // launcher, when one is set.
  void launchProgram();
  void setLauncher(std::function<void()> launcher) { launcher_ = std::move(launcher); }

 private:
  struct Scripted;
  void startScriptThread();
  void endProgram();

  Options options_;
  Scheduler sched_;
  Journal journal_;
  std::unique_ptr<SimRunLoop> main_;
  std::unique_ptr<SimDispatch> dispatch_;
  std::unique_ptr<SimClock> clock_;
  std::unique_ptr<SimDefaults> defaults_;
  std::unique_ptr<SimPrefs> prefs_;
  std::unique_ptr<SimLog> log_;
  std::unique_ptr<NotificationCenter> notes_;
  std::unique_ptr<SimDistributed> distributed_;
  std::unique_ptr<SimProcessTable> ptable_;
  std::unique_ptr<SimProcesses> procs_;
  std::unique_ptr<SimActivityProbes> probes_;
  std::unique_ptr<SimSystemInfo> system_;
  std::unique_ptr<SimSignals> signals_;
  std::unique_ptr<SimFiles> files_;
  std::unique_ptr<Desktop> desktop_;
  std::unique_ptr<SimSounds> sounds_;
  std::unique_ptr<SimHaptics> haptics_;
  std::unique_ptr<SimLoginItems> login_;
  std::unique_ptr<SimKeyLayout> keyLayout_;
  std::unique_ptr<SimStatusItem> status_;
  std::unique_ptr<SimAlerts> alerts_;
  std::unique_ptr<SimFilePanels> filePanels_;
  std::unique_ptr<SimForms> forms_;
  std::unique_ptr<SimUrlHandoff> handoff_;
  std::unique_ptr<SimHelpers> helpers_;
  std::unique_ptr<SimLaunchServices> launch_;
  std::unique_ptr<SimWallpapers> wallpapers_;
  std::unique_ptr<SimBrowsers> browsers_;
  std::unique_ptr<SimHttp> http_;
  std::unique_ptr<SimFeedbackWindows> feedback_;
  std::unique_ptr<Services> services_;
  Platform platform_;
  Platform* previous_ = nullptr;
  std::shared_ptr<Scripted> scripted_;
  std::unique_ptr<WriteAhead> writeAhead_;
  std::function<void()> launcher_;
};

}  // namespace vemble::plat::sim
