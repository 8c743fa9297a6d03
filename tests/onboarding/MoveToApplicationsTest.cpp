// Moving the program into the applications folder: what a Linux launch does (nothing to move: no
// question, no output).
#include <gtest/gtest.h>

#include "onboarding/MoveToApplications.h"
#include "platform/Defaults.h"
#include "platform/sim/World.h"
#include "support/SimTest.h"

namespace vemble::test {
namespace {

// On Linux the program is always in place: the launch goes on without a question, a log line or
// a stored answer.
class MoveOnLinuxTest : public SimTest {};

TEST_F(MoveOnLinuxTest, TheLaunchFindsTheProgramInPlaceAndShowsNothing) {
  world().journal().clear();
  EXPECT_FALSE(MoveToApplications::runIfNeeded());
  EXPECT_TRUE(world().journal().all().empty()) << world().journal().render();
  EXPECT_FALSE(plat::defaults().get("moveToApplicationsDeclined").has_value());
}

}  // namespace
}  // namespace vemble::test
