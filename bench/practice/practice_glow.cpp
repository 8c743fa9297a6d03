// One glow picture of a practice window at the sheet's size, 1160 × 880 pixels: rendered cold
// (target: ≤ 60 ms on the optimised build) and served from the cache (target: ≤ 0.1 ms).
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "practice/Glow.h"

namespace {

using namespace vemble;
using practice::GlowPictures;
using PracticeCore::Project;

void ensureApp() {
  static int argc = 1;
  static char name[] = "bench_practice_glow";
  static char* argv[] = {name, nullptr};
  if (!QGuiApplication::instance()) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(argc, argv);
  }
}

void BM_GlowCold(benchmark::State& state) {
  ensureApp();
  const bool dark = state.range(0) != 0;
  for (auto _ : state) {
    QImage img = practice::renderGlow(Project::b, dark, 1160, 880, 2);
    benchmark::DoNotOptimize(img.constBits());
  }
  state.counters["target_ms"] = 60;
}
BENCHMARK(BM_GlowCold)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_GlowCached(benchmark::State& state) {
  ensureApp();
  GlowPictures& pictures = GlowPictures::shared();
  pictures.image(Project::b, true, QSizeF(580, 440), 2);
  for (auto _ : state) {
    QImage img = pictures.image(Project::b, true, QSizeF(580, 440), 2);
    benchmark::DoNotOptimize(img.constBits());
  }
  state.counters["target_ms"] = 0.1;
}
BENCHMARK(BM_GlowCached)->Unit(benchmark::kMicrosecond);

}  // namespace
