// A session save: the record encoded and written to the user defaults (its own file, replaced
// atomically), and what an unrelated small setting costs while a large session is stored.
// Targets (CPU): 200 windows ≤ 0.3 ms, 2,000 windows ≤ 2 ms; the small setting ≤ 0.1 ms.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchSupport.h"
#include "base/Json.h"
#include "platform/host/HostDefaults.h"

namespace {

using namespace vemble;
using plat::host::HostDefaults;

HostDefaults openDefaults(const std::string& folder) {
  return HostDefaults("com.vemble.app", folder, {});
}

// What a domain holds besides the records in everyday use.
void fillSettings(HostDefaults& d) {
  d.set("swipeFingers", 3);
  d.set("pieReach", -1);
  d.set("parkCoverOn", true);
  d.set("smartFreezeDelay", 600.0);
  d.set("pinnedBundleIDs", Array{"com.apple.finder", "org.mozilla.firefox"});
  d.set("appWorkspaceRulesV1", Dict{{"com.apple.mail", "2"}, {"com.apple.safari", "1"}});
  d.set("shortcutsV2", Dict{{"workspacePie", Array{49, 1048576}}, {"windowPie", Array{50, 0}}});
  for (int i = 0; i < 20; ++i) d.set("setting" + std::to_string(i), i % 2 ? Value(true) : Value(i));
}

void BM_SessionSave(benchmark::State& state) {
  bench::TempFolder folder;
  HostDefaults d = openDefaults(folder.path);
  fillSettings(d);
  Session session = bench::sessionOf(static_cast<int>(state.range(0)));
  size_t last = 0;
  for (auto _ : state) {
    session.savedAt.since2001 += 1;
    // As the session save does it: straight into the data value, sized like the last one.
    std::optional<Bytes> data = json::encodeData(session, last + last / 8);
    if (!data) state.SkipWithError("the session did not encode");
    last = data->size();
    d.set("sessionV1", std::move(*data));
  }
  bench::target(state, state.range(0) <= 200 ? 0.3 : 2.0);
  state.counters["bytes"] = static_cast<double>(json::encode(session)->size());
}
BENCHMARK(BM_SessionSave)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_SmallSettingWithALargeSessionStored(benchmark::State& state) {
  bench::TempFolder folder;
  HostDefaults d = openDefaults(folder.path);
  fillSettings(d);
  std::string text = *json::encode(bench::sessionOf(2000));
  d.set("sessionV1", Bytes(text.begin(), text.end()));
  d.set("appQuitWindowsV1", Bytes(text.begin(), text.begin() + 20000));
  int64_t n = 0;
  for (auto _ : state) d.set("swipeFingers", ++n % 2 ? 3 : 4);
  bench::target(state, 0.1);
}
BENCHMARK(BM_SmallSettingWithALargeSessionStored)->Unit(benchmark::kMillisecond);

}  // namespace
