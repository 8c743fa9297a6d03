// A durable user-defaults write: what a write-ahead record costs before a destructive step (the
// record's file written, synced and renamed, then the folder synced). Wall time is reported as it
// is; the target is on CPU: ≤ 0.3 ms for 16 KB.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchSupport.h"
#include "platform/host/HostDefaults.h"

namespace {

using vemble::Bytes;
using vemble::plat::host::HostDefaults;

// state.range(0): the size of the record written, in bytes; the domain also holds a few
// ordinary settings, as it does in use.
void DurableDefaultsWrite(benchmark::State& state) {
  vemble::bench::TempFolder folder;
  HostDefaults defaults("com.vemble.app", folder.path, {}, {},
                        HostDefaults::Options{{"recoveryStateV2", "frozenV1"}});
  defaults.set("swipeFingers", 3);
  defaults.set("pieReach", -1);
  defaults.set("appWorkspaceRulesV1", vemble::Dict{{"Safari", "2"}, {"Mail", "1"}});
  Bytes record(static_cast<size_t>(state.range(0)), 'x');
  int64_t n = 0;
  for (auto _ : state) {
    record[0] = static_cast<uint8_t>(n++);
    defaults.set("recoveryStateV2", record);
    if (!defaults.synchronize()) state.SkipWithError("synchronize failed");
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
  if (state.range(0) == 16 << 10) vemble::bench::target(state, 0.3);
}
BENCHMARK(DurableDefaultsWrite)
    ->Arg(256)
    ->Arg(16 << 10)
    ->Arg(256 << 10)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
