// The hotkeys with the pie menu itself behind them, as the program runs: the keys open, draw and
// close it, and a quick Cmd+Tab switches without it ever showing.

#include <gtest/gtest.h>

#include "input/HotkeyFixture.h"
#include "pie/PieMenu.h"
#include "platform/Dispatch.h"

namespace vemble::test {
namespace {

class PieMenuKeys : public HotkeyTest {
 protected:
  PieMenuKeys() { hk().usePie(menu()); }
  PieMenu& menu() { return PieMenu::shared(); }
  bool paged() { return hk().paged(); }
};

TEST_F(PieMenuKeys, AHeldPieKeyOpensTheMenuAndLettingGoLateClosesIt) {
  start();
  keys("⌘+ ⇪");
  EXPECT_EQ(menu().kind(), PieKind::workspace());
  EXPECT_TRUE(menu().drawn());
  EXPECT_FALSE(paged());
  keys("wait:0.5 ⇪ ⌘-");
  EXPECT_FALSE(menu().hasPie());
  EXPECT_FALSE(menu().drawn());
  EXPECT_TRUE(pie().requests().empty()) << "the recording pie was put aside";
}

TEST_F(PieMenuKeys, EscClosesTheMenuAndAModifierOnlyPieDrawsAfterItsWait) {
  bind(HotkeyAction::appPie, Shortcut::kModifiersOnly, kOptKey);
  start();
  keys("⌥+ wait:0.1");
  EXPECT_EQ(menu().kind(), PieKind::app());
  EXPECT_FALSE(menu().drawn());
  keys("wait:0.1");
  EXPECT_TRUE(menu().drawn());
  keys("Esc ⌥-");
  EXPECT_FALSE(menu().hasPie());
}

TEST_F(PieMenuKeys, ACommandTabReleaseQueuedBeforeThePieShowsKeepsItHidden) {
  start();
  keys("⌃+ Tab");
  EXPECT_EQ(menu().kind(), PieKind::app());
  // The drawing is due now and shows one main-queue turn later; in between the main thread is
  // busy while Super is let go.
  bool everDrawn = false;
  plat::mainLoop().postAfter(0.08, [] { plat::dispatch().sleep(0.01); });
  world().after(0.085, [this] { input().modifierUp(kCtrlKey); });
  // Looked at after every main-loop entry: a pie shown for a single turn counts.
  world().runUntil(
      [&] {
        everDrawn = everDrawn || menu().drawn();
        return false;
      },
      0.2);
  EXPECT_FALSE(everDrawn);
  EXPECT_FALSE(menu().hasPie());
}

}  // namespace
}  // namespace vemble::test
