// One pass of Dodar Idovav over 1,000 processes: 50 hidden applications out of sight, each with
// 19 child processes, all of them candidates measured every pass (the delay never runs out, so the
// table is read and every tree measured, pass after pass). Target: under 20 ms of CPU per pass.
// Also the snapshot of this machine's real process table.
#include <benchmark/benchmark.h>

#include <string>

#include "app/Connections.h"
#include "freeze/ProcessTable.h"
#include "freeze/SmartFreeze.h"
#include "platform/Platform.h"
#include "platform/host/HostProcessTable.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/World.h"
#include "store/Engine.h"
#include "store/SettingsManager.h"
#include "workspaces/WorkspaceManager.h"

namespace {

using namespace vemble;

void BM_PassOver1000Processes(benchmark::State& state) {
  connectSubsystems();
  plat::sim::World world;
  Engine::setRunning(true);
  WorkspaceManager& wm = WorkspaceManager::shared();
  wm.restoreSession({});
  Uuid other = wm.createWorkspace("Other").id;
  world.defaults().seed("smartFreezeDelay", 1e9);
  for (int i = 0; i < 50; ++i) {
    plat::sim::AppSpec spec;
    spec.bundleID = "com.example.app" + std::to_string(i);
    spec.name = "App" + std::to_string(i);
    Pid app = world.desktop().launch(spec);
    world.advance(0);
    wm.assignApp(*spec.bundleID, other);
    world.desktop().hide(app);
    world.processTable().find(app)->footprintBytes = 600ull << 20;
    Pid parent = app;
    for (int k = 0; k < 19; ++k)
      parent = k % 4 == 0 ? world.processTable().spawn("zsh", app)
                          : world.processTable().spawn("helper", parent);
  }
  SmartFreeze::shared().start();
  world.advance(10.5);  // the first pass, off the clock
  state.counters["processes"] = static_cast<double>(world.processTable().listPids().size());
  state.counters["candidates"] = static_cast<double>(world.log().count("SmartFreeze", "candidate"));
  for (auto _ : state) world.advance(10);  // exactly one pass
}
BENCHMARK(BM_PassOver1000Processes)->Unit(benchmark::kMillisecond);

void BM_SnapshotOfThisMachine(benchmark::State& state) {
  plat::host::HostProcessTable table;
  plat::Platform platform;
  platform.ptable = &table;
  plat::Platform* previous = plat::installed() ? &plat::get() : nullptr;
  plat::install(&platform);
  size_t count = 0;
  for (auto _ : state) count = ProcessTable::snapshot().info.size();
  state.counters["processes"] = static_cast<double>(count);
  plat::install(previous);
}
BENCHMARK(BM_SnapshotOfThisMachine)->Unit(benchmark::kMillisecond);

}  // namespace
