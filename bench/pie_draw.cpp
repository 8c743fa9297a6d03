// The pie's drawing, offscreen at 2 pixels per point: the first frame of a 9-item workspace pie
// whose look was drawn before (warm: its body and shadows are pictures already; target ≤ 8 ms),
// and one 120 Hz frame while the pointer moves from item to item (the body with its light sweep
// and everything on it; target ≤ 2 ms). Each also counts the blurs and pictures made per frame,
// which must stay 0: nothing blurred is made again while the look stays.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "pie/core/PieGeometry.h"
#include "pie/draw/ItemViews.h"
#include "pie/draw/RingShapes.h"
#include "pie/draw/RingView.h"
#include "platform/painter/QtCanvas.h"

namespace {

using namespace vemble;
using namespace vemble::piedraw;

constexpr double kPixelScale = 2;

PieImage icon(int i) {
  struct Tile final : gfx::View {
    gfx::Rgba color;
    void draw(gfx::Canvas& c, double) const override {
      c.fill(gfx::Path::ofContinuous({6, 6, 52, 52}, 13), color);
      c.fill(gfx::Path::ofEllipse({20, 18, 24, 24}), gfx::Rgba{1, 1, 1, 0.55});
    }
    Size idealSize(double) const override { return {64, 64}; }
  } tile;
  tile.color = gfx::Rgba{0.2 + 0.08 * i, 0.5, 0.9 - 0.07 * i, 1};
  return pieImage(plat::painter::toImage(plat::painter::render(tile, {64, 64}, 2)));
}

// The scene of a 9-item workspace pie in `look`.
std::shared_ptr<RingScene> workspacePie(const std::vector<PieImage>& icons, const RingLook& look) {
  auto scene = std::make_shared<RingScene>();
  RingScene& c = *scene;
  c.look = look;
  c.style = PieStyle::workspaces;
  for (int i = 0; i < 9; ++i) {
    PieItem w;
    w.key = "ws" + std::to_string(i);
    w.number = i + 1;
    w.color = PieColor{0xFF0A84FFu + static_cast<uint32_t>(i) * 0x101000u};
    for (int k = 0; k < i % 4 + 1; ++k) w.miniIcons.push_back(icons[static_cast<size_t>(i + k)]);
    w.isCurrent = i == 0;
    w.onRename = [](ScreenPoint) {};
    w.onDelete = [](bool) {};
    c.slots.push_back(std::move(w));
  }
  c.angles = PieGeometry::angles(9);
  c.layout = RingLayout::of(1.1, std::nullopt, 9, 9, 400);
  return scene;
}

struct Surface {
  QImage image;
  Surface(const RingView& ring) {
    plat::painter::ensureGuiApplication();
    const Size size = ring.size();
    image = QImage(static_cast<int>(size.w * kPixelScale), static_cast<int>(size.h * kPixelScale),
                   QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kPixelScale);
  }
  // The two layers as the panels draw them.
  void frame(const RingView& ring, double now) {
    image.fill(Qt::transparent);
    QPainter p(&image);
    plat::painter::QtCanvas canvas(p, kPixelScale);
    ring.draw(RingPart::base, canvas, now);
    ring.draw(RingPart::top, canvas, now);
  }
};

void counters(benchmark::State& state, uint64_t blurs, uint64_t pictures) {
  const auto n = static_cast<double>(state.iterations());
  state.counters["blurs_per_frame"] = static_cast<double>(Pictures::blurred() - blurs) / n;
  state.counters["pictures_per_frame"] = static_cast<double>(Pictures::drawn() - pictures) / n;
}

void BM_PieFirstFrameWarm(benchmark::State& state) {
  plat::painter::ensureGuiApplication();
  std::vector<PieImage> icons;
  for (int i = 0; i < 12; ++i) icons.push_back(icon(i));
  RingLook look;
  look.dark = true;
  {
    // An earlier pie of the same look.
    RingView first(workspacePie(icons, look));
    Surface(first).frame(first, 0);
  }
  const uint64_t blurs = Pictures::blurred(), pictures = Pictures::drawn();
  for (auto _ : state) {
    RingView ring(workspacePie(icons, look));
    Surface surface(ring);
    surface.frame(ring, 0);
    benchmark::DoNotOptimize(surface.image.constBits());
  }
  counters(state, blurs, pictures);
  bench::target(state, 8);
}
BENCHMARK(BM_PieFirstFrameWarm)->Unit(benchmark::kMillisecond);

void BM_PieFrameWhilePointerMoves(benchmark::State& state) {
  plat::painter::ensureGuiApplication();
  std::vector<PieImage> icons;
  for (int i = 0; i < 12; ++i) icons.push_back(icon(i));
  RingLook look;
  look.dark = true;
  const std::shared_ptr<RingScene> scene = workspacePie(icons, look);
  RingView ring(scene);
  Surface surface(ring);
  RingState st;
  st.glow = 1;
  surface.frame(ring, 0);
  const uint64_t blurs = Pictures::blurred(), pictures = Pictures::drawn();
  int step = 0;
  for (auto _ : state) {
    // The pointer sweeps round the ring: the sweep follows it, the hover changes every few frames.
    const double a = scene->angles[0] - 0.02 * step;
    st.glowAngle = a;
    st.hovered = (step / 6) % 9;
    scene->state = st;
    surface.frame(ring, step / 120.0);
    benchmark::DoNotOptimize(surface.image.constBits());
    ++step;
  }
  counters(state, blurs, pictures);
  bench::target(state, 2);
}
BENCHMARK(BM_PieFrameWhilePointerMoves)->Unit(benchmark::kMillisecond);

}  // namespace
