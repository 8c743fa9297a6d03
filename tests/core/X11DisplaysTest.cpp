// Displays as RandR and the window manager describe them, as tables.
#include "platform/x11/core/X11Displays.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/Uuid.h"

namespace vemble::X11Core {
namespace {

// Checks how monitor geometry, identity and order are worked out from plain values, with no X
// server involved. Raw cardinals become a Strut through strutFrom, and visibleFrame then takes
// struts and an optional work area off one monitor's rectangle. The strut tests share one root of
// 3360 × 1080 and its two monitors, so strut distances count from the root's edges and not from a
// monitor's. The remaining tests cover the identifier derived from an EDID or an output name, and
// the order in which monitors are listed.
const Size kRoot{3360, 1080};  // a 1920 × 1080 monitor with a 1440 × 900 one to its right
const Rect kLeft{0, 0, 1920, 1080}, kRight{1920, 0, 1440, 900};

// Dereferences the result unchecked, so the list must have a length strutFrom accepts; the callers
// here pass twelve values.
Strut partial(std::vector<uint32_t> v) {
  return *strutFrom(v, kRoot);
}

// The twelve values are the left, right, top and bottom widths, then a start and end for each edge
// in that order, so index 9 is the top strut's last column.
TEST(X11DisplaysTest, StrutsReadFromTwelveOrFourCardinals) {
  Strut top = partial({0, 0, 30, 0, 0, 0, 0, 0, 0, 1919, 0, 0});
  EXPECT_EQ(top.top, 30);
  EXPECT_EQ(top.topEndX, 1919);
  // The short form carries no ranges, so the strut spans the whole root edge; ends are inclusive,
  // hence 3360 - 1 = 3359.
  auto whole = strutFrom(std::vector<uint32_t>{0, 0, 0, 40}, kRoot);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->bottom, 40);
  EXPECT_EQ(whole->bottomStartX, 0);
  EXPECT_EQ(whole->bottomEndX, 3359);
  EXPECT_EQ(strutFrom(std::vector<uint32_t>{1, 2, 3}, kRoot), std::nullopt);
  EXPECT_EQ(strutFrom({}, kRoot), std::nullopt);
}

TEST(X11DisplaysTest, StrutsShrinkOnlyTheMonitorsTheyReachIntoClippedByTheWorkArea) {
  struct Case {
    const char* what;
    Rect monitor;
    std::vector<Strut> struts;
    std::optional<Rect> workArea;
    Rect visible;
  };
  // The right monitor ends at y = 900, 180 above the root's bottom. A bottom strut of 220 starts
  // at 1080 - 220 = 860, so it takes 40 rows from that monitor and not 220. The right dock starts
  // at 3360 - 48 = 3312, leaving 3312 - 1920 = 1392 columns.
  const Case cases[] = {
      {"no panels", kLeft, {}, std::nullopt, kLeft},
      {"a top panel over the left monitor",
       kLeft,
       {partial({0, 0, 30, 0, 0, 0, 0, 0, 0, 1919, 0, 0})},
       std::nullopt,
       {0, 30, 1920, 1050}},
      {"...leaves the right monitor alone",
       kRight,
       {partial({0, 0, 30, 0, 0, 0, 0, 0, 0, 1919, 0, 0})},
       std::nullopt,
       kRight},
      {"a bottom panel on the right monitor reserves from the root's bottom edge",
       kRight,
       {partial({0, 0, 0, 220, 0, 0, 0, 0, 0, 0, 1920, 3359})},
       std::nullopt,
       {1920, 0, 1440, 860}},
      {"a left dock",
       kLeft,
       {partial({64, 0, 0, 0, 0, 1079, 0, 0, 0, 0, 0, 0})},
       std::nullopt,
       {64, 0, 1856, 1080}},
      {"a right dock on the right monitor",
       kRight,
       {partial({0, 48, 0, 0, 0, 0, 0, 899, 0, 0, 0, 0})},
       std::nullopt,
       {1920, 0, 1392, 900}},
      {"panels on two edges",
       kLeft,
       {partial({0, 0, 30, 0, 0, 0, 0, 0, 0, 1919, 0, 0}),
        partial({0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 1919})},
       std::nullopt,
       {0, 30, 1920, 1010}},
      {"the work area clips what the struts leave",
       kLeft,
       {},
       Rect{0, 24, 3360, 1056},
       {0, 24, 1920, 1056}},
      {"a work area that misses the monitor is ignored",
       kRight,
       {},
       Rect{0, 0, 1000, 1000},
       kRight},
      {"struts that leave nothing keep the monitor",
       kLeft,
       {partial({1920, 0, 0, 0, 0, 1079, 0, 0, 0, 0, 0, 0})},
       std::nullopt,
       kLeft},
  };
  for (const Case& c : cases)
    EXPECT_EQ(visibleFrame(c.monitor, kRoot, c.struts, c.workArea), c.visible) << c.what;
}

TEST(X11DisplaysTest, ADisplaysUuidComesFromItsEdidElseItsOutputName) {
  std::vector<uint8_t> edid(128, 0x11);
  // These eight bytes open every EDID block. The checksum is left wrong, so the assertions below
  // also show that a block is accepted without a matching one.
  const uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  std::copy(header, header + 8, edid.begin());
  std::vector<uint8_t> otherPanel = edid;
  otherPanel[12] = 0x42;  // another serial number
  std::vector<uint8_t> withExtension = edid;
  withExtension.resize(256, 0x77);
  // As long as a real block but without the header, so it must count as no EDID.
  std::vector<uint8_t> garbage(128, 0x11);

  std::string a = displayUuid(edid, "DP-1");
  EXPECT_TRUE(Uuid::parse(a)) << a;
  // Parsing and printing again must change nothing, which pins the exact spelling as well as the
  // value.
  EXPECT_EQ(a, Uuid::parse(a)->string()) << "upper case, canonical";
  EXPECT_EQ(a.size(), 36u);
  // The same panel on another port, or with extension blocks, is the same display.
  EXPECT_EQ(displayUuid(edid, "HDMI-2"), a);
  EXPECT_EQ(displayUuid(withExtension, "DP-1"), a);
  EXPECT_NE(displayUuid(otherPanel, "DP-1"), a);
  // Without a valid EDID the output's name decides.
  EXPECT_EQ(displayUuid(garbage, "DP-1"), displayUuid({}, "DP-1"));
  EXPECT_NE(displayUuid({}, "DP-1"), displayUuid({}, "DP-2"));
  EXPECT_NE(displayUuid({}, "DP-1"), a);
  // Fixed across runs and machines.
  EXPECT_EQ(displayUuid({}, "screen"), displayUuid({}, std::string("scr") + "een"));
  // Character 14 of a UUID's text is its version digit; 8 marks a custom-made value.
  EXPECT_EQ(displayUuid({}, "screen").substr(14, 1), "8");

  EXPECT_NE(displayNumberFromName("VIRTUAL1"), 0u);
  EXPECT_EQ(displayNumberFromName("VIRTUAL1"), displayNumberFromName("VIRTUAL1"));
  EXPECT_NE(displayNumberFromName("VIRTUAL1"), displayNumberFromName("VIRTUAL2"));
}

TEST(X11DisplaysTest, ThePrimaryMonitorComesFirst) {
  Monitor a{"A", false, kLeft, {1}}, b{"B", true, kRight, {2}},
      c{"C", false, {0, 1080, 800, 600}, {3}};
  // Moving the primary forward leaves the others in their given order.
  EXPECT_EQ(platformOrder({a, b, c}), (std::vector<Monitor>{b, a, c}));
  EXPECT_EQ(platformOrder({a, c}), (std::vector<Monitor>{a, c}));
  // No primary: the one at the root's origin leads, else RandR's first.
  Monitor side{"SIDE", false, {720, 0, 720, 900}, {}};
  // SIDE starts at x = 720, so being listed first does not help it against A at 0,0.
  EXPECT_EQ(platformOrder({side, a, c}), (std::vector<Monitor>{a, side, c}));
  EXPECT_EQ(platformOrder({side, c}), (std::vector<Monitor>{side, c}));
  EXPECT_EQ(platformOrder({}), std::vector<Monitor>{});
}

}  // namespace
}  // namespace vemble::X11Core
