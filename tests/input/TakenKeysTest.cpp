// A shortcut another program holds already (an X11 window manager's own keys) stays with that
// program: the log names it once, however often the tap asks again, and the settings can show it
// as taken.

#include <gtest/gtest.h>

#include "input/HotkeyFixture.h"

namespace vemble::test {
namespace {

using A = HotkeyAction;

TEST_F(HotkeyTest, ADefaultAnotherProgramHoldsIsLoggedOnceByItsNameAndShownTaken) {
  start();
  // Taken after the start: the watchdog hands the shortcuts over again within 3 s.
  input().holdElsewhere(48, kCtrlKey);  // Super+Tab: the app pie's switcher key
  input().holdElsewhere(19, kCtrlKey);  // Super+2: one digit of the workspace keys
  input().holdElsewhere(48, kCmdKey);   // Alt+Tab, the window manager's: no key of ours
  EXPECT_TRUE(settings().takenKeys(A::appPie).empty());
  advance(3.1);
  EXPECT_EQ(logged("Super+Tab is taken by another program"), 1u);
  EXPECT_EQ(logged("Super+2 is taken by another program"), 1u);
  EXPECT_EQ(logged("is taken by another program"), 2u);
  // Asked again every 3 s: nothing more is logged.
  advance(10);
  EXPECT_EQ(logged("is taken by another program"), 2u);

  EXPECT_EQ(settings().takenKeys(A::appPie), (std::vector<Shortcut>{{48, kCtrlKey}}));
  EXPECT_EQ(settings().takenKeys(A::workspaceNumber), (std::vector<Shortcut>{{19, kCtrlKey}}));
  EXPECT_TRUE(settings().takenKeys(A::previousWorkspace).empty());
  EXPECT_TRUE(settings().takenKeys(A::windowPie).empty());

  // Bound elsewhere, the key is no longer asked for, and no longer taken.
  settings().setCmdTabAppPie(false);
  advance(3.1);
  EXPECT_TRUE(settings().takenKeys(A::appPie).empty());
  EXPECT_EQ(logged("is taken by another program"), 2u);
}

TEST_F(HotkeyTest, NoShortcutIsTakenWhenNobodyElseHoldsOne) {
  start();
  advance(10);
  EXPECT_EQ(logged("is taken by another program"), 0u);
  for (A a : kAllHotkeyActions) EXPECT_TRUE(settings().takenKeys(a).empty()) << rawValue(a);
}

}  // namespace
}  // namespace vemble::test
