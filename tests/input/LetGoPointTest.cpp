// Every way a pie is let go hands the pie the pointer's place at the let-go's own event, not where
// the pointer is once the main thread gets to it.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "input/HotkeyFixture.h"
#include "platform/Dispatch.h"
#include "platform/RunLoop.h"
#include "platform/Screens.h"

namespace vemble::test {
namespace {

using A = HotkeyAction;

// The pointer's place when the pie is let go, and where it goes before the main thread runs
// (window-server space).
constexpr Point kLetGoAt{400, 300}, kLaterAt{700, 520};

// One way to open a pie and keep it held (a key script, run), then to let it go (raw events that
// only queue: nothing runs until the test advances).
struct LetGoPath {
  const char* name;
  void (*setup)(HotkeyTest&);
  const char* hold;
  void (*letGo)(HotkeyTest&);
  const char* pie;
};

void PrintTo(const LetGoPath& path, std::ostream* os) {
  *os << path.name;
}

const LetGoPath kPaths[] = {
    {"TheHeldKeyComesUp", [](HotkeyTest& t) { t.bind(A::windowPie, 13, kCtrlKey | kOptKey); },
     "⌃+ ⌥+ W↓ wait:0.5", [](HotkeyTest& t) { t.input().keyUp(13); },
     "begin window; drawn; release ctrl byKey"},
    {"TheSwitchersKeyComesUpAtOnce", nullptr, "⌃+ `↓ wait:0.1",
     [](HotkeyTest& t) { t.input().keyUp(50); },
     "begin window drawAfter=0.08 switcher; drawn; release ctrl byKey"},
    {"TheSwitchersModifierComesUp", nullptr, "⌃+ `↓ wait:0.5",
     [](HotkeyTest& t) { t.input().modifierUp(kCtrlKey); },
     "begin window drawAfter=0.08 switcher; drawn; release byKey"},
    {"CommandComesUpOverCapsLock", nullptr, "⌘+ ⇪ wait:0.5",
     [](HotkeyTest& t) { t.input().modifierUp(kCmdKey); }, "begin workspace; drawn; release byKey"},
    {"CapsLockIsPressedAgain", nullptr, "⌘+ ⇪ wait:0.5",
     [](HotkeyTest& t) { t.input().capsLock(); }, "begin workspace; drawn; release byKey"},
    {"AModifierOnlyShortcutComesUp", [](HotkeyTest& t) { t.bind(A::appPie, -2, kOptKey); },
     "⌥+ wait:0.5", [](HotkeyTest& t) { t.input().modifierUp(kOptKey); },
     "begin app drawAfter=0.15 held=0x80000; drawn; drawNow; release byKey"},
    {"CommandComesUpAfterCommandTab", nullptr, "⌃+ Tab wait:0.1",
     [](HotkeyTest& t) { t.input().modifierUp(kCtrlKey); },
     "begin app drawAfter=0.08 preselect; drawn; release byKey"},
    {"CommandComesUpAfterCommandTabOnAPagedPie", [](HotkeyTest& t) { t.pie().answers.pages = 2; },
     "⌃+ Tab wait:0.1", [](HotkeyTest& t) { t.input().modifierUp(kCtrlKey); },
     "begin app drawAfter=0.08 preselect; drawn; release byKey"},
    {"AStickyPieIsClicked", [](HotkeyTest& t) { t.bind(A::windowPie, 13, kCtrlKey | kOptKey); },
     "⌃+ ⌥+ W ⌥- ⌃-",
     [](HotkeyTest& t) {
       t.input().leftDown(kLetGoAt);
       t.input().leftUp(kLetGoAt);
     },
     "begin window; drawn; modifiersChanged ctrl; modifiersChanged; release"},
    {"TheButtonComesUpAfterTheKey",
     [](HotkeyTest& t) { t.bind(A::windowPie, 13, kCtrlKey | kOptKey); }, "⌃+ ⌥+ W↓ down W↑",
     [](HotkeyTest& t) { t.input().leftUp(kLetGoAt); }, "begin window; drawn; release ctrl opt"},
};

class LetGoPoint : public HotkeyTest, public ::testing::WithParamInterface<LetGoPath> {};

TEST_P(LetGoPoint, ThePieIsToldWhereThePointerWasAtTheLetGo) {
  const LetGoPath& path = GetParam();
  if (path.setup) path.setup(*this);
  start();
  keys("at:400,300");
  keys(path.hold);
  path.letGo(*this);
  input().setPointer(kLaterAt);
  advance(1);
  EXPECT_EQ(pieSays(), path.pie);
  const double height = plat::screens().screens().at(0).frame.height();
  EXPECT_EQ(pie().releasedAt(), toScreen(kLetGoAt, height));
}

// A main thread busy while the let-go comes: from the let-go until the decision on it the pie
// holds its pointer tracker, and lets it go again once the decision begins.
TEST_P(LetGoPoint, ThePieHoldsItsTrackerFromTheLetGoUntilTheDecision) {
  const LetGoPath& path = GetParam();
  if (path.setup) path.setup(*this);
  start();
  keys("at:400,300");
  keys(path.hold);
  ASSERT_EQ(pie().letGosQueued(), 0);
  path.letGo(*this);
  int whileBusy = -1;
  plat::mainLoop().post([&] {
    plat::dispatch().sleep(0.05);
    whileBusy = pie().letGosQueued();
  });
  advance(1);
  EXPECT_EQ(pieSays(), path.pie);
  EXPECT_EQ(whileBusy, 1);
  EXPECT_EQ(pie().letGosQueued(), 0);
}

INSTANTIATE_TEST_SUITE_P(Paths, LetGoPoint, ::testing::ValuesIn(kPaths),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace vemble::test
