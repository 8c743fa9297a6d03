// For 5 s after a wake the window-list check drops no window, on every path that runs it: the
// close checks after a focus change and the check when a pie opens.

#include <gtest/gtest.h>

#include "tracking/TrackerFixture.h"

namespace vemble {
namespace {

class WakeQuietPeriodTest : public test::TrackerTest {
 protected:
  size_t dropped() { return lines("dropping closed window %{public}u").size(); }
};

TEST_F(WakeQuietPeriodTest, NoWindowIsDroppedAsClosedUntilFiveSecondsAfterAWake) {
  Pid editor = launchReady("com.example.editor");
  open(editor, "Keep");
  WindowID first = open(editor, "First");
  WindowID second = open(editor, "Second");
  startTracker();
  desk().setAXListed(first, false);

  desk().didWake();
  advance(1);
  // Closed without a notice 1 s after the wake: the close checks at 1.3 s and 2.5 s and a pie
  // opened at 4 s all fall within the quiet period.
  desk().closeWindow(first);
  advance(3);
  tracker().pruneGhosts({});
  advance(0.5);
  EXPECT_EQ(dropped(), 0u);

  // Past the quiet period the next close is found by the close check.
  desk().clickWindow(second);
  advance(2);
  size_t before = dropped();
  desk().setAXListed(second, false);
  desk().closeWindow(second);
  advance(0.4);
  EXPECT_EQ(dropped(), before + 1);
  EXPECT_EQ(workspaceOf(second), std::nullopt);
}

}  // namespace
}  // namespace vemble
