// The pie menu end to end on the simulated desktop: keys in, effects out.
#include <gtest/gtest.h>

#include "pie/PieFixture.h"
#include "pie/PieMenu.h"
#include "platform/Apps.h"
#include "platform/sim/SimShell.h"

namespace vemble::test {
namespace {

// Drives the menu through key scripts and pointer moves, then checks what comes out: the active
// workspace, log lines, posted notices, sounds, alerts and the stored order. Each test calls
// start() first, opens a pie, usually by a chord, and ends it by letting go, a click, a key or a
// cancel. In the scripts a trailing + or ↓ holds a key down and - or ↑ lets it go; letting go at
// once leaves the pie open, while letting go after a wait picks the hovered item. Slots are looked
// up by item key, which for a workspace is its id.
TEST_F(PieTest, AWorkspacePieHeldAndLetGoOnAnItemSwitches) {
  start();
  keys("⌘+ ⇪");
  ASSERT_TRUE(menu().drawn());
  EXPECT_EQ(menu().kind(), PieKind::workspace());
  EXPECT_EQ(pieLogged("pie begin workspace (built in 0 ms, clockwise from the gap): Main, W2, "
                      "W3, New blank workspace"),
            1u);
  EXPECT_EQ(pieLogged("pie drawn 0 ms after the key"), 1u);
  EXPECT_EQ(posts("pieDidShow"), 1u);
  pointAtSlot(slotOf(idOf("W3")));
  EXPECT_EQ(menu().hoveredKey(), idOf("W3"));
  // The 0.4 s make this a hold and not a tap, so releasing ⌘ picks the hovered item.
  keys("wait:0.4 ⌘-");
  EXPECT_FALSE(menu().hasPie());
  EXPECT_EQ(activeName(), "W3");
  EXPECT_EQ(pieLogged("pie select W3 action=plain"), 1u);
  EXPECT_EQ(posts("pieDidSelect"), 1u);
  EXPECT_EQ(posts("pieDidClose"), 1u);
  EXPECT_EQ(sounds(), "Pop Tink Funk");
}

TEST_F(PieTest, AStickyPieIsPickedByAClick) {
  start();
  // ⌘ is released straight after the key with nothing pointed at, which counts as a tap.
  keys("⌘+ ⇪ ⌘-");
  ASSERT_TRUE(menu().drawn()) << "a tapped pie stays open";
  pointAtSlot(slotOf(idOf("W2")));
  keys("click");
  EXPECT_FALSE(menu().hasPie());
  EXPECT_EQ(activeName(), "W2");
}

TEST_F(PieTest, NextStepsFromTheCurrentWorkspaceAndSelectPicks) {
  start(4);
  keys("⌘+ ⇪ ⌘- Tab");
  EXPECT_EQ(menu().hoveredKey(), idOf("W2")) << "the workspace after the current one";
  keys("Tab Tab");
  EXPECT_EQ(menu().hoveredKey(), idOf("W4"));
  keys("Tab");
  EXPECT_EQ(menu().hoveredKey(), "+") << "after the last ring item, the gap";
  keys("Tab");
  EXPECT_EQ(menu().hoveredKey(), idOf("Main")) << "and round to the first";
  // From Main the first ← goes back over the gap and the second reaches W4, the reverse of the two
  // Tabs above.
  keys("← ←");
  EXPECT_EQ(menu().hoveredKey(), idOf("W4"));
  keys("Space");
  EXPECT_FALSE(menu().hasPie());
  EXPECT_EQ(activeName(), "W4");
  // A pick by the select key has its own log line, apart from one made by releasing the chord.
  EXPECT_EQ(pieLogged("pie select (select key) W4"), 1u);
}

TEST_F(PieTest, SmallPointerMovesKeepTheKeyboardsHover) {
  start();
  keys("⌘+ ⇪ ⌘- Tab");
  ScreenPoint m = middle();
  // Three points is too little to count as a pointer move, so W2, hovered by Tab, stays.
  pointTo({m.x + 3, m.y});
  advance(0.02);
  EXPECT_EQ(menu().hoveredKey(), idOf("W2"));
  pointTo({m.x - 90, m.y + 10});
  advance(0.02);
  EXPECT_EQ(menu().hoveredKey(), idOf("Main")) << "a larger move hands the hover to the pointer";
}

TEST_F(PieTest, EscAndARightClickCancel) {
  start();
  for (const char* cancel : {"Esc", "right"}) {
    keys("⌘+ ⇪ ⌘-");
    ASSERT_TRUE(menu().drawn()) << cancel;
    // Hovering W2 first gives the cancel something to get wrong: had it picked, the active
    // workspace would no longer be Main.
    pointAtSlot(slotOf(idOf("W2")));
    keys(cancel);
    EXPECT_FALSE(menu().hasPie()) << cancel;
    EXPECT_EQ(activeName(), "Main") << cancel;
  }
  EXPECT_EQ(pieLogged("pie cancelled"), 2u);
  EXPECT_EQ(posts("pieDidSelect"), 0u);
}

TEST_F(PieTest, ManyWorkspacesPageByTheSpringAndTheArrows) {
  start(14);
  keys("⌘+ ⇪ ⌘-");
  ASSERT_TRUE(menu().drawn());
  EXPECT_EQ(menu().pageCount(), 2);
  EXPECT_EQ(menu().window()->caption(), "");
  pointAtSlot(slotOf("page.next"));
  // Resting here is enough, no click is involved. page() counts from 0, while the log and the
  // label count from 1, so index 1 reads "Page 2 of 2".
  advance(0.35);
  EXPECT_EQ(menu().page(), 1) << "resting on the arrow turns the page";
  EXPECT_EQ(pieLogged("pie page 2 of 2"), 1u);
  EXPECT_EQ(menu().pageLabel()->string(), "Page 2 of 2");
  // On the second page the arrow back takes slot 0, which the next step relies on.
  EXPECT_EQ(menu().window()->slots()[0].key, "page.previous");
  // Back by a click on the previous arrow; the pie stays open.
  pointAtSlot(0);
  // Shorter than the rest that turned the page before, so that the click is what turns it back.
  advance(0.1);
  keys("click");
  ASSERT_TRUE(menu().hasPie());
  EXPECT_EQ(menu().page(), 0);
  EXPECT_EQ(pieLogged("pie page 1 of 2"), 1u);
  // Stepping past the first page's last workspace turns the page too.
  keys("Esc");
  keys("⌘+ ⇪ ⌘-");
  // The first Tab hovers W2, the one after Main, so the eleventh hovers W12, which is on the
  // second page.
  for (int i = 0; i < 11; ++i) keys("Tab");
  EXPECT_EQ(menu().page(), 1);
  EXPECT_EQ(menu().hoveredKey(), idOf("W12"));
}

TEST_F(PieTest, ADraggedWorkspaceReordersTheRing) {
  start(4);
  keys("⌘+ ⇪ ⌘-");
  ASSERT_TRUE(menu().drawn());
  pointAtSlot(slotOf(idOf("W4")));
  keys("down");
  dragToSlot(slotOf(idOf("W2")));
  EXPECT_TRUE(menu().dragging());
  keys("up");
  // W4 is inserted at W2's place, and W2 and W3 each move on by one.
  EXPECT_EQ(names(), "Main W4 W2 W3");
  // The log gives positions counted from 0: W4 leaves index 3 for index 1.
  EXPECT_EQ(pieLogged("pie reorder 3 → 1"), 1u);
  advance(0.3);
  ASSERT_TRUE(menu().drawn());
  EXPECT_EQ(menu().ring()[1].key, idOf("W4")) << "the reloaded ring shows the new order";
}

TEST_F(PieTest, DeletingAWorkspaceWithWindowsAsksFirst) {
  start();
  Launched app = launchWith(appSpec("com.test.editor"), {windowSpec("Notes")});
  advance(0.5);
  // The window on W2 is what makes the question speak of closing windows; Tab then hovers W2 as
  // the workspace after the current one.
  wm().assignWindow(app.windows[0], *Uuid::parse(idOf("W2")));
  keys("⌘+ ⇪ ⌘- Tab");
  ASSERT_EQ(menu().hoveredKey(), idOf("W2"));
  // The answer has to be queued before the key, because the question is answered as it comes up.
  world().alerts().answerNext("Cancel");
  keys("Del");
  ASSERT_EQ(world().alerts().shown().size(), 1u);
  EXPECT_EQ(world().alerts().shown()[0].message,
            "Close 1 window and delete \xE2\x80\x9CW2\xE2\x80\x9D?");
  EXPECT_EQ(world().alerts().shown()[0].buttons[0].title, "Close and Delete");
  EXPECT_EQ(names(), "Main W2 W3") << "refused: nothing changes";
  // With Option the windows stay; the workspace still shows an app, so it asks first.
  world().alerts().answerNext("Delete");
  // ⌥ is held only around Del, which turns this one deletion into the kind that keeps windows.
  keys("⌘+ ⇪ ⌘- Tab ⌥+ Del ⌥-");
  advance(1);
  ASSERT_EQ(world().alerts().shown().size(), 2u);
  EXPECT_EQ(world().alerts().shown()[1].message, "Delete \xE2\x80\x9CW2\xE2\x80\x9D?");
  EXPECT_EQ(names(), "Main W3");
  EXPECT_EQ(pieLogged("pie delete W2 (closing windows: no)"), 1u);
}

TEST_F(PieTest, TheAppPieOpensTheChosenApplicationAndRefusesOpeningNothing) {
  start();
  Pid a = launchWith(appSpec("com.test.alpha"), {windowSpec("A")}).pid;
  Pid b = launchWith(appSpec("com.test.beta"), {windowSpec("B")}).pid;
  advance(0.5);
  // With alpha in front, picking beta has to change the front application for the last check to
  // hold.
  desk().activate(a);
  advance(0.5);
  keys("⌃+ ⌥+ A↓");
  ASSERT_TRUE(menu().drawn());
  EXPECT_EQ(menu().kind(), PieKind::app());
  // Nothing is hovered, so there is nothing to open: the user gets one beep and one shake, and the
  // pie stays for the pick below.
  keys("O");
  EXPECT_EQ(world().sounds().beeps(), 1);
  EXPECT_EQ(world().journal().countOf({"animate", "start", "pieShake"}), 1u);
  pointAtSlot(slotOf("com.test.beta"));
  keys("wait:0.4 A↑ ⌥- ⌃-");
  advance(0.2);
  EXPECT_FALSE(menu().hasPie());
  ASSERT_TRUE(plat::apps().frontmost());
  EXPECT_EQ(plat::apps().frontmost()->pid, b);
}

TEST_F(PieTest, TheWindowPieRaisesTheChosenWindow) {
  start();
  Launched a =
      launchWith(appSpec("com.test.alpha"), {windowSpec("Alpha one"), windowSpec("Alpha two")});
  Launched b = launchWith(appSpec("com.test.beta"), {windowSpec("Beta one")});
  advance(0.5);
  desk().activate(a.pid);
  advance(0.5);
  keys("⌃+ ⌥+ W↓");
  ASSERT_TRUE(menu().drawn());
  EXPECT_TRUE(menu().kind()->isWindow());
  // The front application's windows only.
  EXPECT_FALSE(menu().window()->slotOf("w" + std::to_string(b.windows[0])));
  // windowsOf lists from front to back, so this is the window furthest behind; after the pick it
  // must be first.
  WindowID other = desk().windowsOf(a.pid).back();
  pointAtSlot(slotOf("w" + std::to_string(other)));
  keys("wait:0.4 W↑ ⌥- ⌃-");
  advance(0.2);
  ASSERT_TRUE(plat::apps().frontmost());
  EXPECT_EQ(plat::apps().frontmost()->pid, a.pid);
  EXPECT_EQ(desk().windowsOf(a.pid).front(), other);
}

TEST_F(PieTest, ADraggedAppIsRememberedInTheSlotBook) {
  start();
  for (const char* id : {"com.test.alpha", "com.test.beta", "com.test.gamma"})
    launchWith(appSpec(id), {windowSpec(id)});
  advance(0.5);
  // A tap, so the pie stays open for the drag after the chord is released.
  keys("⌃+ ⌥+ A ⌥- ⌃-");
  ASSERT_TRUE(menu().drawn());
  std::vector<std::string> before;
  for (const PieItem& i : menu().ring()) before.push_back(i.key);
  ASSERT_GE(before.size(), 3u);
  int last = static_cast<int>(before.size()) - 1;
  pointAtSlot(last);
  keys("down");
  dragToSlot(0);
  keys("up");
  advance(0.3);
  // The last item moves to the front and the others keep their order: a b c becomes c a b.
  std::vector<std::string> expect = before;
  expect.pop_back();
  expect.insert(expect.begin(), before.back());
  auto stored = this->stored("pieOrdersV1");
  ASSERT_TRUE(stored);
  const Dict* orders = asDict(*stored);
  ASSERT_TRUE(orders);
  // The order is filed under the kind of pie and the workspace's id, so each workspace has its own
  // app order.
  const Value* list = orders->find("app|" + idOf("Main"));
  ASSERT_TRUE(list);
  EXPECT_EQ(asStringArray(*list), expect);
  std::vector<std::string> after;
  for (const PieItem& i : menu().ring()) after.push_back(i.key);
  EXPECT_EQ(after, expect);
}

TEST_F(PieTest, AReloadKeepsTheHoveredItem) {
  start();
  keys("⌘+ ⇪ ⌘- Tab");
  ASSERT_EQ(menu().hoveredKey(), idOf("W2"));
  PieWindow* before = menu().window();
  // A reload that finds nothing different must not replace the window; the pointer comparison
  // shows this.
  menu().reload(PieKind::workspace());
  EXPECT_EQ(menu().window(), before) << "nothing visible changed: the same window";
  // Changes which workspace is drawn as current, so the window must be rebuilt. The hover is
  // carried over to the new one by item key.
  wm().switchToWorkspace(*Uuid::parse(idOf("W3")), true, std::nullopt);
  advance(0.1);
  ASSERT_TRUE(menu().drawn());
  EXPECT_NE(menu().window(), before) << "the current workspace's look changed";
  EXPECT_EQ(menu().hoveredKey(), idOf("W2"));
}

TEST_F(PieTest, ADelayedPieReleasedEarlyIsNeverDrawn) {
  start();
  // The second argument delays drawing by 0.15 s. The release comes at 0.1 s, and the later
  // advance passes the deadline to show that no drawing is left pending.
  menu().begin(PieKind::app(), 0.15, std::nullopt, false, std::nullopt, false, false);
  advance(0.1);
  menu().release(false, false, false, true, plat::screens().mouseLocation());
  advance(0.3);
  EXPECT_FALSE(menu().hasPie());
  EXPECT_EQ(posts("pieDidShow"), 0u);
  EXPECT_EQ(posts("pieDidClose"), 0u);
  EXPECT_EQ(sounds(), "");
}

TEST_F(PieTest, NothingOpensBeforeTheEngineRuns) {
  start();
  Engine::setRunning(false);
  menu().begin(PieKind::workspace(), 0, std::nullopt, false, std::nullopt, false, false);
  EXPECT_FALSE(menu().hasPie());
  EXPECT_EQ(pieLogged("pie begin"), 0u);
  // The running state is process-wide, so it is put back for the tests that follow.
  Engine::setRunning(true);
}

}  // namespace
}  // namespace vemble::test
