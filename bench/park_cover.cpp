// The covers' two costs. Rendering one display's strips: 2 × 128 pt at full height (900 pt),
// scale 2, blur on; target ≤ 15 ms. A refresh with nothing changed while 100, 200 and 400 windows
// are parked; target ≤ 0.2 ms on the main thread at 200, and the time must grow linearly with the
// windows (compare the three).
// Measured (release build, a busy 8-core machine, CPU time), before → after drawing the strips
// with precomputed bilinear taps, blurring with three box passes (linear in the pixels whatever
// σ) and keeping a blurred strip at a fraction of its size: strips blurred 107 → 11.9 ms, sharp
// 31.4 → 2.7 ms, substitute (σ 80 px) 1268 → 0.28 ms. Refresh 32 µs at 100 windows, 81 µs at 200,
// 115 µs at 400.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "app/Connections.h"
#include "covers/ParkCover.h"
#include "covers/StripRender.h"
#include "platform/Platform.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/World.h"
#include "store/Engine.h"
#include "tracking/WindowTracker.h"
#include "workspaces/WorkspaceManager.h"

namespace {

using namespace vemble;

plat::Image picture(int width, int height) {
  auto px = std::make_shared<std::vector<uint32_t>>();
  px->reserve(static_cast<size_t>(width * height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      px->push_back(0xff000000u | static_cast<uint32_t>(x % 256) << 16 |
                    static_cast<uint32_t>(y % 256) << 8 | 0x40);
  plat::Image img;
  img.pixelWidth = width;
  img.pixelHeight = height;
  img.pixels = std::move(px);
  return img;
}

// One display's strips, 2 × 128 pt at full height (900 pt), scale 2, from a picture that is
// 0: small enough to be blurred (480 × 300 px enlarged 6 times: σ 3.6 px);
// 1: at the display's pixels (2880 × 1800 px: not blurred);
// 2: a substitute thumbnail (always blurred, σ 80 px).
void BM_StripsOfOneDisplay(benchmark::State& state) {
  plat::sim::World world;
  StripJob job;
  job.display = {1440, 900};
  job.scale = 2;
  job.firstFrame = true;
  switch (state.range(0)) {
    case 0:
      job.path = "/pictures/small.png";
      world.wallpapers().addFile(job.path, {picture(480, 300)});
      state.SetLabel("blurred");
      break;
    case 1:
      job.path = "/pictures/sharp.png";
      world.wallpapers().addFile(job.path, {picture(2880, 1800)});
      state.SetLabel("sharp");
      break;
    default:
      job.path = "/aerials/thumbnails/t.png";
      job.haze = true;
      world.wallpapers().addFile(job.path, {picture(480, 300)});
      state.SetLabel("substitute");
      break;
  }
  size_t pixels = 0;
  for (auto _ : state) {
    auto strips = renderStrips(job);
    if (!strips) state.SkipWithError("no strips");
    pixels = strips ? strips->first.data.size() * 2 : 0;
  }
  state.counters["kept pixels"] = static_cast<double>(pixels);
}
BENCHMARK(BM_StripsOfOneDisplay)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_RefreshWithNothingChanged(benchmark::State& state) {
  connectSubsystems();
  plat::sim::World world;
  world.wallpapers().addFile("/pictures/w.png", {picture(1440, 900)});
  world.wallpapers().setPicture(1, plat::DesktopPicture{.path = "/pictures/w.png"});
  Engine::setRunning(true);
  WindowTracker::shared().start();
  world.advance(0.5);
  WorkspaceManager& wm = WorkspaceManager::shared();
  Uuid other = wm.createWorkspace("Other").id;
  const int windows = static_cast<int>(state.range(0));
  for (int a = 0; a < windows / 10; ++a) {
    plat::sim::AppSpec spec;
    spec.bundleID = "com.example.app" + std::to_string(a);
    spec.name = "App" + std::to_string(a);
    for (int w = 0; w < 10; ++w) {
      plat::sim::WindowSpec ws;
      ws.title = "W" + std::to_string(w);
      ws.frame = {40.0 + w * 20, 60.0 + a * 3, 500, 400};
      spec.windows.push_back(ws);
    }
    world.desktop().launch(spec);
  }
  world.advance(2);
  wm.switchToWorkspace(other, true, std::nullopt);
  world.advance(5);
  ParkCover& covers = ParkCover::shared();
  if (!covers.coverWindow(1)) state.SkipWithError("no cover shown");
  for (auto _ : state) covers.refreshNow();
  state.counters["windows"] = windows;
}
BENCHMARK(BM_RefreshWithNothingChanged)
    ->Arg(100)
    ->Arg(200)
    ->Arg(400)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
