// A durable user-defaults write: what a write-ahead record costs before a destructive step
// (set, then synchronize: fsync of the file and its folder).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/host/HostDefaults.h"

namespace {

using vemble::Bytes;
using vemble::plat::host::HostDefaults;

// A temporary $XDG_CONFIG_HOME for the run, removed afterwards.
struct TempConfigHome {
  TempConfigHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vemble-bench-XXXXXX").string();
    path = ::mkdtemp(pattern.data()) ? pattern : "";
    ::setenv("XDG_CONFIG_HOME", path.c_str(), 1);
  }
  ~TempConfigHome() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

// state.range(0): the size of the record written, in bytes; the domain also holds a few
// ordinary settings, as it does in use.
void DurableDefaultsWrite(benchmark::State& state) {
  TempConfigHome home;
  HostDefaults defaults("com.vemble.app", HostDefaults::defaultFolder(), {});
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
}
BENCHMARK(DurableDefaultsWrite)
    ->Arg(256)
    ->Arg(16 << 10)
    ->Arg(256 << 10)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
