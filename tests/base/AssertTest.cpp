/*
 * A false invariant kills the process and a true one has no effect.
 */
#include "base/Assert.h"

#include <gtest/gtest.h>

namespace vemble {
namespace {

TEST(AssertDeath, ABrokenInvariantStopsTheProgramNamingWhereAndWhat) {
  // This style starts the test binary afresh for the dying child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  int parked = 0;
  EXPECT_DEATH(VEMBLE_ASSERT(parked == 1),
               "AssertTest\\.cpp:[0-9]+: invariant broken: parked == 1");
}

TEST(Assert, AHoldingInvariantLetsTheProgramGoOn) {
  int parked = 1;
  VEMBLE_ASSERT(parked == 1);
  SUCCEED();
}

}  // namespace
}  // namespace vemble
