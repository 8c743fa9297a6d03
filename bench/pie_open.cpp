// The pie's own work on the main thread. Building and laying out a pie of 9 and of 40 items
// (warm): the slot book's order, the pages, the shown page and its ring layout, the recency order;
// opening a workspace pie of 9 and of 40 workspaces up to its drawing (targets: ≤ 2 ms); one beat
// of the pointer tracker with a moving pointer (target: ≤ 0.1 ms).
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "BenchSupport.h"
#include "pie/PieMenu.h"
#include "pie/SlotBook.h"
#include "pie/core/PieGeometry.h"
#include "pie/core/PieSteps.h"
#include "platform/Platform.h"
#include "platform/Screens.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/World.h"
#include "store/Engine.h"
#include "workspaces/WorkspaceManager.h"

namespace {

using namespace vemble;

PieContent contentOf(int n) {
  PieContent c;
  c.context = "app|00000000-0000-0000-0000-000000000001";
  c.reordersInBook = true;
  for (int i = 0; i < n; ++i) {
    PieItem item;
    item.key = "com.example.app" + std::to_string(i);
    item.label = PieText::name("Application " + std::to_string(i));
    item.reorderable = true;
    item.onSelect = [](PieAction) {};
    c.recentKeys.push_back(item.key);
    c.items.push_back(std::move(item));
  }
  return c;
}

void BM_LayOutPie(benchmark::State& state) {
  plat::sim::World world;
  SlotBook book;
  PieContent content = contentOf(static_cast<int>(state.range(0)));
  book.assign(content);  // warm: the book knows the keys
  for (auto _ : state) {
    std::vector<PieItem> all = book.assign(content);
    PiePage page = PieGeometry::page(0, all, {});
    RingLayout layout = RingLayout::of(1.1, page.wedges, static_cast<int>(page.angles.size()),
                                       static_cast<int>(page.slots.size()), 400);
    std::vector<std::string> ring;
    for (const PieItem& i : all) ring.push_back(i.key);
    auto order = PieSteps::recentOrder(ring, {}, content.recentKeys, content.unrankedKeys);
    benchmark::DoNotOptimize(layout);
    benchmark::DoNotOptimize(order);
  }
  bench::target(state, 2);
}
BENCHMARK(BM_LayOutPie)->Arg(9)->Arg(40)->Unit(benchmark::kMicrosecond);

void BM_OpenWorkspacePie(benchmark::State& state) {
  plat::sim::World world;
  Engine::setRunning(true);
  WorkspaceManager& wm = WorkspaceManager::shared();
  wm.restoreSession({});
  for (int i = 2; i <= state.range(0); ++i) wm.createWorkspace("W" + std::to_string(i));
  PieMenu& menu = PieMenu::shared();
  int round = 0;
  for (auto _ : state) {
    // Drawn later: the figure is the opening up to the drawing.
    menu.begin(PieKind::workspace(), 10, std::nullopt, false, std::nullopt, false, false);
    state.PauseTiming();
    menu.finish(false, false, false);
    if (++round % 64 == 0) world.advance(0.01);  // the queued ghost checks, off the clock
    state.ResumeTiming();
  }
  bench::target(state, 2);
}
BENCHMARK(BM_OpenWorkspacePie)->Arg(9)->Arg(40)->Unit(benchmark::kMicrosecond);

void BM_TrackerTick(benchmark::State& state) {
  plat::sim::World world;
  Engine::setRunning(true);
  WorkspaceManager& wm = WorkspaceManager::shared();
  wm.restoreSession({});
  for (int i = 2; i <= 12; ++i) wm.createWorkspace("W" + std::to_string(i));
  ScreenRect f = plat::screens().screens().at(0).frame;
  world.desktop().setPointer(Point{f.midX(), f.height() - f.midY()});
  PieMenu& menu = PieMenu::shared();
  menu.begin(PieKind::workspace(), 0, std::nullopt, false, std::nullopt, false, false);
  int step = 0;
  for (auto _ : state) {
    // Round the ring, a few points a beat: most beats stay on a slot, some cross to the next.
    double a = ++step * 0.02;
    world.desktop().setPointer(
        Point{f.midX() + 100 * std::cos(a), f.height() - f.midY() - 100 * std::sin(a)});
    menu.tick();
  }
  menu.finish(false, false, false);
  bench::target(state, 0.1);
}
BENCHMARK(BM_TrackerTick)->Unit(benchmark::kMicrosecond);

}  // namespace
