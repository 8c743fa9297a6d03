/*
 * Drives the shared rename card on the simulated desktop and checks both what its panel shows and
 * what ends up in the workspace list. A test opens the card for a workspace at a screen point,
 * sends text, keys or dot clicks to the panel by its window number, and then reads the panel's
 * record and the workspace's stored name and colour. Return, a click away and the opening of a pie
 * keep the typed name, while Escape drops it and restores the colour. Input needs an open card,
 * because the number comes from the card's current panel.
 */
#include <gtest/gtest.h>

#include <string>

#include "pie/PieCalls.h"
#include "pie/core/RenameCard.h"
#include "pies/PiesFixture.h"
#include "pies/RenameField.h"
#include "platform/Screens.h"
#include "platform/sim/SimPanels.h"

namespace vemble::test {
namespace {

// The Escape test asserts that W2 starts with a different index, so picking this one is a real
// change.
constexpr int kTeal = 5;

class RenameFieldTest : public PiesTest {
 protected:
  RenameField& card() { return RenameField::shared(); }
  plat::sim::SimPanels& panels() { return desk().panels(); }
  WindowID number() { return card().panel() ? card().panel()->number() : 0; }
  // Needs a panel that the simulation knows, since the lookup is dereferenced unchecked. The
  // record can still be read after the card closes, which is how tests see that it is hidden.
  const plat::sim::PanelRecord& record() { return *panels().find(number()); }
  void open(const std::string& name, ScreenPoint at = {700, 450}) {
    card().show(named(name).id, at);
    advance(0.1);
  }
  // The assertion needs a void function and leaves just this helper when it fails, so the calling
  // test goes on.
  void type(const std::string& text) { ASSERT_TRUE(panels().type(number(), text)); }
  void press(plat::FieldKey key) {
    ASSERT_TRUE(panels().press(number(), key));
    advance(0.1);
  }
  // Clicks the colour dot of that palette index.
  void clickDot(int index) {
    // The centre is relative to the strip of dots, so the strip's origin is added to get a point
    // in the panel.
    Point c = renameCard::kDotsLayout.centre(index);
    ASSERT_TRUE(panels().click(number(), {renameCard::kDots.x + c.x, renameCard::kDots.y + c.y}));
    advance(0.1);
  }
  ScreenRect visible() { return plat::screens().screens().front().visibleFrame; }
};

TEST_F(RenameFieldTest, TheCardOpensCentredOnThePointWithTheWholeNameSelected) {
  open("W2", {700, 450});
  ASSERT_TRUE(card().panel());
  const plat::sim::PanelRecord& r = record();
  // The 300 by 72 card is centred on the point: 700 - 150 = 550 and 450 - 36 = 414.
  EXPECT_EQ(r.frame, (ScreenRect{550, 414, 300, 72}));
  EXPECT_TRUE(r.visible && r.key);
  EXPECT_EQ(r.spec.level, plat::panelLevel::kPopUpMenu);
  EXPECT_TRUE(r.spec.canBecomeKey);
  ASSERT_TRUE(r.field);
  EXPECT_EQ(r.field->frame, renameCard::kField);
  EXPECT_EQ(r.field->placeholder, "Workspace name");
  EXPECT_EQ(r.fieldText, "W2");
  EXPECT_TRUE(r.fieldFocused && r.fieldAllSelected);
  EXPECT_EQ(card().workspace(), named("W2").id);
  // The applications it read for the icons are not left for a later reader.
  EXPECT_FALSE(Pies::appsCache);
}

TEST_F(RenameFieldTest, NearAnEdgeTheCardStaysFourPointsInsideTheVisibleFrame) {
  struct Case {
    ScreenPoint at;
    double x, y;  // relative to the visible frame's corner, or absolute when centred
    bool corner;
  };
  ScreenRect v = visible();
  // The first two points would push the card over a corner, so it stops 4 points inside. The third
  // has room and lands on whole points: 700.4 - 150 = 550.4 becomes 550, and 450.5 - 36 = 414.5
  // becomes 415.
  const std::vector<Case> cases = {
      {{v.minX() + 10, v.minY() + 10}, 4, 4, true},
      {{v.maxX() - 5, v.maxY() - 5}, v.w - 300 - 4, v.h - 72 - 4, true},
      {{700.4, 450.5}, 550, 415, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.at.x) + "," + std::to_string(k.at.y));
    card().show(named("W2").id, k.at);
    ScreenRect f = record().frame;
    EXPECT_EQ(f.x, k.corner ? v.minX() + k.x : k.x);
    EXPECT_EQ(f.y, k.corner ? v.minY() + k.y : k.y);
    card().finish(true);
  }
}

TEST_F(RenameFieldTest, ReturnSavesTheTrimmedNameAndADuplicateBecomesUnique) {
  struct Case {
    std::string typed, saved;
  };
  // The rows build on each other: the third types the name that the second saved, showing that a
  // workspace's own name is no duplicate of itself.
  const std::vector<Case> cases = {
      {"   ", "W2"},  // nothing but spaces: unchanged
      {"  Mail \n", "Mail"},
      {"Mail", "Mail"},
      {"w3", wm().uniqueName("w3")},
  };
  // Proves that "w3" collides with the existing W3 despite the case, so the last row really tests
  // a duplicate.
  ASSERT_NE(cases[3].saved, "w3");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.typed);
    // Taken by position, because the name changes from row to row.
    const Uuid id = wm().workspaces()[1].id;
    card().show(id, {700, 450});
    type(k.typed);
    press(plat::FieldKey::submit);
    EXPECT_FALSE(record().visible);
    EXPECT_FALSE(card().workspace());
    EXPECT_EQ(wm().workspaces()[1].name, k.saved);
  }
}

