// The pie window's panels draw the ring the program shows: painted, and what it draws read back
// from the panels' recording.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "pie/PieFixture.h"
#include "pie/PieWindow.h"
#include "platform/Image.h"
#include "platform/painter/Recording.h"
#include "platform/sim/SimPanels.h"

namespace vemble::test {
namespace {

using plat::painter::Drawing;
using plat::painter::Drawn;

size_t paintedPixels(const plat::Image& img) {
  size_t n = 0;
  for (uint32_t px : *img.pixels) n += (px >> 24) > 0;
  return n;
}

// The angle (radians, y up) and distance of a point of a pie panel from the pie's centre.
struct Polar {
  double angle, radius;
};
Polar polar(const PieWindow& w, Point p) {
  const Size side = w.panel().frame().size();
  const double dx = p.x - side.w / 2, dy = side.h / 2 - p.y;
  return {std::atan2(dy, dx), std::hypot(dx, dy)};
}
double angleGap(double a, double b) {
  const double d = std::fmod(std::abs(a - b), 2 * PieDims::kPi);
  return std::min(d, 2 * PieDims::kPi - d);
}

TEST_F(PieTest, ThePiePanelsPaintTheRing) {
  start();
  keys("⌘+ ⇪");
  ASSERT_TRUE(menu().drawn());
  advance(0.5);
  plat::Image ring = desk().panels().render(menu().window()->panel().number(), 1);
  ASSERT_FALSE(ring.isNull());
  // The body is a band around the centre: painted, but far from the whole square.
  size_t painted = paintedPixels(ring);
  EXPECT_GT(painted, ring.pixels->size() / 10);
  EXPECT_LT(painted, ring.pixels->size());
  keys("⌘-");
  advance(1);
}

TEST_F(PieTest, TheWorkspacePieDrawsABadgePerWorkspaceAndThePlusInTheGap) {
  start(4);
  keys("⌘+ ⇪");
  ASSERT_TRUE(menu().drawn());
  advance(0.5);
  PieWindow& w = *menu().window();
  ASSERT_EQ(w.angles().size(), 4u);
  const Drawing top = desk().panels().drawing(w.topPanel().number());
  const double s = w.layout().scale;
  // Each workspace's number once, on its badge in its slot, in the band of the ring.
  for (int i = 0; i < 4; ++i) {
    const std::string number = std::to_string(i + 1);
    SCOPED_TRACE(number);
    int drawn = 0;
    for (const Drawn& d : top.of(Drawn::Kind::text))
      if (d.text == number) {
        ++drawn;
        const Polar at = polar(w, d.center());
        EXPECT_LT(angleGap(at.angle, w.angles()[static_cast<size_t>(i)]), 0.35);
        EXPECT_GT(at.radius, PieDims::kInner * s);
        EXPECT_LT(at.radius, PieDims::kOuter * s);
        EXPECT_GT(d.alpha, 0.99);
      }
    EXPECT_EQ(drawn, 1);
  }
  EXPECT_EQ(top.texts().size(), 4u) << "no other text on the ring";
  // The "+" of a new workspace in the gap below the ring.
  ASSERT_EQ(top.of(Drawn::Kind::symbol).size(), 1u);
  const Drawn plus = top.of(Drawn::Kind::symbol).front();
  EXPECT_EQ(plus.text, "plus");
  EXPECT_LT(angleGap(polar(w, plus.center()).angle, w.layout().gapAngle(0)), 0.02);
  EXPECT_NEAR(polar(w, plus.center()).radius, PieDims::kMiddle * s, 1);
  keys("⌘-");
  advance(1);
}

}  // namespace
}  // namespace vemble::test
