// Every way a raw Caps Lock session ends puts the Caps Lock lock state back, not only the release
// and the clicks: a pie left open with Caps Lock and then closed by a key must not leave the user
// typing capitals.

#include <gtest/gtest.h>

#include "input/HotkeyFixture.h"

namespace vemble::test {
namespace {

using A = HotkeyAction;

struct Ending {
  const char* name;
  void (*setup)(HotkeyTest&);
  const char* steps;  // after the workspace pie was opened with ⌘ Caps Lock and left open
  const char* pie;
};

class CapsLockSessionEndings : public HotkeyTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(CapsLockSessionEndings, PutTheLockStateBack) {
  const Ending& row = GetParam();
  bind(A::appPie, 0, kCtrlKey | kOptKey);
  if (row.setup) row.setup(*this);
  start();
  keys("⌘+ ⇪ ⌘-");
  ASSERT_TRUE(plat::capsLock().isOn());
  advance(1);
  ASSERT_FALSE(plat::capsLock().isOn());  // put back as Caps Lock went down
  keys(row.steps);
  advance(0.05);
  EXPECT_FALSE(plat::capsLock().isOn()) << row.steps;
  EXPECT_EQ(pieSays(), std::string("begin workspace; drawn; ") + row.pie) << row.steps;
}

const Ending kEndings[] = {
    {"Esc", nullptr, "Esc", "cancel"},
    {"TheRenameKey", nullptr, "Return", "keyPressed rename"},
    {"PlainReturnWithoutARenameKey",
     [](HotkeyTest& t) {
       PieKeyMap map = t.settings().pieKeyMap();
       map.keys[PieCommand::rename] = {};
       t.settings().savePieKeys(map, PieCommand::rename);
     },
     "Return", "keyPressed plain"},
    {"Comma", nullptr, ",", "finish animated"},
    {"AnotherPiesKey", nullptr, "⌃+ ⌥+ A↓",
     "modifiersChanged ctrl; modifiersChanged ctrl opt; "
     "begin app; drawn"},
    {"CommandTab", nullptr, "⌃+ Tab",
     "modifiersChanged ctrl; cancel; begin app drawAfter=0.08 preselect"},
    {"AModifierOnlyPie", [](HotkeyTest& t) { t.bind(A::windowPie, -2, kOptKey); }, "⌥+",
     "begin window drawAfter=0.15 held=0x80000"},
    {"Space", nullptr, "Space", "key select"},
    {"RightClick", nullptr, "right", "cancel"},
    {"Click", nullptr, "click", "release"},
    {"ADeleteKey", nullptr, "Del", "keyPressed delete"},
    {"CapsLockAgain", nullptr, "⇪", "cancel"},
    {"AnotherWorkspacePieKey",
     [](HotkeyTest& t) {
       // ⌃⌥K besides the workspace pie's own key.
       t.settings().setWorkspacePieKeys(
           {*t.settings().shortcut(A::workspacePie), Shortcut{40, kCtrlKey | kOptKey}});
     },
     "⌃+ ⌥+ K ⌥- ⌃-", "modifiersChanged ctrl; modifiersChanged ctrl opt; cancel"},
};

INSTANTIATE_TEST_SUITE_P(Hotkeys, CapsLockSessionEndings, ::testing::ValuesIn(kEndings),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(HotkeyTest, ScriptedCloseOfACapsLockSessionPutsTheLockBack) {
  start();
  keys("⌘+ ⇪ ⌘-");
  hk().scriptedClose();
  advance(0.05);
  EXPECT_FALSE(plat::capsLock().isOn());
}

TEST_F(HotkeyTest, AKeySessionLeavesTheLockStateAlone) {
  bind(A::windowPie, 13, kCtrlKey | kOptKey);
  start();
  keys("⇪");  // the user's own Caps Lock, no pie
  ASSERT_TRUE(plat::capsLock().isOn());
  keys("⌃+ ⌥+ W ⌥- ⌃- Esc ⌃+ ⌥+ W↓ wait:0.5 W↑ ⌥- ⌃- wait:1");
  EXPECT_EQ(pieSays(),
            "begin window; drawn; modifiersChanged ctrl; modifiersChanged; cancel; begin window; "
            "drawn; release ctrl byKey");
  EXPECT_TRUE(plat::capsLock().isOn());
}

}  // namespace
}  // namespace vemble::test