TEST_F(RenameFieldTest, APickedColourShowsAtOnceAndEscapePutsTheFirstOneBack) {
  const int64_t before = named("W2").colorIndex;
  ASSERT_NE(before, kTeal);
  open("W2");
  type("Elsewhere");
  clickDot(kTeal);
  EXPECT_EQ(named("W2").colorIndex, kTeal);
  EXPECT_TRUE(record().fieldFocused);
  press(plat::FieldKey::cancel);
  EXPECT_EQ(named("W2").colorIndex, before);
  // The lookup throws for an unknown name, so this shows that "Elsewhere" was not saved.
  EXPECT_NO_THROW(named("W2"));
  EXPECT_FALSE(record().visible);
}

TEST_F(RenameFieldTest, ADotClickLeavesTheNamesSelectionAsItWas) {
  open("W2");
  clickDot(kTeal);
  EXPECT_TRUE(record().fieldFocused);
  EXPECT_TRUE(record().fieldAllSelected);
  // Typing still replaces the whole name.
  type("Two");
  press(plat::FieldKey::submit);
  EXPECT_EQ(named("Two").colorIndex, kTeal);
}

TEST_F(RenameFieldTest, AClickAwayKeepsTheNameAndThePickedColour) {
  open("W2");
  type("Photos");
  clickDot(kTeal);
  panels().clickAway();
  advance(0.1);
  EXPECT_FALSE(record().visible);
  // Finding the workspace as "Photos" also proves that the name was saved.
  EXPECT_EQ(named("Photos").colorIndex, kTeal);
  // The closed card ignores late picks.
  card().pick(1);
  EXPECT_EQ(named("Photos").colorIndex, kTeal);
}

TEST_F(RenameFieldTest, OpeningAPieSavesTheNameAndClosesTheCard) {
  open("W3");
  type("Music");
  PieCalls::finishRename();
  advance(0.1);
  EXPECT_FALSE(record().visible);
  EXPECT_NO_THROW(named("Music"));
  // A second finish changes nothing.
  card().finish(false);
  EXPECT_NO_THROW(named("Music"));
}

TEST_F(RenameFieldTest, AWorkspaceThatIsGoneOpensNothing) {
  card().show(Uuid::random(), {700, 450});
  // Either no panel at all or a hidden one will do.
  EXPECT_FALSE(card().panel() && card().panel()->visible());
  EXPECT_FALSE(card().workspace());
}

TEST_F(RenameFieldTest, TheWorkspacePiesRenameOpensTheCardForThatWorkspace) {
  PieContent c = build(Pies::workspacePie);
  // The pie's items are keyed by the workspace's id, not its name.
  const PieItem& w3 = item(c, named("W3").id.string());
  ASSERT_TRUE(w3.onRename);
  w3.onRename({400, 300});
  advance(0.1);
  EXPECT_EQ(card().workspace(), named("W3").id);
  EXPECT_EQ(record().frame, (ScreenRect{250, 264, 300, 72}));
  type("Travel");
  press(plat::FieldKey::submit);
  EXPECT_NO_THROW(named("Travel"));
}

TEST_F(RenameFieldTest, TheDarkLookWritesWhiteTextAndLeavesTheShadowToTheWindow) {
  plat::defaults().set("overlayAppearance", Value(std::string("dark")));
  open("W2");
  EXPECT_EQ(record().fieldColor, 0xFFFFFFFFu);
  EXPECT_TRUE(record().dark);
  // The card is closed before the look changes, so each look is checked on a newly opened card.
  card().finish(true);
  plat::defaults().set("overlayAppearance", Value(std::string("light")));
  open("W2");
  EXPECT_NE(record().fieldColor, 0xFFFFFFFFu);
  EXPECT_FALSE(record().dark);
}

}  // namespace
}  // namespace vemble::test
