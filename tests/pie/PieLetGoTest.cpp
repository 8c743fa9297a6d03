// Letting go of a held pie picks where the pointer was when the key or the button came up, even
// when the pointer has moved on by the time the main thread gets to the let-go.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "pie/PieFixture.h"
#include "pie/PieMenu.h"
#include "platform/Dispatch.h"
#include "platform/RunLoop.h"
#include "platform/sim/InputChain.h"

namespace vemble::test {
namespace {

constexpr uint64_t kCmd = 0x100000;
constexpr int64_t kG = 5;

class PieLetGoTest : public PieTest {
 public:
  plat::sim::InputChain& input() { return desk().input(); }
  // A point on a slot of the drawn pie, screen space.
  ScreenPoint onSlot(const std::string& name, double radius = 100) {
    PieWindow* w = menu().window();
    EXPECT_TRUE(w);
    if (!w) return {};
    const double a = w->angles().at(static_cast<size_t>(slotOf(idOf(name))));
    ScreenPoint c = w->pieCenter();
    return {c.x + radius * std::cos(a), c.y + radius * std::sin(a)};
  }
  // The pointer moves without the main thread running: the program sees it only after the events
  // queued before it.
  void moveQuietly(ScreenPoint p) { input().setPointer(Point{p.x, height() - p.y}); }
  // On a busy machine: the main thread is held past a beat of the pointer tracker, and the let-go
  // comes, and the pointer moves on to `then`, while it is. The beat that was due runs before the
  // decision on the let-go.
  void letGoWhileBusy(void (*letGo)(PieLetGoTest&), ScreenPoint then) {
    plat::mainLoop().postAfter(0.001, [] { plat::dispatch().sleep(0.04); });
    const Point to{then.x, height() - then.y};
    world().after(0.02, [this, letGo, to] {
      letGo(*this);
      input().setPointer(to);
    });
    advance(0.3);
  }
};

// One way to hold the workspace pie open and to let it go. The let-go only queues its events:
// nothing runs until the test advances.
struct LetGo {
  const char* name;
  void (*setup)(PieLetGoTest&);
  const char* open;
  void (*letGo)(PieLetGoTest&);
};

void PrintTo(const LetGo& row, std::ostream* os) {
  *os << row.name;
}

void furtherWorkspaceKey(PieLetGoTest& t) {
  t.settings().setWorkspacePieKeys({{-1, kCmd}, {kG, kCtrl | kOpt}});
}
void modifiersOnly(PieLetGoTest& t) {
  t.settings().store(std::vector<int64_t>{-2, static_cast<int64_t>(kCtrl | kOpt)},
                     HotkeyAction::workspacePie);
}

const LetGo kLetGos[] = {
    {"ItsKeyComesUp", furtherWorkspaceKey, "⌃+ ⌥+ G↓",
     [](PieLetGoTest& t) { t.input().keyUp(kG); }},
    {"ItsModifierComesUp", nullptr, "⌘+ ⇪", [](PieLetGoTest& t) { t.input().modifierUp(kCmd); }},
    {"CapsLockIsPressedAgain", nullptr, "⌘+ ⇪", [](PieLetGoTest& t) { t.input().capsLock(); }},
    {"AModifierOnlyShortcutComesUp", modifiersOnly, "⌃+ ⌥+ wait:0.2",
     [](PieLetGoTest& t) { t.input().modifierUp(kOpt); }},
};

class HeldPieLetGo : public PieLetGoTest, public ::testing::WithParamInterface<LetGo> {};

TEST_P(HeldPieLetGo, PicksTheSlotUnderTheLetGoNotUnderTheLaterPointer) {
  const LetGo& row = GetParam();
  start();
  if (row.setup) row.setup(*this);
  keys(row.open);
  ASSERT_TRUE(menu().drawn());
  pointTo(onSlot("W3"));
  keys("wait:0.4");
  ASSERT_EQ(menu().hoveredKey(), idOf("W3"));
  const ScreenPoint w2 = onSlot("W2");
  row.letGo(*this);
  moveQuietly(w2);
  advance(0.3);
  EXPECT_FALSE(menu().hasPie());
  EXPECT_EQ(activeName(), "W3");
}

TEST_P(HeldPieLetGo, PicksTheItemTheKeysChoseThoughTheTrackerRunsBeforeTheDecision) {
  const LetGo& row = GetParam();
  start();
  if (row.setup) row.setup(*this);
  keys(row.open);
  ASSERT_TRUE(menu().drawn());
  keys("wait:0.4");
  menu().key(PieKey::next);  // as a step key does
  ASSERT_EQ(menu().hoveredKey(), idOf("W2"));
  letGoWhileBusy(row.letGo, onSlot("W3"));
  EXPECT_FALSE(menu().hasPie());
  EXPECT_EQ(activeName(), "W2");
}

INSTANTIATE_TEST_SUITE_P(Ways, HeldPieLetGo, ::testing::ValuesIn(kLetGos),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PieLetGoTest, AQuickTapInTheMiddleStaysOpenThoughThePointerMovesOntoAnItemAfter) {
  start();
  keys("⌘+ ⇪");
  ASSERT_TRUE(menu().drawn());
  const ScreenPoint w2 = onSlot("W2");
  input().modifierUp(kCmd);
  moveQuietly(w2);
  advance(0.3);
  EXPECT_TRUE(menu().hasPie()) << "let go in the middle without moving: the pie stays open";
  EXPECT_EQ(activeName(), "Main");
}

TEST_F(PieLetGoTest, AQuickTapStaysOpenThoughTheTrackerRunsBeforeTheDecisionOnABusyMachine) {
  start();
  keys("⌘+ ⇪");
  ASSERT_TRUE(menu().drawn());
  const ScreenPoint w2 = onSlot("W2");
  letGoWhileBusy([](PieLetGoTest& t) { t.input().modifierUp(kCmd); }, w2);
  EXPECT_TRUE(menu().hasPie()) << "the pointer had not moved at the let-go: the pie stays open";
  EXPECT_EQ(activeName(), "Main");
  EXPECT_EQ(menu().hoveredKey(), idOf("W2")) << "the tracker follows the pointer again";
}

TEST_F(PieLetGoTest, AClickOnAStickyPiePicksWhereTheButtonCameUp) {
  start();
  keys("⌘+ ⇪ ⌘-");
  ASSERT_TRUE(menu().drawn()) << "a tapped pie stays open";
  const ScreenPoint w3 = onSlot("W3"), w2 = onSlot("W2");
  pointTo(w3);
  advance(0.05);
  const Point at{w3.x, height() - w3.y};
  input().leftDown(at);
  input().leftUp(at);
  moveQuietly(w2);
  advance(0.3);
  EXPECT_FALSE(menu().hasPie());
  EXPECT_EQ(activeName(), "W3");
}

TEST_F(PieLetGoTest, ADraggedItemIsDroppedWhereTheButtonCameUp) {
  start(4);
  keys("⌘+ ⇪ ⌘-");
  ASSERT_TRUE(menu().drawn());
  pointAtSlot(slotOf(idOf("W4")));
  keys("down");
  dragToSlot(slotOf(idOf("W2")));
  ASSERT_TRUE(menu().dragging());
  const ScreenPoint w3 = onSlot("W3"), w4 = onSlot("W4");
  const Point at{w3.x, height() - w3.y};
  input().leftDragged(at);
  input().leftUp(at);
  moveQuietly(w4);
  advance(0.05);
  EXPECT_EQ(names(), "Main W2 W4 W3");
}

}  // namespace
}  // namespace vemble::test
