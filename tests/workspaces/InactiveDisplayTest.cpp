// The display directory names every display the window server knows, also one it does not draw
// to (mirrored or asleep), while only active displays take part in per-display switching.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/Desktop.h"
#include "support/SimTest.h"
#include "workspaces/Displays.h"

namespace vemble {
namespace {

const std::string kShownUuid = "D1000000-0000-4000-8000-0000000000A1";
const std::string kAsleepUuid = "D7000000-0000-4000-8000-0000000000A7";

class InactiveDisplayTest : public test::SimTest {};

TEST_F(InactiveDisplayTest, AKnownInactiveDisplayHasItsUuid) {
  world().desktop().setDisplays({{1, {0, 0, 1440, 900}, kShownUuid}});
  world().desktop().setInactiveDisplay(7, kAsleepUuid);
  world().desktop().setInactiveDisplay(8, std::nullopt);
  advance(0);

  EXPECT_EQ(Displays::uuid(1), kShownUuid);
  EXPECT_EQ(Displays::uuid(7), kAsleepUuid);
  EXPECT_EQ(Displays::uuid(8), std::nullopt);  // known, without a UUID
  EXPECT_EQ(Displays::uuid(9), std::nullopt);  // unknown
  // Switching knows only the active display.
  std::vector<std::string> ids;
  for (const auto& d : Displays::load().all) ids.push_back(d.id);
  EXPECT_THAT(ids, ::testing::ElementsAre(kShownUuid));
  EXPECT_EQ(Displays::load().main, kShownUuid);
}

}  // namespace
}  // namespace vemble
