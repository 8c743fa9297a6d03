// One workspace switch on the simulated desktop: 10, 100 and 1,000 windows spread over three
// workspaces and 30 applications, all answering at once. The figure is the main thread's own CPU
// time per switch (the waits for the applications cost it none), measured with the thread CPU
// clock. Targets: 0.25 ms at 10 windows and 2.5 ms at 1,000, growing no worse than linearly. Then
// the same switch with one application hung: the main thread's wall time in virtual seconds against
// the switch's budgets (0.08 s for the window lists, 0.5 s for the reads, 0.5 s for the moves).
// Beside the first figure, the same switch on a display with a picture wallpaper, as users have
// it: the park covers then show over the windows that move. Same sizes, same targets.
#include <benchmark/benchmark.h>

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/Connections.h"
#include "platform/Platform.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/SimWallpapers.h"
#include "platform/sim/World.h"
#include "store/Engine.h"
#include "tracking/WindowTracker.h"
#include "workspaces/WorkspaceManager.h"

namespace {

using namespace vemble;

constexpr int kApps = 30;
constexpr int kWorkspaces = 3;
constexpr double kListBudget = 0.08, kReadBudget = 0.5, kMoveBudget = 0.5;

// The whole benchmark runs on one core. The simulated desktop runs one thread at a time, handing
// control from thread to thread; across cores each hand-off wakes another, idle core, and on a
// virtual machine the waker's CPU clock is charged for that wake-up (about half the 10-window
// figure on an 8-core VM): a cost of the simulation's threads, not of the program's switch.
const bool kOnOneCore = [] {
  const int cpu = sched_getcpu();  // where the scheduler put us: an allowed core, likely a free one
  if (cpu < 0) return false;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  return sched_setaffinity(0, sizeof one, &one) == 0;
}();

double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The main thread's CPU per switch the program aims for (ms): 10 windows and 1,000, with the
// line between them for the sizes in between.
double targetMs(int windows) {
  return 0.25 + (2.5 - 0.25) * (windows - 10) / 990.0;
}

// Per-switch main-thread CPU (ms) by number of windows, for the slope printed at the end.
std::map<int, double>& figures() {
  static std::map<int, double> f;
  return f;
}

// The same with the park covers showing.
std::map<int, double>& coversFigures() {
  static std::map<int, double> f;
  return f;
}

// The program started on a desktop of `windows` windows: window i belongs to application
// i % 30 and to workspace i % 3. `hungApp` makes the first application answer nothing;
// `wallpaper` puts a picture on the display, so the park covers have something to show.
struct Desk {
  plat::sim::World world;
  std::vector<Uuid> workspaces;
  std::vector<Pid> pids;

  Desk(int windows, bool hungApp, bool wallpaper = false) {
    connectSubsystems();
    Engine::setRunning(true);
    if (wallpaper) {
      plat::Image img;
      img.tag = "wallpaper";
      img.pixelWidth = 1440;
      img.pixelHeight = 900;
      img.pixels = std::make_shared<std::vector<uint32_t>>(1440 * 900, 0xff2050a0u);
      world.wallpapers().addFile("/home/user/Pictures/blue.png", {img});
      world.wallpapers().setPicture(1,
                                    plat::DesktopPicture{.path = "/home/user/Pictures/blue.png"});
    }
    for (int a = 0; a < kApps; ++a) {
      plat::sim::AppSpec spec;
      spec.bundleID = "com.example.app" + std::to_string(a);
      spec.name = "App" + std::to_string(a);
      for (int i = a; i < windows; i += kApps) {
        plat::sim::WindowSpec w;
        w.title = "Document " + std::to_string(i);
        w.frame = {40.0 + (i % 50) * 12, 60.0 + (i % 40) * 10, 700, 500};
        spec.windows.push_back(w);
      }
      pids.push_back(world.desktop().launch(spec));
    }
    world.advance(0.5);
    WindowTracker::shared().start();
    world.advance(1);
    WorkspaceManager& wm = WorkspaceManager::shared();
    workspaces.push_back(*wm.mainWorkspaceID());
    for (int w = 1; w < kWorkspaces; ++w)
      workspaces.push_back(wm.createWorkspace("Workspace " + std::to_string(w)).id);
    world.advance(0.5);
    for (int a = 0; a < kApps; ++a) {
      std::vector<WindowID> wids = world.desktop().windowsOf(pids[static_cast<size_t>(a)]);
      for (size_t k = 0; k < wids.size(); ++k) {
        const int i = a + static_cast<int>(k) * kApps;
        wm.assignWindow(wids[k], workspaces[static_cast<size_t>(i % kWorkspaces)]);
      }
    }
    world.advance(1);
    if (hungApp) world.desktop().profile(pids.front()).hung = true;
  }
};

// Main-thread CPU per switch (ms), the desktop showing a wallpaper picture or not.
double switchCpu(benchmark::State& state, int windows, bool wallpaper) {
  Desk desk(windows, false, wallpaper);
  WorkspaceManager& wm = WorkspaceManager::shared();
  size_t next = 1;
  // One round of switches off the clock, so every window has been laid out once.
  for (int w = 0; w < kWorkspaces; ++w) {
    wm.switchToWorkspace(desk.workspaces[next], false, std::nullopt);
    desk.world.advance(1);
    next = (next + 1) % desk.workspaces.size();
  }
  desk.world.journal().clear();
  double cpu = 0;
  int64_t switches = 0;
  for (auto _ : state) {
    const double c0 = threadCpuMs();
    wm.switchToWorkspace(desk.workspaces[next], true, std::nullopt);
    cpu += threadCpuMs() - c0;
    ++switches;
    state.PauseTiming();
    desk.world.advance(1);  // the delayed focus checks and restacks run off the clock
    // The simulated desktop's record of effects is the test's, not the program's: left to grow
    // over thousands of switches, its reallocations would be charged to the switch.
    desk.world.journal().clear();
    next = (next + 1) % desk.workspaces.size();
    state.ResumeTiming();
  }
  const double perSwitch = cpu / static_cast<double>(switches);
  state.counters["windows"] = windows;
  state.counters["main_cpu_ms"] = perSwitch;
  state.counters["target_ms"] = targetMs(windows);
  state.counters["one_core"] = kOnOneCore ? 1 : 0;
  return perSwitch;
}

void BM_SwitchMainThreadCpu(benchmark::State& state) {
  const int windows = static_cast<int>(state.range(0));
  figures()[windows] = switchCpu(state, windows, false);
}
BENCHMARK(BM_SwitchMainThreadCpu)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// The same switch with a picture wallpaper: the park covers show over the windows that move.
void BM_SwitchCoversMainThreadCpu(benchmark::State& state) {
  const int windows = static_cast<int>(state.range(0));
  coversFigures()[windows] = switchCpu(state, windows, true);
}
BENCHMARK(BM_SwitchCoversMainThreadCpu)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);

