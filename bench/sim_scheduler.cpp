// Throughput of the simulated scheduler: how many queue hops (a job on one serial queue posting to
// the next) the virtual-time scheduler hands over per real second.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/Dispatch.h"
#include "platform/Platform.h"
#include "platform/sim/World.h"

namespace {

using namespace vemble;

void BM_QueueHops(benchmark::State& state) {
  const int hops = static_cast<int>(state.range(0));
  for (auto _ : state) {
    plat::sim::World world;
    std::vector<std::shared_ptr<plat::Queue>> queues;
    for (int i = 0; i < 3; ++i)
      queues.push_back(plat::dispatch().serial("bench." + std::to_string(i), plat::Qos::Default));
    int remaining = hops;
    std::function<void(int)> hop = [&](int q) {
      if (--remaining <= 0) return;
      queues[(q + 1) % 3]->async([&, q] { hop(q + 1); });
    };
    queues[0]->async([&] { hop(0); });
    world.advance(1);
    benchmark::DoNotOptimize(remaining);
  }
  state.SetItemsProcessed(state.iterations() * hops);
}
// Real time: the hops run on the queue threads, not on the benchmark thread.
BENCHMARK(BM_QueueHops)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_TenVirtualMinutes(benchmark::State& state) {
  for (auto _ : state) {
    plat::sim::World world;
    int ticks = 0;
    auto timer = plat::mainLoop().repeating(1.0 / 120, 0, plat::kCommonModes, [&] { ++ticks; });
    plat::dispatch().serial("bench.napper", plat::Qos::Utility)->async([] {
      for (;;) plat::dispatch().sleep(0.25);
    });
    world.advance(600);
    benchmark::DoNotOptimize(ticks);
  }
}
BENCHMARK(BM_TenVirtualMinutes)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
