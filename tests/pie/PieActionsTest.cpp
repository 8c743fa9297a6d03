// Actions on an open pie that keep it open, the action the modifiers select, the opening with a
// preselection, and what observers receive.
#include <gtest/gtest.h>

#include <any>

#include "pie/PieFixture.h"
#include "pie/PieMenu.h"
#include "platform/Apps.h"
#include "platform/Notifications.h"

namespace vemble::test {
namespace {

// Modifier mask for Shift, handed to begin as the modifiers held when the pie opens.
constexpr uint64_t kShift = 0x20000;

bool inRing(PieMenu& menu, const std::string& key) {
  for (const PieItem& i : menu.ring())
    if (i.key == key) return i.key == key;
  return false;
}
// Null when no item has the key, so a caller asserts on the result before reading a field through
// it.
const PieItem* ringItem(PieMenu& menu, const std::string& key) {
  for (const PieItem& i : menu.ring())
    if (i.key == key) return &i;
  return nullptr;
}

TEST_F(PieTest, QuittingAnAppHidesItsItemUntilItsGraceTimeEnds) {
  start();
  plat::sim::AppProfile stubborn;
  // The program keeps running after Q, so only the grace time can keep its item out of the ring,
  // and the item has a reason to return.
  stubborn.ignoresTerminate = true;
  launchWith(appSpec("com.test.alpha"), {windowSpec("A")});
  launchWith(appSpec("com.test.stays", stubborn), {windowSpec("S")});
  advance(0.5);
  // A quick tap leaves the pie open with the modifiers up, so Q arrives as a plain key.
  keys("⌃+ ⌥+ A ⌥- ⌃-");
  ASSERT_TRUE(menu().drawn());
  pointAtSlot(slotOf("com.test.stays"));
  ASSERT_EQ(menu().hoveredKey(), "com.test.stays");
  keys("Q");
  EXPECT_FALSE(inRing(menu(), "com.test.stays")) << "gone at once";
  EXPECT_EQ(pieLogged("pie at once: stays leaves"), 1u);
  EXPECT_EQ(menu().hoveredKey(), std::nullopt) << "the resting pointer hovers nothing";
  // Brackets the grace time: the item is still hidden after 2.5 s and listed again by 3.1 s.
  advance(2.5);
  EXPECT_FALSE(inRing(menu(), "com.test.stays")) << "kept hidden while the builders list it";
  advance(0.6);
  EXPECT_TRUE(inRing(menu(), "com.test.stays")) << "back once the grace time ends";
}

TEST_F(PieTest, HidingFlipsTheDimAtOnceAndALetGoOnItPicksNothing) {
  world().writeAheadChecks().hides = false;  // the user's own hide is not recorded
  start();
  launchWith(appSpec("com.test.alpha"), {windowSpec("A")});
  Pid beta = launchWith(appSpec("com.test.beta"), {windowSpec("B")}).pid;
  advance(0.5);
  keys("⌃+ ⌥+ A↓");
  ASSERT_TRUE(menu().drawn());
  pointAtSlot(slotOf("com.test.beta"));
  keys("H");
  ASSERT_TRUE(ringItem(menu(), "com.test.beta"));
  EXPECT_TRUE(ringItem(menu(), "com.test.beta")->dimmed) << "shown hidden at once";
  EXPECT_EQ(pieLogged("pie key hide on beta"), 1u);
  EXPECT_EQ(menu().hoveredKey(), std::nullopt);
  // The 0.4 s wait makes this a hold, since a quick tap would leave the pie open. The pointer
  // still rests on beta's slot, but the hide cleared the hover, so the let-go closes the pie
  // without a pick.
  keys("wait:0.4 A↑ ⌥- ⌃-");
  advance(0.2);
  EXPECT_FALSE(menu().hasPie());
  EXPECT_EQ(posts("pieDidSelect"), 0u);
  EXPECT_TRUE(plat::apps().byPid(beta)->hidden);
}

TEST_F(PieTest, TheCommandTabPieOpensOnThePreviousAppWithoutASound) {
  start();
  Pid alpha = launchWith(appSpec("com.test.alpha"), {windowSpec("A")}).pid;
  Pid beta = launchWith(appSpec("com.test.beta"), {windowSpec("B")}).pid;
  advance(0.5);
  // Activating beta and then alpha makes alpha the frontmost app and beta the previous one, which
  // is the item the pie must preselect.
  desk().activate(beta);
  advance(0.3);
  desk().activate(alpha);
  advance(0.3);
  // Moves the mark that sounds() counts from, so that only sounds of the pie itself could show up
  // below.
  clear();
  menu().begin(PieKind::app(), 0, std::nullopt, true, std::nullopt, false, false);
  EXPECT_FALSE(menu().drawn()) << "one main-queue turn for a quick release";
  advance(0.01);
  ASSERT_TRUE(menu().drawn());
  EXPECT_EQ(menu().hoveredKey(), "com.test.beta");
  EXPECT_EQ(sounds(), "");
  // The pointer has rested in the middle of the display since start(), so beta can only come from
  // the preselection, not from a slot under the pointer.
  menu().release(false, false, false, true, plat::screens().mouseLocation());
  advance(0.2);
  EXPECT_EQ(plat::apps().frontmost()->pid, beta);
}

TEST_F(PieTest, ShiftSelectsAMoveOnlyOnceLetGoAfterTheShortcut) {
  start();
  menu().begin(PieKind::workspace(), 0, kShift, false, std::nullopt, false, false);
  EXPECT_EQ(menu().action(), PieAction::plain) << "Shift held as part of the shortcut";
  // Shift is reported down, but it is still the press that opened the pie, so the action must stay
  // plain.
  menu().modifiersChanged(true, false, false);
  EXPECT_EQ(menu().action(), PieAction::plain);
  // The first argument going false records that Shift was let go. Without this step the next press
  // would still count as part of the shortcut.
  menu().modifiersChanged(false, true, false);
  menu().modifiersChanged(true, false, false);
  EXPECT_EQ(menu().action(), PieAction::move) << "pressed again after letting it go";
  // Shift together with the second modifier turns the move into moveAndStay.
  menu().modifiersChanged(true, true, false);
  EXPECT_EQ(menu().action(), PieAction::moveAndStay);
  menu().cancel();
}

TEST_F(PieTest, LettingShiftGoJustBeforeTheKeyStillMovesTheWindow) {
  start();
  Launched a = launchWith(appSpec("com.test.alpha"), {windowSpec("A")});
  advance(0.5);
  desk().activate(a.pid);
  advance(0.3);
  std::vector<std::string> actions;
  plat::Token watch = plat::notes().observe("pieDidSelect", [&](const plat::Note& note) {
    if (const Value* v = note.info.find("action")) actions.push_back(asString(*v).value_or("?"));
  });
  // Shift comes up shortly before ⌘. A gap of 0.1 s still counts as held and gives move, while 0.3
  // s is too long and gives plain, so the limit lies between the two.
  for (double gap : {0.1, 0.3}) {
    keys("⌘+ ⇪");
    pointAtSlot(slotOf(idOf("W2")));
    keys("⇧+ wait:0.4 ⇧- wait:" + std::to_string(gap) + " ⌘-");
    advance(0.5);
  }
  EXPECT_EQ(actions, (std::vector<std::string>{"move", "plain"}));
}

TEST_F(PieTest, ObserversSeeTheShownRingAndTheEndOfAReplacedPie) {
  start();
  std::vector<PieSnapshot> shown;
  std::vector<bool> letGo;
  plat::Token a = plat::notes().observe("pieDidShow", [&](const plat::Note& note) {
    shown.push_back(std::any_cast<PieSnapshot>(note.object));
  });
  plat::Token b = plat::notes().observe("pieDidClose", [&](const plat::Note& note) {
    // A value that is not a bool is recorded as true, so it fails the comparison with false below
    // instead of passing unnoticed.
    letGo.push_back(asBool(*note.info.find("letGo")).value_or(true));
  });
  // The tap leaves this pie open, so the begin below has one to replace.
  keys("⌘+ ⇪ ⌘-");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, PieKind::workspace());
  EXPECT_EQ(shown[0].keys.size(), 3u) << "the gap's + is not listed";
  EXPECT_EQ(shown[0].angles.size(), 3u);
  EXPECT_EQ(shown[0].keys[0], menu().ring()[0].key);
  menu().begin(PieKind::app(), 0, std::nullopt, false, std::nullopt, false, false);
  // No time is advanced after begin, so the old pie's close must be posted inside that call.
  EXPECT_EQ(letGo, (std::vector<bool>{false})) << "the old pie closed without a pick";
  EXPECT_EQ(menu().kind(), PieKind::app());
  menu().cancel();
}

TEST_F(PieTest, AnUndrawnPieClosesWithoutNotice) {
  start();
  // No time passes before the cancel, so the pie exists but was never drawn. Observers were not
  // told of a show and must not get a close without one.
  menu().begin(PieKind::workspace(), 0.5, std::nullopt, false, std::nullopt, false, false);
  EXPECT_TRUE(menu().hasPie());
  menu().cancel();
  EXPECT_EQ(posts("pieDidClose"), 0u);
  EXPECT_EQ(posts("pieDidShow"), 0u);
}

}  // namespace
}  // namespace vemble::test
