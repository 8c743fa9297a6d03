// The pies' contents behind the real pie controller: keys typed on the open pie reach the items
// built here, and the rename card opened from the workspace pie stores the typed name.
#include <gtest/gtest.h>

#include <string>

#include "pie/PieFixture.h"
#include "pies/RenameField.h"
#include "platform/sim/SimPanels.h"

namespace vemble::test {
namespace {

TEST_F(PieTest, TheRenameKeyOnTheWorkspacePieOpensTheCardAndReturnStoresTheName) {
  start();
  keys("⌘+ ⇪");
  ASSERT_TRUE(menu().drawn());
  pointAtSlot(slotOf(idOf("W2")));
  keys("Return");
  keys("⌘-");
  advance(0.3);
  RenameField& card = RenameField::shared();
  ASSERT_TRUE(card.panel());
  ASSERT_EQ(card.workspace(), Uuid::parse(idOf("W2")));
  const WindowID panel = card.panel()->number();
  ASSERT_TRUE(desk().panels().find(panel)->key);
  ASSERT_TRUE(desk().panels().type(panel, "  Travel "));
  ASSERT_TRUE(desk().panels().press(panel, plat::FieldKey::submit));
  advance(0.1);
  EXPECT_FALSE(idOf("Travel").empty());
  EXPECT_FALSE(desk().panels().find(panel)->visible);
}

TEST_F(PieTest, OpeningAPieClosesTheCardAndKeepsTheTypedName) {
  start();
  RenameField::shared().show(*Uuid::parse(idOf("W3")), middle());
  advance(0.1);
  const WindowID panel = RenameField::shared().panel()->number();
  ASSERT_TRUE(desk().panels().type(panel, "Music"));
  keys("⌃+ ⌥+ A ⌥- ⌃-");
  advance(0.3);
  EXPECT_FALSE(desk().panels().find(panel)->visible);
  EXPECT_FALSE(idOf("Music").empty());
}

TEST_F(PieTest, TheKeepAndCloseKeysOnTheAppPieActOnTheHoveredApp) {
  start();
  Launched docs = launchWith(appSpec("com.test.docs"), {windowSpec("One"), windowSpec("Two")});
  launchWith(appSpec("com.test.other"), {windowSpec("O")});
  advance(0.5);
  keys("⌃+ ⌥+ A↓");
  ASSERT_TRUE(menu().drawn());
  pointAtSlot(slotOf("com.test.docs"));
  keys("K");
  advance(0.1);
  EXPECT_EQ(settings().appWorkspace("com.test.docs"), wm().activeWorkspaceID());
  keys("wait:0.4 A↑ ⌥- ⌃-");
  advance(0.5);
  // Opened again, the keys let go (⌃⌥W would open the window pie): W closes the most recent of
  // its windows here.
  keys("⌃+ ⌥+ A ⌥- ⌃-");
  ASSERT_TRUE(menu().drawn());
  pointAtSlot(slotOf("com.test.docs"));
  keys("W");
  advance(0.5);
  int open = 0;
  for (WindowID wid : docs.windows) open += desk().window(wid) ? 1 : 0;
  EXPECT_EQ(open, 1);
}

}  // namespace
}  // namespace vemble::test
