// Window assignments at scale: 8,000 windows assigned into 3 workspaces that already hold 16,000
// (new windows, as a launch or a restore brings them), and 8,000 windows moved between them.
// Target: ≤ 5 ms for the 8,000 assignments.
#include <benchmark/benchmark.h>

#include <vector>

#include "BenchSupport.h"
#include "app/Connections.h"
#include "platform/sim/World.h"
#include "store/Engine.h"
#include "workspaces/WorkspaceManager.h"

namespace {

using namespace vemble;

constexpr WindowID kHeld = 16000, kAssigned = 8000;

std::vector<Uuid> threeWorkspaces(WorkspaceManager& wm) {
  wm.restoreSession({});
  std::vector<Uuid> ids{*wm.mainWorkspaceID(), wm.createWorkspace("Two").id,
                        wm.createWorkspace("Three").id};
  for (WindowID w = 1; w <= kHeld; ++w) wm.assignWindow(w, ids[w % 3]);
  return ids;
}

void BM_AssignNewWindows(benchmark::State& state) {
  connectSubsystems();
  plat::sim::World world;
  Engine::setRunning(true);
  WorkspaceManager& wm = WorkspaceManager::shared();
  std::vector<Uuid> ids = threeWorkspaces(wm);
  for (auto _ : state) {
    for (WindowID w = kHeld + 1; w <= kHeld + kAssigned; ++w) wm.assignWindow(w, ids[w % 3]);
    state.PauseTiming();
    for (WindowID w = kHeld + 1; w <= kHeld + kAssigned; ++w) wm.removeWindow(w);
    world.advance(1);  // the debounced save, off the clock
    state.ResumeTiming();
  }
  bench::target(state, 5);
}
BENCHMARK(BM_AssignNewWindows)->Unit(benchmark::kMillisecond);

void BM_MoveHeldWindows(benchmark::State& state) {
  connectSubsystems();
  plat::sim::World world;
  Engine::setRunning(true);
  WorkspaceManager& wm = WorkspaceManager::shared();
  std::vector<Uuid> ids = threeWorkspaces(wm);
  int round = 0;
  for (auto _ : state) {
    ++round;
    for (WindowID w = 1; w <= kAssigned; ++w) wm.assignWindow(w * 2, ids[(w + round) % 3]);
    state.PauseTiming();
    world.advance(1);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MoveHeldWindows)->Unit(benchmark::kMillisecond);

}  // namespace
