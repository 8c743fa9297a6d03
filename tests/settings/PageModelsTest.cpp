// What the settings pages are built from: workspace rows, finger counts, reach stops and the shared
// controls.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "settings/PageModels.h"
#include "settings/SettingsFixture.h"

namespace vemble::test {
namespace {

// Each row changes one field and says whether the result still equals the base. Icons and the main
// flag take no part in the comparison, so a change in them alone goes unnoticed by code that
// compares rows.
TEST(PageModels, WorkspaceRowsAreEqualWhateverTheirIconsOrMainFlag) {
  // These values must differ from the ones the table sets, or a change would do nothing: number 2
  // becomes 3, colour 3 becomes 4.
  WorkspaceRowModel base;
  base.id = Uuid::random();
  base.name = "W";
  base.number = 2;
  base.colorIndex = 3;
  base.windows = 1;
  const struct {
    const char* name;
    std::function<void(WorkspaceRowModel&)> change;
    bool equal;
  } table[] = {
      {"icons", [](WorkspaceRowModel& r) { r.icons.resize(3); }, true},
      {"main", [](WorkspaceRowModel& r) { r.isMain = true; }, true},
      {"id", [](WorkspaceRowModel& r) { r.id = Uuid::random(); }, false},
      {"name", [](WorkspaceRowModel& r) { r.name = "X"; }, false},
      {"number", [](WorkspaceRowModel& r) { r.number = 3; }, false},
      {"colour", [](WorkspaceRowModel& r) { r.colorIndex = 4; }, false},
      {"windows", [](WorkspaceRowModel& r) { r.windows = 2; }, false},
      {"current", [](WorkspaceRowModel& r) { r.isCurrent = true; }, false},
  };
  for (const auto& row : table) {
    // A fresh copy for each row keeps one change from carrying over into the next.
    WorkspaceRowModel other = base;
    row.change(other);
    EXPECT_EQ(other == base, row.equal) << row.name;
  }
}

// All eight combinations of the flags. Three or four alone gives that number twice, and both give
// 3 and 4. The drag flag matters only when neither is set, where it turns 3 into 4.
TEST(PageModels, DesktopFingerCounts) {
  using F = PageModels::Fingers;
  const struct {
    bool three, four, drag;
    F fingers;
  } table[] = {
      {false, false, false, {3, 3}}, {false, false, true, {4, 4}}, {false, true, false, {4, 4}},
      {false, true, true, {4, 4}},   {true, false, false, {3, 3}}, {true, false, true, {3, 3}},
      {true, true, false, {3, 4}},   {true, true, true, {3, 4}},
  };
  for (const auto& r : table)
    EXPECT_EQ(PageModels::macFingers(r.three, r.four, r.drag), r.fingers)
        << r.three << r.four << r.drag;
}

// The share is rounded to the nearest whole percent, so 0.254 reads 25% and 0.256 reads 26%.
// Values above 1 are not capped.
TEST(PageModels, PercentTexts) {
  const std::pair<double, const char*> table[] = {{0.5, "50%"},   {0, "0%"},      {1, "100%"},
                                                  {0.254, "25%"}, {0.256, "26%"}, {1.5, "150%"}};
  for (const auto& [value, text] : table) EXPECT_EQ(PageModels::percentText(value), text) << value;
  // The detail is the value itself as a percentage, not its place in the range: 1.0 lies halfway
  // between 0.8 and 1.2 but reads 100%.
  EXPECT_EQ(PageModels::percentSlider("size", "Size", 1.0, 0.8, 1.2).detail, "100%");
}

using PageModelsOnDesk = SettingsTest;

// A reach that is no stop falls to stop 5, which stands for 400, and not to the nearest one: 300
// is closer to 250 but still gives 5. Infinity has the last stop, 7.
TEST_F(PageModelsOnDesk, ReachStops) {
  const std::pair<double, double> table[] = {
      {0, 0},     {150, 3}, {300, 5},
      {399.5, 5}, {600, 6}, {std::numeric_limits<double>::infinity(), 7}};
  for (const auto& [reach, stop] : table) EXPECT_EQ(PageModels::reachStop(reach), stop) << reach;
}

// Numbers count from 1 in list order. The fixture starts with two workspaces, the first being both
// main and current and holding no windows.
TEST_F(PageModelsOnDesk, WorkspaceRowsFollowTheList) {
  auto rows = WorkspaceRowModel::all();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].number, 1);
  EXPECT_TRUE(rows[0].isMain);
  EXPECT_TRUE(rows[0].isCurrent);
  EXPECT_EQ(rows[1].name, "W2");
  EXPECT_EQ(rows[1].number, 2);
  EXPECT_FALSE(rows[1].isMain);
  EXPECT_EQ(rows[0].windows, 0);
}

}  // namespace
}  // namespace vemble::test
