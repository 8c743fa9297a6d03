// Which windows of a wanted stacking order must be raised, as a table.
#include "visibility/core/RestackCore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vemble {
namespace {

// The tail is the longest end part of the wanted order whose entries already stand in that order
// in the live list; other windows may lie between them. In the first row b is at 1 and a at 0, but
// c at 2 is not before a, so only c is raised.
TEST(RestackCoreTest, OnlyTheEntriesBeforeTheTailAlreadyInOrderAreRaised) {
  struct Case {
    const char* what;
    std::vector<char> live, wanted;
    // Entries before this index are neither compared nor raised: with live b, a and wanted a, b,
    // starting at 1 leaves just b, which is in order by itself.
    size_t from;
    std::vector<char> raise;
  };
  const Case cases[] = {
      {"the tail a, b is in order; c is not behind it",
       {'a', 'b', 'c', 'd'},
       {'c', 'a', 'b'},
       0,
       {'c'}},
      {"a missing entry ends the tail", {'a', 'b'}, {'a', 'b', 'x'}, 0, {'a', 'b', 'x'}},
      {"a one-entry tail from 1", {'b', 'a'}, {'a', 'b'}, 1, {}},
      {"from past the end", {'a'}, {'a', 'b'}, 2, {}},
      {"an empty live list raises everything from `from` on", {}, {'a', 'b', 'c'}, 1, {'b', 'c'}},
      {"already in order", {'a', 'x', 'b', 'c'}, {'a', 'b', 'c'}, 0, {}},
      {"reversed: all but the last", {'c', 'b', 'a'}, {'a', 'b', 'c'}, 0, {'a', 'b'}},
      {"a duplicate counts at its first place", {'b', 'a', 'b'}, {'a', 'b'}, 0, {'a'}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RestackCore::toRaise(c.live, c.wanted, c.from), c.raise) << c.what;
}

TEST(RestackCoreTest, WindowNumbersOfEitherWidthBehaveAlike) {
  std::vector<uint32_t> live32 = {1, 2, 3, 4}, wanted32 = {3, 1, 2};
  std::vector<intptr_t> live64 = {1, 2, 3, 4}, wanted64 = {3, 1, 2};
  EXPECT_EQ(RestackCore::toRaise(live32, wanted32, 0), (std::vector<uint32_t>{3}));
  EXPECT_EQ(RestackCore::toRaise(live64, wanted64, 0), (std::vector<intptr_t>{3}));
}

}  // namespace
}  // namespace vemble