// Runs after the three sizes: the per-window slope and how the growth compares with linear.
void BM_SwitchSlope(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(figures().size());
  auto& f = figures();
  if (!f.contains(10) || !f.contains(100) || !f.contains(1000)) {
    state.SkipWithError("run the three sizes first");
    return;
  }
  const double slope = (f[1000] - f[10]) / 990.0;
  // With linear growth the cost per window from 100 to 1,000 is no more than from 10 to 100.
  const double upper = (f[1000] - f[100]) / 900.0, lower = (f[100] - f[10]) / 90.0;
  const double targetSlope = (targetMs(1000) - targetMs(10)) / 990.0;
  state.counters["slope_ms_per_window"] = slope;
  state.counters["target_slope_ms"] = targetSlope;
  state.counters["slope_100_1000_vs_10_100"] = lower > 0 ? upper / lower : 0;
  auto verdict = [](double figure, double target) { return figure <= target ? "met" : "MISSED"; };
  std::printf(
      "switch, main thread CPU per switch: 10 windows %.3f ms (target <= %.2f, %s), 100 windows "
      "%.3f ms (target <= %.2f, %s), 1000 windows %.3f ms (target <= %.2f, %s); slope %.4f "
      "ms/window (target <= %.4f, linear)\n",
      f[10], targetMs(10), verdict(f[10], targetMs(10)), f[100], targetMs(100),
      verdict(f[100], targetMs(100)), f[1000], targetMs(1000), verdict(f[1000], targetMs(1000)),
      slope, targetSlope);
  auto& c = coversFigures();
  if (c.contains(10) && c.contains(100) && c.contains(1000))
    std::printf(
        "switch with the park covers showing, main thread CPU per switch: 10 windows %.3f ms "
        "(target <= %.2f, %s), 100 windows %.3f ms (target <= %.2f, %s), 1000 windows %.3f ms "
        "(target <= %.2f, %s)\n",
        c[10], targetMs(10), verdict(c[10], targetMs(10)), c[100], targetMs(100),
        verdict(c[100], targetMs(100)), c[1000], targetMs(1000), verdict(c[1000], targetMs(1000)));
}
BENCHMARK(BM_SwitchSlope)->Iterations(1);

// The same switch with one of the 30 applications hung: the first switch waits the list budget
// for it, later ones plan it from what the tracker knows. Virtual seconds of the main thread.
void BM_SwitchWithAHungApp(benchmark::State& state) {
  const int windows = static_cast<int>(state.range(0));
  Desk desk(windows, true);
  WorkspaceManager& wm = WorkspaceManager::shared();
  size_t next = 1;
  double first = 0, worstLater = 0;
  int64_t switches = 0;
  for (auto _ : state) {
    const double t0 = desk.world.now();
    wm.switchToWorkspace(desk.workspaces[next], true, std::nullopt);
    const double took = desk.world.now() - t0;
    if (switches++ == 0)
      first = took;
    else
      worstLater = std::max(worstLater, took);
    state.PauseTiming();
    desk.world.advance(3);  // the hung application's answers time out off the clock
    next = (next + 1) % desk.workspaces.size();
    state.ResumeTiming();
  }
  state.counters["windows"] = windows;
  state.counters["first_switch_s"] = first;
  state.counters["later_switch_max_s"] = worstLater;
  state.counters["budget_first_s"] = kListBudget + kReadBudget + kMoveBudget;
  state.counters["budget_later_s"] = kReadBudget + kMoveBudget;
  std::printf(
      "switch with a hung app, %d windows: first %.3f s (budget %.2f), later switches at most "
      "%.3f s (budget %.2f) of virtual time\n",
      windows, first, kListBudget + kReadBudget + kMoveBudget, worstLater,
      kReadBudget + kMoveBudget);
}
BENCHMARK(BM_SwitchWithAHungApp)->Arg(100)->Iterations(6)->Unit(benchmark::kMillisecond);

}  // namespace
