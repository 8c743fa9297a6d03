/*
 * Checks that a `Services` registry makes a service on the first `get`, hands out the same one
 * afterwards, and destroys its services in reverse order of making. `First` and `Second` log their
 * destruction in one static list, which the test must empty before it starts.
 */
#include "platform/Services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vemble::plat {
namespace {

std::vector<std::string>& destroyed() {
  static std::vector<std::string> names;
  return names;
}

struct First {
  int value = 1;
  ~First() { destroyed().push_back("First"); }
};
struct Second {
  int value = 2;
  ~Second() { destroyed().push_back("Second"); }
};

// Each registry has its own services, found again wherever another registry last found them.
TEST(Services, EachRegistryKeepsItsOwnServicesAndFindsThemAgain) {
  destroyed().clear();
  {
    Services a, b;
    EXPECT_EQ(a.find<First>(), nullptr);
    Second& bSecond = b.get<Second>();
    First& bFirst = b.get<First>();
    First& aFirst = a.get<First>();
    EXPECT_NE(&aFirst, &bFirst);
    for (int round = 0; round < 3; ++round) {
      EXPECT_EQ(&a.get<First>(), &aFirst);
      EXPECT_EQ(&b.get<First>(), &bFirst);
      EXPECT_EQ(&b.get<Second>(), &bSecond);
      EXPECT_EQ(a.find<Second>(), nullptr);
    }
    aFirst.value = 10;
    EXPECT_EQ(b.get<First>().value, 1);

    // Cleared, a registry makes its services afresh.
    b.clear();
    // `b` made Second before First, so First goes first.
    EXPECT_EQ(destroyed(), (std::vector<std::string>{"First", "Second"}));
    EXPECT_EQ(b.find<First>(), nullptr);
    EXPECT_EQ(b.get<Second>().value, 2);
    EXPECT_EQ(b.find<First>(), nullptr);
    EXPECT_EQ(a.get<First>().value, 10);
  }
  // Locals go in reverse: `b` with its new Second, then `a` with First.
  EXPECT_EQ(destroyed(), (std::vector<std::string>{"First", "Second", "Second", "First"}));
}

}  // namespace
}  // namespace vemble::plat
