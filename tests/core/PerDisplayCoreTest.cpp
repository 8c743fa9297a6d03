// The pure rules of per-display switching, as tables.
#include "workspaces/core/PerDisplayCore.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vemble {
namespace {

using Map = std::map<std::string, Uuid>;

const Uuid W1 = *Uuid::parse("00000000-0000-4000-8000-0000000000A1");
const Uuid W2 = *Uuid::parse("00000000-0000-4000-8000-0000000000A2");
const Uuid W3 = *Uuid::parse("00000000-0000-4000-8000-0000000000A3");

// Two equal displays side by side, a third below the first.
const std::vector<PerDisplayCore::Display> kDisplays = {
    {"L", {0, 0, 1000, 800}}, {"R", {1000, 0, 1000, 800}}, {"B", {0, 800, 1000, 800}}};

// Compares overlap areas, not the frame's corner. The 300 × 300 frame at x = 900 starts on L but
// has 100 × 300 there and 200 × 300 on R, so R gets it.
TEST(PerDisplayCoreTest, AFrameBelongsToTheDisplayHoldingMostOfIt) {
  struct Case {
    const char* what;
    Rect frame;
    // Empty when the shared area is zero, which covers frames that touch only an edge or a corner.
    // Equal areas go to the display listed first: the frame at (800, 700) has 200 × 100 on each of
    // L, R and B, and L wins.
    std::optional<std::string> display;
  };
  const Case cases[] = {
      {"inside one display", {100, 100, 400, 300}, "L"},
      {"inside the left one, at its top", {100, 0, 200, 200}, "L"},
      {"mostly right, at the top", {900, 0, 300, 300}, "R"},
      {"half on each at the top: the first listed", {900, 0, 200, 200}, "L"},
      {"mostly on the right", {900, 100, 400, 300}, "R"},
      {"half on each of two equal displays: the one listed first", {800, 100, 400, 300}, "L"},
      {"half on each, listed later first would still lose", {800, 700, 400, 200}, "L"},
      {"more below than above", {100, 700, 400, 300}, "B"},
      {"touching a display along an edge only", {2000, 100, 300, 300}, std::nullopt},
      {"sharing only a corner point", {-300, -300, 300, 300}, std::nullopt},
      {"off every display", {5000, 5000, 100, 100}, std::nullopt},
      {"no area", {100, 100, 0, 300}, std::nullopt},
      {"a negative width counts by its area", {500, 100, -400, 300}, "L"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PerDisplayCore::display(c.frame, kDisplays), c.display) << c.what;
  EXPECT_EQ(PerDisplayCore::display({100, 100, 400, 300}, {}), std::nullopt);
}

// A live display without an entry takes the main display's workspace, else the fallback, else
// stays without one. Existing entries are never changed.
TEST(PerDisplayCoreTest, FillingGivesNewDisplaysTheMainDisplaysWorkspaceAndRemovesNothing) {
  struct Case {
    const char* what;
    // May hold displays that are not connected. Their entries stay, so a display that returns
    // shows what it showed before.
    Map current;
    std::vector<std::string> live;
    // Only this display can pass its workspace on. With no main display, L gets the fallback W3
    // even though R has W2.
    std::optional<std::string> main;
    std::optional<Uuid> fallback;
    Map filled;
  };
  const Case cases[] = {
      {"nothing known, no fallback", {}, {"L", "R"}, "L", std::nullopt, {}},
      {"nothing known: the fallback", {}, {"L", "R"}, "L", W1, {{"L", W1}, {"R", W1}}},
      {"the main display's workspace seeds",
       {{"L", W2}},
       {"L", "R"},
       "L",
       W1,
       {{"L", W2}, {"R", W2}}},
      {"a main display without an entry: the fallback",
       {{"R", W2}},
       {"L", "R"},
       "L",
       W1,
       {{"L", W1}, {"R", W2}}},
      {"no main display", {{"R", W2}}, {"L", "R"}, std::nullopt, W3, {{"L", W3}, {"R", W2}}},
      {"a gone display keeps its entry",
       {{"L", W1}, {"gone", W2}},
       {"L"},
       "L",
       W3,
       {{"L", W1}, {"gone", W2}}},
      {"a display back shows what it showed",
       {{"L", W1}, {"R", W2}},
       {"L", "R"},
       "L",
       W3,
       {{"L", W1}, {"R", W2}}},
      {"no live display", {{"L", W1}}, {}, "L", W2, {{"L", W1}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PerDisplayCore::filled(c.current, c.live, c.main, c.fallback), c.filled) << c.what;
}

TEST(PerDisplayCoreTest, TheCurrentSetHoldsWhatTheLiveDisplaysShow) {
  struct Case {
    const char* what;
    std::vector<std::string> live;
    // Only read, and only for live displays. When none is live the map is passed over and the
    // fallback stands alone.
    Map currents;
    std::optional<std::string> main;
    std::optional<Uuid> fallback;
    // A set, so displays that show the same workspace count once: W1, W1 and W2 give two. A
    // display without an entry is resolved as in filling, so R on W2 with L missing gives W2 and
    // the fallback W3.
    std::set<Uuid> set;
  };
  const Case cases[] = {
      {"no live display: the fallback", {}, {{"L", W1}}, "L", W2, {W2}},
      {"no live display, no fallback", {}, {{"L", W1}}, "L", std::nullopt, {}},
      {"three displays, two workspaces",
       {"L", "R", "B"},
       {{"L", W1}, {"R", W1}, {"B", W2}},
       "L",
       W3,
       {W1, W2}},
      {"a display without an entry shows the main display's",
       {"L", "R"},
       {{"L", W1}},
       "L",
       W3,
       {W1}},
      {"without the main display's: the fallback", {"L", "R"}, {{"R", W2}}, "L", W3, {W2, W3}},
      {"nothing at all", {"L", "R"}, {}, std::nullopt, std::nullopt, {}},
      {"gone displays do not count", {"L"}, {{"L", W1}, {"gone", W2}}, "L", W3, {W1}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PerDisplayCore::currentSet(c.live, c.currents, c.main, c.fallback), c.set) << c.what;
}

TEST(PerDisplayCoreTest, AfterADeleteItsDisplaysShowTheFallback) {
  // The entry of a display that is gone is replaced as well; otherwise it would bring back the
  // deleted workspace when the display returns.
  EXPECT_EQ(PerDisplayCore::afterDelete({{"L", W1}, {"R", W2}, {"gone", W1}}, W1, W3),
            (Map{{"L", W3}, {"R", W2}, {"gone", W3}}));
  // Deleting a workspace that no display shows leaves the map as it was, and the fallback is not
  // brought in.
  EXPECT_EQ(PerDisplayCore::afterDelete({{"L", W1}}, W2, W3), (Map{{"L", W1}}));
  EXPECT_EQ(PerDisplayCore::afterDelete({}, W1, W3), Map{});
}

TEST(PerDisplayCoreTest, ARestoredMapDropsWorkspacesThatAreGone) {
  // No stored map gives an empty one, not a failure.
  EXPECT_EQ(PerDisplayCore::restored(std::nullopt, {W1}), Map{});
  // R is dropped and not given another workspace, since W2 is not among those that still exist. W3
  // exists but no display showed it, so it adds no entry.
  EXPECT_EQ(PerDisplayCore::restored(Map{{"L", W1}, {"R", W2}, {"B", W1}}, {W1, W3}),
            (Map{{"L", W1}, {"B", W1}}));
  // With no workspace left, no entry can stay.
  EXPECT_EQ(PerDisplayCore::restored(Map{{"L", W1}}, {}), Map{});
}

}  // namespace
}  // namespace vemble
