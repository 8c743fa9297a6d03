/*
 * Checks how a shortcut, a key code with a modifier mask, is turned into names, keycaps and spoken
 * phrases, and how it is judged against an action and the bindings around it. Most tests walk a
 * table and compare complete sentences, so rewording a message means changing its row here. Two
 * negative codes recur: -1 is Caps Lock and -2 is a shortcut made of modifiers alone. The last
 * tests pin the fixed data underneath: raw action names, built-in defaults, digit codes, table
 * sizes and the masking of stray modifier bits.
 */
#include "store/Shortcut.h"

#include <gtest/gtest.h>

#include "platform/sim/World.h"
#include "support/SimTest.h"

namespace vemble {
namespace {

// These follow the stored bits, not the printed words: in the texts below kCmd reads "Alt", kOpt
// reads "Ctrl" and kCtrl reads "Super".
constexpr uint64_t kShift = mods::kShift, kCtrl = mods::kControl, kOpt = mods::kOption,
                   kCmd = mods::kCommand, kFn = mods::kFunction;

// Runs the keycaps together without separators; the tests use it only to label the row that
// failed.
std::string caps(const Shortcut& s, bool numbers = false) {
  std::string out;
  for (const auto& c : s.keycaps(numbers)) out += c;
  return out;
}

// Key names go through the keyboard layout, so these run on the simulated desktop (US layout).
class ShortcutTest : public test::SimTest {};

// 65536 and 70000 lie past the 16-bit range and must give no name: cut down to 16 bits, 65536
// would turn into 0 and read as "A". A code inside the range that neither source can name falls
// back to its number, as 114 does.
TEST_F(ShortcutTest, KeyNamesComeFromTheTableThenTheLayout) {
  struct Case {
    int64_t key;
    std::string name;
  } cases[] = {{-1, "Caps Lock"}, {49, "Space"},      {36, "Return"}, {76, "Enter"}, {48, "Tab"},
               {51, "Backspace"}, {117, "Delete"},    {53, "Esc"},    {123, "←"},    {126, "↑"},
               {115, "Home"},     {121, "Page Down"}, {122, "F1"},    {79, "F18"},   {90, "F20"},
               {0, "A"},          {8, "C"},           {18, "1"},      {43, ","},     {50, "`"},
               {10, "§"},         {-2, ""},           {-3, ""},       {70000, ""},   {65536, ""},
               {114, "#114"},     {42, "\\"}};
  for (const auto& c : cases) EXPECT_EQ(Shortcut::keyName(c.key), c.name) << c.key;
}

TEST_F(ShortcutTest, WithoutALayoutUnnamedKeysReadAsTheirCode) {
  world().keyLayout().setMissing(true);
  EXPECT_EQ(Shortcut::keyName(0), "#0");
  EXPECT_EQ(Shortcut::keyName(42), "#42");
  // The arrow has its own table entry, so it keeps its name while the layout is gone.
  EXPECT_EQ(Shortcut::keyName(124), "→");
}

TEST_F(ShortcutTest, LayoutCharactersAreUpperCased) {
  world().keyLayout().setTable({{0, u"ä"}, {1, u"ß"}, {2, u""}});
  EXPECT_EQ(Shortcut::keyName(0), "Ä");
  // Upper-casing can lengthen the text: one "ß" becomes two letters, so a name cannot be assumed
  // to be a single character.
  EXPECT_EQ(Shortcut::keyName(1), "SS");
  EXPECT_EQ(Shortcut::keyName(2), "#2");  // translated to nothing
}

// Linux names, in the order Linux desktops write them: Ctrl, Alt, Shift, Super.
TEST_F(ShortcutTest, KeycapsListModifiersInFixedOrderThenTheKey) {
  struct Case {
    Shortcut s;
    // Asks for the digit cap to stand for the whole number row: key 18 then reads "1–9" instead of
    // "1".
    bool numbers;
    std::vector<std::string> caps;
  } cases[] = {
      {{-1, kCmd}, false, {"Alt", "Caps Lock"}},
      {{-2, kOpt}, false, {"Ctrl"}},
      {{-2, kFn | kCmd | kShift | kOpt | kCtrl}, false, {"Fn", "Ctrl", "Alt", "Shift", "Super"}},
      {{18, kCtrl}, true, {"Super", "1–9"}},
      {{18, kCtrl}, false, {"Super", "1"}},
      {{124, kCtrl | kShift}, false, {"Shift", "Super", "→"}},
      {{123, kCtrl}, false, {"Super", "←"}},
      {{48, kCmd}, false, {"Alt", "Tab"}},
      {{50, kCmd}, false, {"Alt", "`"}},
      {{0, 0}, false, {"A"}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.s.keycaps(c.numbers), c.caps) << caps(c.s);
}

// The phrase depends on what is in the shortcut: modifiers alone are pressed and let go, with
// "together" added from two up, while a key with modifiers is pressed as they are held. A bare key
// has an empty modifier text and just "Press".
TEST_F(ShortcutTest, SpokenForms) {
  struct Case {
    Shortcut s;
    std::string modifiers, press;
  } cases[] = {
      {{-1, kCmd}, "Alt", "Hold Alt and press Caps Lock"},
      {{-2, kOpt}, "Ctrl", "Press Ctrl and let go"},
      {{-2, kCtrl | kOpt}, "Ctrl and Super", "Press Ctrl and Super together and let go"},
      {{-2, kFn}, "Fn", "Press Fn and let go"},
      {{0, kCtrl | kOpt | kCmd}, "Ctrl, Alt and Super", "Hold Ctrl, Alt and Super and press A"},
      {{122, 0}, "", "Press F1"},
      {{-1, 0}, "", "Press Caps Lock"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.s.spokenModifiers(), c.modifiers) << caps(c.s);
    EXPECT_EQ(c.s.spokenPress(), c.press) << caps(c.s);
  }
}

TEST_F(ShortcutTest, Problems) {
  using A = HotkeyAction;
  // The app and window pies have no binding here, so their rows can clash only with these four or
  // with the further keys given.
  std::map<A, Shortcut> defaults = {{A::workspacePie, {-1, kCmd}},
                                    {A::workspaceNumber, {18, kCtrl}},
                                    {A::previousWorkspace, {123, kCtrl}},
                                    {A::nextWorkspace, {124, kCtrl}}};
  // For the workspace number, one stored digit stands for the whole row. That is why 23, the code
  // of 5, clashes with a number binding stored as 18 under the same modifiers, in either
  // direction, while the arrow 123 does not. Different modifiers keep them apart too.
  struct Case {
    const char* what;
    Shortcut s;
    A action;
    // May include the action's own binding, which has to be skipped, or entering the current
    // shortcut again would count as a clash.
    std::map<A, Shortcut> others;
    // Further keys of the workspace pie: the wording differs when that pie asks for one again and
    // when another action does.
    std::vector<Shortcut> more;
    std::optional<std::string> problem;
  } cases[] = {
      {"shift-digit number",
       {18, kShift},
       A::workspaceNumber,
       defaults,
       {},
       "Add Ctrl, Alt or Super: plain 1–9 would stop you typing numbers"},
      {"plain digit number",
       {19, 0},
       A::workspaceNumber,
       defaults,
       {},
       "Add Ctrl, Alt or Super: plain 1–9 would stop you typing numbers"},
      {"letter number",
       {0, kCtrl},
       A::workspaceNumber,
       defaults,
       {},
       "Hold the modifiers and press a number"},
      {"modifier-only number",
       {-2, kCtrl},
       A::workspaceNumber,
       defaults,
       {},
       "Hold the modifiers and press a number"},
      {"modifier-only previous",
       {-2, kCtrl},
       A::previousWorkspace,
       defaults,
       {},
       "Press a key with the modifiers"},
      {"modifier-only next",
       {-2, kCmd},
       A::nextWorkspace,
       defaults,
       {},
       "Press a key with the modifiers"},
      {"next on a digit clashes with the number row",
       {23, kCtrl},
       A::nextWorkspace,
       defaults,
       {},
       "Already used by Go to workspace 1–9"},
      {"number row clashes with next on a digit",
       {18, kCtrl},
       A::workspaceNumber,
       {{A::nextWorkspace, {23, kCtrl}}},
       {},
       "Already used by Next workspace"},
      {"number row and an arrow coexist",
       {18, kCtrl},
       A::workspaceNumber,
       defaults,
       {},
       std::nullopt},
      {"number row with other modifiers",
       {18, kCmd},
       A::workspaceNumber,
       defaults,
       {},
       std::nullopt},
      {"same key as another action",
       {124, kCtrl},
       A::appPie,
       defaults,
       {},
       "Already used by Next workspace"},
      {"own binding is skipped", {124, kCtrl}, A::nextWorkspace, defaults, {}, std::nullopt},
      {"a further workspace-pie key, re-entered",
       {5, kOpt},
       A::workspacePie,
       defaults,
       {{5, kOpt}},
       "Already one of its keys"},
      {"a further workspace-pie key, elsewhere",
       {5, kOpt},
       A::windowPie,
       defaults,
       {{5, kOpt}},
       "Already used by Workspace pie"},
      {"free key", {5, kOpt}, A::windowPie, defaults, {}, std::nullopt},
      {"the workspace pie's own key",
       {-1, kCmd},
       A::appPie,
       defaults,
       {},
       "Already used by Workspace pie"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.s.problem(c.action, c.others, c.more), c.problem) << c.what;
}

// A single text comes back even where two could apply: Fn+Ctrl+Super matches the number row's
// modifiers, yet the row expects the 🌐 warning. The clash with the number row needs equal
// modifiers, so Ctrl+Super against Super alone gives none.
TEST_F(ShortcutTest, Warnings) {
  using A = HotkeyAction;
  struct Case {
    Shortcut s;
    A action;
    std::map<A, Shortcut> others;
    // Empty means no warning, as for Super+K or a bare key 105.
    std::optional<std::string> warning;
  } cases[] = {
      {{-2, kOpt},
       A::workspacePie,
       {},
       "Holding Ctrl for a moment without another key opens the pie"},
      {{-2, kCtrl | kOpt},
       A::appPie,
       {{A::workspaceNumber, {18, kCtrl | kOpt}}},
       "Ctrl+Super 1–9 still goes to a workspace (the pie closes)"},
      {{-2, kCtrl | kOpt}, A::appPie, {{A::workspaceNumber, {18, kCtrl}}}, std::nullopt},
      {{-2, kFn},
       A::appPie,
       {},
       "Set Keyboard → “Press 🌐 key to” to Do Nothing, or macOS will act on it too"},
      {{-2, kFn | kCtrl | kOpt},
       A::appPie,
       {{A::workspaceNumber, {18, kFn | kCtrl | kOpt}}},
       "Set Keyboard → “Press 🌐 key to” to Do Nothing, or macOS will act on it too"},
      {{8, kCmd}, A::appPie, {}, "Alt+C won't copy any more"},
      {{48, kCmd}, A::appPie, {}, "Alt+Tab won't switch apps any more"},
      {{49, kCmd}, A::appPie, {}, "Alt+Space won't open Spotlight any more"},
      {{43, kCmd}, A::appPie, {}, "Alt+, won't open an app's settings any more"},
      {{96, kCmd}, A::appPie, {}, std::nullopt},
      {{21, kShift | kCmd}, A::appPie, {}, "Alt+Shift+4 won't take screenshots any more"},
      {{53, kCmd}, A::appPie, {}, "Alt+Esc won't do its usual thing in apps"},
      {{7, kShift | kCmd}, A::appPie, {}, "Alt+Shift+X won't do its usual thing in apps"},
      {{18, kCmd},
       A::workspaceNumber,
       {},
       "Alt+1–9 won't do its usual thing in apps (like browser tabs)"},
      {{40, kCtrl | kOpt | kCmd}, A::appPie, {}, std::nullopt},
      {{40, kCtrl}, A::appPie, {}, std::nullopt},
      {{0, 0}, A::appPie, {}, "You won't be able to type A"},
      {{0, kShift}, A::appPie, {}, "You won't be able to type Shift+A"},
      {{49, 0}, A::appPie, {}, "Space won't work in apps any more"},
      {{36, 0}, A::appPie, {}, "Return won't work in apps any more"},
      {{53, 0}, A::appPie, {}, "Esc won't work in apps any more"},
      {{-1, 0}, A::workspacePie, {}, "Caps Lock won't work in apps any more"},
      {{105, 0}, A::appPie, {}, std::nullopt},
      {{114, 0}, A::appPie, {}, std::nullopt},  // "#114": an unnamed key with a long name
  };
  for (const auto& c : cases) EXPECT_EQ(c.s.warning(c.action, c.others), c.warning) << caps(c.s);
}

TEST_F(ShortcutTest, BuiltInDefaultsNeverWarn) {
  for (HotkeyAction a : kAllHotkeyActions) {
    // The app and window pies have no built-in default and are passed over.
    if (auto d = Shortcut::builtInDefault(a)) {
      EXPECT_EQ(d->warning(a, {}), std::nullopt) << rawValue(a);
    }
  }
}

// Each raw name must lead back to its action, and the defaults are spelled as plain numbers, which
// pins the actual bits.
TEST(HotkeyActionTest, RawValuesNamesAndDefaults) {
  struct Case {
    HotkeyAction a;
    std::string raw, conflict;
    bool pie;
    std::optional<Shortcut> builtIn;
  } cases[] = {
      {HotkeyAction::appPie, "appPie", "App pie", true, std::nullopt},
      {HotkeyAction::workspacePie, "workspacePie", "Workspace pie", true, Shortcut{-1, 0x100000}},
      {HotkeyAction::windowPie, "windowPie", "Windows of this app", true, std::nullopt},
      {HotkeyAction::workspaceNumber, "workspaceNumber", "Go to workspace 1–9", false,
       Shortcut{18, 0x40000}},
      {HotkeyAction::previousWorkspace, "previousWorkspace", "Previous workspace", false,
       Shortcut{123, 0x40000}},
      {HotkeyAction::nextWorkspace, "nextWorkspace", "Next workspace", false,
       Shortcut{124, 0x40000}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rawValue(c.a), c.raw);
    EXPECT_EQ(hotkeyAction(c.raw), c.a);
    EXPECT_EQ(conflictName(c.a), c.conflict);
    EXPECT_EQ(isPie(c.a), c.pie);
    EXPECT_EQ(Shortcut::builtInDefault(c.a), c.builtIn);
  }
  // The lookup is case-sensitive, and an unknown name gives no action.
  EXPECT_EQ(hotkeyAction("AppPie"), std::nullopt);
}

TEST(ShortcutTablesTest, DigitKeysAndMasking) {
  // The codes do not run in digit order: 5 is 23 but 6 is 22, and 9 is 25 but 7 is 26, so a digit
  // cannot be worked out by subtraction.
  std::map<int64_t, int> digits = {{18, 1}, {19, 2}, {20, 3}, {21, 4}, {23, 5},
                                   {22, 6}, {26, 7}, {28, 8}, {25, 9}};
  EXPECT_EQ(Shortcut::digitKeys(), digits);
  EXPECT_EQ(Shortcut::names().size(), 36u);
  EXPECT_EQ(Shortcut::commandLetters().size(), 16u);
  // A keyed shortcut keeps ⇧⌃⌥⌘ only; a modifier-only one keeps fn too.
  EXPECT_EQ(Shortcut::masked(18, 0x40000 | 0x800000 | 0x100), (Shortcut{18, 0x40000}));
  // 0x80000 and 0x800000 stay and make 0x880000; the stray 0x100 is dropped.
  EXPECT_EQ(Shortcut::masked(-2, 0x80000 | 0x800000 | 0x100), (Shortcut{-2, 0x880000}));
  // Printed in decimal, so the mask 0x40000 shows as 262144.
  EXPECT_EQ(printedList({18, 262144}), "[18, 262144]");
  EXPECT_EQ(printedList({}), "[]");
}

}  // namespace
}  // namespace vemble
