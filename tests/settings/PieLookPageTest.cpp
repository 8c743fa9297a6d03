// The Pie Look & Feel page on the simulated desktop: each slider and switch writes its setting at
// once, and the reach slider shows and stores its stops.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "settings/PageModels.h"
#include "settings/SettingsFixture.h"

namespace vemble::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using P = SettingsPane;

class PieLookPage : public SettingsTest {
 public:
  // Reads the raw entry in the defaults, which is empty until something is written. The getters on
  // settings() can't show that difference.
  std::optional<Value> stored(const char* key) { return settings().defaults().get(key); }
  // Advancing by zero lets no simulated time pass, so the checks after a move hold the page to
  // writing at once.
  void slide(const std::string& id, double v) {
    win().slide(id, v);
    advance(0);
  }
};

// The index is the same stop number that reachStop() returns: a reach of 150 is stop 3, labelled
// "+150 pt", and infinity is stop 7, "Anywhere".
TEST(ReachLabels, NameEachStop) {
  const char* want[] = {"Ring only", "+50 pt",  "+100 pt", "+150 pt",
                        "+250 pt",   "+400 pt", "+600 pt", "Anywhere"};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(PageModels::reachLabel(i), want[i]) << i;
}

// The slider works in shares of the default scale, 1.1, while the setting keeps the scale itself.
// Moving it to 0.8 stores 0.8 times 1.1, about 0.88, and the row still reads 80%.
TEST_F(PieLookPage, SizeReadsAsAShareOfTheDefaultAndStoresTheScale) {
  open(P::pieLook);
  EXPECT_EQ(node("look.size").detail, "100%");
  slide("look.size", 0.8);
  EXPECT_EQ(stored("pieMenuScale"), Value(0.8 * 1.1));
  EXPECT_EQ(node("look.size").detail, "80%");
  slide("look.size", 1.2);
  EXPECT_DOUBLE_EQ(settings().pieMenuScale(), 1.2 * 1.1);
  EXPECT_EQ(node("look.size").detail, "120%");
}

// Showing a page must not change a setting: 300 is displayed as the +400 stop but stays stored as
// 300 until the slider is moved. Positions between stops then round to the nearest, so 0.2 becomes
// stop 0 and 6.8 becomes stop 7.
TEST_F(PieLookPage, AReachBetweenStopsShowsTheDefaultStopUntilMoved) {
  settings().defaults().set("pieReach", 300.0);
  open(P::pieLook);
  EXPECT_EQ(node("look.reach").value, 5);
  EXPECT_EQ(node("look.reach").detail, "+400 pt");
  EXPECT_EQ(stored("pieReach"), Value(300.0));
  slide("look.reach", 0.2);
  EXPECT_EQ(settings().pieReach(), 0);
  EXPECT_EQ(node("look.reach").detail, "Ring only");
  slide("look.reach", 6.8);
  EXPECT_TRUE(std::isinf(settings().pieReach()));
  // Infinity is kept as the integer -1 and turned back into infinity by the getter.
  EXPECT_EQ(stored("pieReach"), Value(int64_t{-1}));
  EXPECT_EQ(node("look.reach").detail, "Anywhere");
}

// Any negative number is read like the -1 that the slider writes, here -5.
TEST_F(PieLookPage, ANegativeReachIsAnywhere) {
  settings().defaults().set("pieReach", int64_t{-5});
  open(P::pieLook);
  EXPECT_EQ(node("look.reach").value, 7);
  EXPECT_EQ(node("look.reach").detail, "Anywhere");
}

// Animations and haptics both start on, so one toggle each turns them off.
TEST_F(PieLookPage, SwitchesAndVolumeWriteAtOnce) {
  open(P::pieLook);
  EXPECT_TRUE(win().toggle("look.animations"));
  advance(0);
  EXPECT_FALSE(settings().pieMenuAnimations());
  slide("look.volume", 0);
  EXPECT_EQ(settings().soundVolume(), 0);
  EXPECT_EQ(node("look.volume").detail, "0%");
  EXPECT_TRUE(win().toggle("look.haptics"));
  advance(0);
  EXPECT_FALSE(settings().haptics());
  // No glass on this desktop: no material row, and no word about one.
  for (const char* material : {"Frosted", "Material", "Liquid Glass", "glass"})
    EXPECT_THAT(page(), Not(HasSubstr(material))) << material;
  // Also shows that the page has text at all, since the absence checks above would pass on an
  // empty one.
  EXPECT_THAT(page(), HasSubstr("Sound & Haptics\n"));
}

}  // namespace
}  // namespace vemble::test
