// What one application's move job does, as tables over window states and records.
#include "visibility/core/BatchCore.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

#include "core/ParkedMap.h"

namespace vemble {
namespace {

using BatchCore::Batch;
using BatchCore::Input;
using BatchCore::WindowState;
using RecoveryRecord::ParkedWindow;

const Rect kOneDisplay{0, 0, 1440, 900};
// A window of 800×600 is centred in this area, not in the display: x = (1440 − 800) / 2 = 320 and
// y = 24 + (812 − 600) / 2 = 130. This is the {320, 130} expected throughout.
const Rect kVisible{0, 24, 1440, 812};
const Rect kOnScreen{100, 100, 800, 600};
// The origin is the display's last pixel, 1440 − 1 and 900 − 1, so only one pixel of the window
// overlaps the display.
const Rect kParked{1439, 899, 800, 600};

// The title "T" differs from the "saved" of record below, so a record written by the batch can be
// told from one that existed before.
WindowState at(Rect frame, bool minimized = false, bool fullScreen = false) {
  return {frame, minimized, fullScreen, "T"};
}

// A window listed in windows or extras but missing from states is one whose state could not be
// had; several cases depend on leaving it out.
Input input(std::vector<WindowID> windows, std::vector<WindowID> here,
            std::map<WindowID, WindowState> states, std::vector<WindowID> extras = {},
            bool unhiding = false) {
  Input in;
  in.pid = 500;
  in.bundleID = "com.a";
  in.windows = std::move(windows);
  in.here = std::move(here);
  in.extras = std::move(extras);
  in.states.assign(states.begin(), states.end());
  in.displays = {kOneDisplay};
  in.visibleFrame = kVisible;
  in.unhiding = unhiding;
  return in;
}

ParkedWindow record(WindowID id, Rect frame, std::optional<bool> extra = std::nullopt) {
  return {id, 500, "com.a", "saved", frame, extra};
}

TEST(BatchCoreTest, HereWindowsComeBackAndElsewhereWindowsLeave) {
  // Window 2 has a record but no state, and still has to come back: the record alone is enough.
  std::map<WindowID, ParkedWindow> parked = {{1, record(1, {200, 200, 800, 600})},
                                             {2, record(2, {3000, 200, 800, 600})}};
  Batch b = BatchCore::build(input({1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4},
                                   {{1, at(kParked)},
                                    {3, at(kParked)},
                                    {4, at(kOnScreen)},
                                    {5, at(kOnScreen)},
                                    {6, at(kOnScreen, true)},
                                    {7, at(kOnScreen, false, true)}}),
                             test::ParkedMap(parked));
  // 1 exactly back; 2's saved frame is on no display: centred; 3 parked without a record is
  // rescued to the centre; 4 shows already.
  ASSERT_EQ(b.show.size(), 3u);
  EXPECT_EQ(b.show[0], (std::pair<WindowID, Rect>{1, {200, 200, 800, 600}}));
  EXPECT_EQ(b.show[1], (std::pair<WindowID, Rect>{2, {320, 130, 800, 600}}));
  EXPECT_EQ(b.show[2], (std::pair<WindowID, Rect>{3, {320, 130, 800, 600}}));
  // Only 3 counts as rescued; 2 is centred as well, but it had a record.
  EXPECT_EQ(b.rescued, (std::vector<BatchCore::Rescue>{{3, {320, 130, 800, 600}}}));
  // 5 leaves, recorded first; minimised 6 and full-screen 7 stay where they are.
  ASSERT_EQ(b.park.size(), 1u);
  EXPECT_EQ(b.park[0], (std::pair<WindowID, Point>{5, {1439, 899}}));
  ASSERT_EQ(b.records.size(), 1u);
  // The record keeps the frame from before the move, because after parking the window's own frame
  // no longer tells where it belongs.
  EXPECT_EQ(b.records[0], (ParkedWindow{5, 500, "com.a", "T", kOnScreen, std::nullopt}));
  EXPECT_TRUE(b.mainCheck);
  EXPECT_EQ(b.here, (std::vector<WindowID>{1, 2, 3, 4}));
}

TEST(BatchCoreTest, WindowsAlreadyParkedStayUnlessTheApplicationComesBack) {
  struct Case {
    const char* what;
    bool hasRecord;
    std::optional<WindowState> state;
    bool unhiding;
    bool parks;
    std::optional<Rect> recorded;  // a record written now, with this frame
  };
  // A record that exists is not written again, even when the window is parked again, so the saved
  // frame survives. A window found in the park zone without one has no useful frame of its own, so
  // the centred frame is recorded in its place. Unhiding makes the batch park a window that is
  // already in the zone.
  const Case cases[] = {
      {"recorded and in the park zone: nothing", true, at(kParked), false, false, std::nullopt},
      {"recorded and in the park zone, unhiding: parked again", true, at(kParked), true, true,
       std::nullopt},
      {"recorded and back on screen: parked again", true, at(kOnScreen), false, true, std::nullopt},
      {"in the park zone without a record: recorded centred, left there", false, at(kParked), false,
       false, Rect{320, 130, 800, 600}},
      {"in the park zone without a record, unhiding: recorded centred and parked", false,
       at(kParked), true, true, Rect{320, 130, 800, 600}},
      {"no state: nothing", false, std::nullopt, false, false, std::nullopt},
      {"no frame: nothing", false, WindowState{std::nullopt, false, false, "T"}, false, false,
       std::nullopt},
      {"minimised: nothing", false, at(kOnScreen, true), true, false, std::nullopt},
      {"full screen: nothing", true, at(kOnScreen, false, true), true, false, std::nullopt},
  };
  for (const Case& c : cases) {
    std::map<WindowID, ParkedWindow> parked;
    if (c.hasRecord) parked[9] = record(9, {50, 60, 800, 600});
    std::map<WindowID, WindowState> states;
    if (c.state) states[9] = *c.state;
    // Window 8 is here but has neither state nor record, so it causes no move itself and the
    // counts below come from 9 alone.
    Batch b = BatchCore::build(input({8, 9}, {8}, states, {}, c.unhiding), test::ParkedMap(parked));
    EXPECT_EQ(b.park.size(), c.parks ? 1u : 0u) << c.what;
    EXPECT_EQ(b.records.size(), c.recorded ? 1u : 0u) << c.what;
    // Guards the index: EXPECT_EQ above does not stop the test when no record was written.
    if (c.recorded && !b.records.empty()) {
      EXPECT_EQ(b.records[0].frame, *c.recorded) << c.what;
    }
    EXPECT_TRUE(b.mainCheck) << c.what << ": windows here and elsewhere, moving or not";
  }
}

TEST(BatchCoreTest, ExtraWindowsFollowWhetherAnythingOfTheApplicationIsHere) {
  std::map<WindowID, ParkedWindow> parked = {{21, record(21, {10, 30, 200, 100}, true)}};
  // The only here window is minimised: the visible extra window 20 leaves with the application.
  Batch away = BatchCore::build(
      input({1}, {1}, {{1, at(kOnScreen, true)}, {20, at(kOnScreen)}, {21, at(kParked)}}, {20, 21}),
      test::ParkedMap(parked));
  // The one new record is for 20; 21 already has one and lies in the park zone, so it is neither
  // recorded nor parked again.
  ASSERT_EQ(away.records.size(), 1u);
  EXPECT_EQ(away.records[0].extra, true);
  ASSERT_EQ(away.park.size(), 1u);
  EXPECT_EQ(away.park[0].first, 20u);
  EXPECT_FALSE(away.dropGoneExtras);
  // No ordinary window of the application is elsewhere, unlike in the tests above where mainCheck
  // holds.
  EXPECT_FALSE(away.mainCheck);

  // A here window without a state counts as not minimised: the recorded extra comes back.
  Batch back =
      BatchCore::build(input({1}, {1}, {{20, at(kOnScreen)}}, {20, 21}), test::ParkedMap(parked));
  ASSERT_EQ(back.show.size(), 1u);
  // 21 has no state here and returns to its recorded frame, while 20 is on screen already and
  // needs no move.
  EXPECT_EQ(back.show[0], (std::pair<WindowID, Rect>{21, {10, 30, 200, 100}}));
  EXPECT_TRUE(back.park.empty());
  EXPECT_TRUE(back.dropGoneExtras);

  // Nothing here at all: an extra window that does not show is not recorded.
  Batch none = BatchCore::build(input({1}, {}, {{1, at(kOnScreen)}, {22, at(kParked)}}, {22}), {});
  EXPECT_EQ(none.records.size(), 1u);  // window 1 only
  EXPECT_EQ(none.park.size(), 1u);
}

TEST(BatchCoreTest, ARepeatedReparkIsAllowedFiveTimesInTwoSeconds) {
  std::vector<double> times;
  double now = 100;
  for (int i = 0; i < 5; ++i) {
    auto next = BatchCore::admitRepark(times, now);
    ASSERT_TRUE(next) << i;
    // The answer is the list to pass next time, with the admitted time added; a caller that did
    // not keep it would never reach the limit.
    times = *next;
    now += 0.2;
  }
  EXPECT_FALSE(BatchCore::admitRepark(times, now));  // 100.0 … 100.8 are all recent
  // Two seconds after the first one it has aged out.
  auto later = BatchCore::admitRepark(times, 102.0);
  ASSERT_TRUE(later);
  // 100.2, 100.4, 100.6, 100.8 and the new 102.0. An entry exactly two seconds old no longer
  // counts.
  EXPECT_EQ(later->size(), 5u);
  EXPECT_EQ(later->front(), 100.2);
}

}  // namespace
}  // namespace vemble
