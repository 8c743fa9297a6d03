// The workspaces of each window: against a plain map of sets through long runs of changes, with
// window numbers that crowd the same slots, and the cases a membership change meets.
#include "workspaces/core/WindowHomes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace vemble {
namespace {

Uuid ws(uint8_t n) {
  Uuid::Bytes b{};
  b[15] = n;
  return Uuid(b);
}

std::set<Uuid> setOf(const WindowHomes& homes, WindowID wid) {
  std::span<const Uuid> of = homes.of(wid);
  return {of.begin(), of.end()};
}

TEST(WindowHomes, OneWindowThroughItsChanges) {
  WindowHomes homes;
  EXPECT_TRUE(homes.of(7).empty());
  homes.add(7, ws(1));
  homes.add(7, ws(1));  // held already
  EXPECT_EQ(setOf(homes, 7), std::set<Uuid>{ws(1)});
  homes.add(7, ws(2));  // a list written by someone else holds it too
  EXPECT_EQ(setOf(homes, 7), (std::set<Uuid>{ws(1), ws(2)}));
  homes.remove(7, ws(1));
  EXPECT_EQ(setOf(homes, 7), std::set<Uuid>{ws(2)});
  homes.remove(7, ws(3));  // not held: nothing
  EXPECT_EQ(setOf(homes, 7), std::set<Uuid>{ws(2)});
  homes.add(7, ws(3));
  homes.assign(7, ws(4));
  EXPECT_EQ(setOf(homes, 7), std::set<Uuid>{ws(4)});
  homes.remove(7, ws(4));
  EXPECT_FALSE(homes.contains(7));
  EXPECT_EQ(homes.size(), 0u);
  homes.add(0, ws(5));  // window 0 is a window like any other
  EXPECT_EQ(setOf(homes, 0), std::set<Uuid>{ws(5)});
  homes.clear();
  EXPECT_TRUE(homes.of(0).empty());
}

// Random adds, removals, erasures and assignments, compared after every step with a map of sets;
// the windows are drawn from a few numbers spaced so that many share a first slot.
TEST(WindowHomes, AgreesWithAMapOfSets) {
  struct Case {
    uint32_t windows, step;
  };
  for (const Case& c : {Case{8, 1}, Case{300, 1}, Case{300, 1u << 20}, Case{2000, 0x10001}}) {
    SCOPED_TRACE(testing::Message() << c.windows << " windows, step " << c.step);
    WindowHomes homes;
    std::map<WindowID, std::set<Uuid>> want;
    uint64_t seed = 42;
    auto next = [&seed](uint64_t n) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      return (seed >> 33) % n;
    };
    for (int i = 0; i < 20000; ++i) {
      const WindowID wid = static_cast<WindowID>(next(c.windows) * c.step);
      const Uuid in = ws(static_cast<uint8_t>(next(4)));
      switch (next(6)) {
        case 0:
        case 1:
          homes.add(wid, in);
          want[wid].insert(in);
          break;
        case 2:
          homes.remove(wid, in);
          if (auto it = want.find(wid);
              it != want.end() && it->second.erase(in) && it->second.empty())
            want.erase(it);
          break;
        case 3:
          homes.erase(wid);
          want.erase(wid);
          break;
        case 4:
          homes.assign(wid, in);
          want[wid] = {in};
          break;
        default:
          break;
      }
      ASSERT_EQ(setOf(homes, wid), want.contains(wid) ? want[wid] : std::set<Uuid>{});
      ASSERT_EQ(homes.size(), want.size());
    }
    for (uint32_t n = 0; n < c.windows; ++n) {
      const WindowID wid = n * c.step;
      ASSERT_EQ(setOf(homes, wid), want.contains(wid) ? want[wid] : std::set<Uuid>{});
      ASSERT_EQ(homes.contains(wid), want.contains(wid));
    }
  }
}

}  // namespace
}  // namespace vemble
