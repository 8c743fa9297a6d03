// The pie window's panels draw the ring the program shows.
#include <gtest/gtest.h>

#include "pie/PieFixture.h"
#include "pie/PieWindow.h"
#include "platform/Image.h"

namespace vemble::test {
namespace {

size_t paintedPixels(const plat::Image& img) {
  size_t n = 0;
  for (uint32_t px : *img.pixels) n += (px >> 24) > 0;
  return n;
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

}  // namespace
}  // namespace vemble::test
