/*
 * Checks how key presses in an open pie become commands, and how the bindings behind them are
 * checked for clashes, stored and read back. PieKeyMap is the centre: hit looks a key up, problem
 * judges a new binding against the current map, and stored gives the form that the JSON functions
 * write and read. The remaining tests cover the shortcuts around the pies: the lists that open a
 * workspace pie, the window cycling key read from a hotkey dictionary, the migration of an older
 * key setting, and the ring slot a pie starts on. Most tests are tables in which an empty optional
 * means no command, no complaint or no slot.
 */
#include "base/Json.h"
#include "input/core/PieKeyMap.h"

#include <gtest/gtest.h>

namespace vemble {
namespace {

// Each modifier is one bit of the mask, so combinations are built with | and compared as whole
// numbers.
constexpr uint64_t kShift = 0x20000, kCtrl = 0x40000, kOpt = 0x80000, kCmd = 0x100000;
using C = PieCommand;
using Hit = PieKeyMap::Hit;

Hit command(C c) {
  return {Hit::Kind::command, c};
}
// Return in the window pie yields this kind instead of a command. In the workspace pie the same
// key is an ordinary binding, for rename.
const Hit kPlainReturn{Hit::Kind::plainReturn, C::select};

TEST(PieKeyMapTest, HitsInEachPie) {
  PieKeyMap map;
  struct Case {
    const char* what;
    int64_t key;
    // own holds the modifiers of the shortcut that keeps the pie open. They are usually still
    // down, so they must not block a plain binding: O with ⌃⌥ pressed and ⌃⌥ as own still opens
    // the apps. A modifier outside own does block it, as ⌃O under ⌘ shows. Shift is the exception,
    // since ⇧O works like O. A binding that names an own modifier keeps its meaning, so ⌥⌫ in a
    // pie held by ⌥ is deleteOther and not delete.
    uint64_t mods, own;
    PieKind pie;
    std::optional<Hit> hit;
  } cases[] = {
      {"W in the app pie", 13, 0, 0, PieKind::app(), command(C::closeRecent)},
      {"W in the window pie", 13, 0, 0, PieKind::window(false), command(C::close)},
      {"W in the backward window pie", 13, 0, 0, PieKind::window(true), command(C::close)},
      {"W in the workspace pie", 13, 0, 0, PieKind::workspace(), std::nullopt},
      {"⌥⌫ in the workspace pie", 51, kOpt, 0, PieKind::workspace(), command(C::deleteOther)},
      {"⌫ in the workspace pie", 51, 0, 0, PieKind::workspace(), command(C::delete_)},
      {"⌫ in a workspace pie held by ⌥", 51, kOpt, kOpt, PieKind::workspace(),
       command(C::deleteOther)},
      {"⌦ acts as ⌫", 117, 0, 0, PieKind::workspace(), command(C::delete_)},
      {"keypad Enter acts as Return", 76, 0, 0, PieKind::workspace(), command(C::rename)},
      {"O under the pie's own ⌃⌥", 31, kCtrl | kOpt, kCtrl | kOpt, PieKind::workspace(),
       command(C::openApps)},
      {"⌃O under ⌘", 31, kCtrl | kCmd, kCmd, PieKind::workspace(), std::nullopt},
      {"⌘O under ⌘", 31, kCmd, kCmd, PieKind::workspace(), command(C::openApps)},
      {"⇧O", 31, kShift, 0, PieKind::workspace(), command(C::openApps)},
      {"Return in the window pie", 36, 0, 0, PieKind::window(false), kPlainReturn},
      {"⌃Return in the window pie", 36, kCtrl, 0, PieKind::window(false), std::nullopt},
      {"⌃Return under ⌃", 36, kCtrl, kCtrl, PieKind::window(false), kPlainReturn},
      {"Space in the workspace pie", 49, 0, 0, PieKind::workspace(), command(C::select)},
      {"Space in the app pie", 49, 0, 0, PieKind::app(), command(C::select)},
      {"Space in the window pie", 49, 0, 0, PieKind::window(false), command(C::select)},
      {"⌫ in the app pie", 51, 0, 0, PieKind::app(), command(C::closeHere)},
      {"O in the app pie", 31, 0, 0, PieKind::app(), command(C::openAppsHere)},
      {"Z anywhere", 6, 0, 0, PieKind::app(), std::nullopt},
  };
  // One default map serves the whole table, so the same key can give different results by pie: ⌫
  // deletes in the workspace pie but is closeHere in the app pie.
  for (const auto& c : cases) EXPECT_EQ(map.hit(c.key, c.mods, c.own, c.pie), c.hit) << c.what;
}

TEST(PieKeyMapTest, Problems) {
  PieKeyMap map;
  using P = PieKeyProblem;
  struct Case {
    const char* what;
    PieKeyBinding binding;
    C command;
    // Position of the binding being replaced in the command's own list, or nothing when a key is
    // added. Q is already a key of quit, so adding it again is refused, while putting it back at
    // index 0 is fine.
    std::optional<size_t> index;
    // Shortcuts that open pies. A binding equal to one of them is refused with a message of its
    // own.
    std::vector<PieKeyBinding> pieShortcuts;
    // An empty text means the binding is accepted. Clashes count only between commands that share
    // a pie: Q is refused for hide but accepted for rename.
    std::optional<std::string> text;
  } cases[] = {
      {"Tab", {48, 0}, C::quit, std::nullopt, {}, "Tab moves the selection in every pie"},
      {"⌘Esc", {53, kCmd}, C::quit, std::nullopt, {}, "Esc closes the pie in every pie"},
      {"Comma", {43, 0}, C::quit, std::nullopt, {}, "Comma opens Settings in every pie"},
      {"Caps Lock",
       {-1, 0},
       C::quit,
       std::nullopt,
       {},
       "Press a key (Caps Lock and modifiers alone don't work inside a pie)"},
      {"modifiers alone",
       {-2, kCmd},
       C::quit,
       std::nullopt,
       {},
       "Press a key (Caps Lock and modifiers alone don't work inside a pie)"},
      {"Q for hide", {12, 0}, C::hide, std::nullopt, {}, "Already used to quit in this pie"},
      {"Q for rename", {12, 0}, C::rename, std::nullopt, {}, std::nullopt},
      {"Space for rename",
       {49, 0},
       C::rename,
       std::nullopt,
       {},
       "Already used to pick the selected item"},
      {"O for delete",
       {31, 0},
       C::delete_,
       std::nullopt,
       {},
       "Already used to open a workspace's apps in this pie"},
      {"⌫ for openApps",
       {51, 0},
       C::openApps,
       std::nullopt,
       {},
       "Already used to delete and close windows in this pie"},
      {"a pie's own key",
       {5, kOpt},
       C::quit,
       std::nullopt,
       {{5, kOpt}},
       "That's a pie's own shortcut"},
      {"the same key again", {12, 0}, C::quit, std::nullopt, {}, "Already one of its keys"},
      {"replacing itself", {12, 0}, C::quit, 0, {}, std::nullopt},
      {"W in two pies", {13, kShift}, C::quit, std::nullopt, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto p = map.problem(c.binding, c.command, c.index, c.pieShortcuts);
    EXPECT_EQ(p ? std::optional<std::string>(p->message(true)) : std::nullopt, c.text) << c.what;
  }
  // The delete verbs follow "deleteClosesWindows".
  auto p = map.problem({51, kOpt}, C::openApps, std::nullopt, {});
  // Stops the test here if there is no problem, because the lines below dereference the optional.
  ASSERT_TRUE(p);
  EXPECT_EQ(p->kind, P::Kind::usedBy);
  // The flag swaps the wording of the two delete commands. With true, ⌥⌫ is the one that moves the
  // windows to Main and plain ⌫ closes them; with false, ⌥⌫ closes them.
  EXPECT_EQ(p->message(true), "Already used to delete, windows to Main in this pie");
  EXPECT_EQ(p->message(false), "Already used to delete and close windows in this pie");
  // W belongs to closeRecent (app) and close (window): a binding may repeat across pies.
  EXPECT_EQ(map.problem({13, 0}, C::rename, std::nullopt, {}), std::nullopt);
}

TEST(PieKeyMapTest, StoredFormRoundTrips) {
  PieKeyMap map;
  // Only commands whose keys differ from the defaults are stored, so an untouched map stores
  // nothing and an empty form loads as the defaults.
  EXPECT_TRUE(map.stored().empty());
  EXPECT_EQ(PieKeyMap(map.stored()), map);

  // An empty list is a choice of its own, no key for pin, and has to survive storing. Leaving the
  // entry out would bring the default keys back on loading.
  map.keys[C::pin] = {};
  map.keys[C::quit] = {{12, kCmd}, {12, 0}};
  auto stored = map.stored();
  EXPECT_EQ(stored, (StoredPieKeys{{"pin", {}}, {"quit", {{12, kCmd}, {12, 0}}}}));
  PieKeyMap back(stored);
  EXPECT_EQ(back, map);
  EXPECT_TRUE(back.bindings(C::pin).empty());
  EXPECT_FALSE(back.isDefault(C::quit));
  back.reset(C::quit);
  EXPECT_TRUE(back.isDefault(C::quit));

  // Unknown names are skipped; repeats dropped.
  PieKeyMap loaded(StoredPieKeys{{"teleport", {{1, 0}}}, {"hide", {{4, 0}, {5, 0}, {4, 0}}}});
  // The first of two equal bindings stays in place, so the order 4, 5 is kept. The unknown name is
  // not carried over into the next stored form either.
  EXPECT_EQ(loaded.bindings(C::hide), (std::vector<PieKeyBinding>{{4, 0}, {5, 0}}));
  EXPECT_EQ(loaded.stored(), (StoredPieKeys{{"hide", {{4, 0}, {5, 0}}}}));
}

// Encoding writes the numbers as they are; decoding brings them to one form. Key 117 becomes 51
// and 76 becomes 36, and the mask 1048577 loses its lowest bit and ends as 0x100000, plain ⌘. A
// stored file can thus hold key codes that a loaded map does not.
TEST(PieKeyMapTest, JsonCodingNormalisesAndIsAllOrNothing) {
  StoredPieKeys stored = {{
                              "close",
                              {{117, 0x100000 | 0x1}},
                          },
                          {"rename", {{76, kShift}}}};
  auto text = json::encode(stored);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, R"({"close":[{"key":117,"mods":1048577}],"rename":[{"key":76,"mods":131072}]})");
  auto back = json::decode<StoredPieKeys>(*text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, (StoredPieKeys{{"close", {{51, kCmd}}}, {"rename", {{36, kShift}}}}));

  // In turn: mods missing, mods negative, a good entry beside a bad one, an array at the top
  // level, and text that is cut off. The third shows that one bad entry rejects the whole value,
  // so nothing is loaded in part.
  for (const char* bad : {R"({"close":[{"key":13}]})", R"({"close":[{"key":13,"mods":-1}]})",
                          R"({"close":[{"key":13,"mods":0},{"key":"W","mods":0}]})", R"([1])", "{"})
    EXPECT_EQ(json::decode<StoredPieKeys>(std::string_view(bad)), std::nullopt) << bad;
}

TEST(PieKeyMapTest, CommandProperties) {
  // The raw names are what the stored form uses, so each command has to come back from its own
  // name. The match is exact: "Delete" with a capital is no command.
  for (C c : kAllPieCommands) EXPECT_EQ(pieCommand(rawValue(c)), c);
  EXPECT_EQ(rawValue(C::delete_), "delete");
  EXPECT_EQ(pieCommand("Delete"), std::nullopt);
  EXPECT_EQ(pieKey(C::closeRecent), PieKey::close);
  EXPECT_EQ(pieKey(C::rename), std::nullopt);
  EXPECT_EQ(pieKey(C::select), PieKey::select);
  EXPECT_TRUE(endsPie(C::rename));
  EXPECT_FALSE(endsPie(C::select));
  for (C c : kAllPieCommands)
    EXPECT_EQ(actsLikeX(c), c == C::delete_ || c == C::deleteOther || c == C::closeHere)
        << rawValue(c);
  EXPECT_EQ(verb(C::deleteOther, true), "delete, windows to Main");
  EXPECT_EQ(verb(C::deleteOther, false), "delete and close windows");
}

TEST(WorkspacePieKeysTest, SplitAndMore) {
  // The first usable pair becomes first and the rest go to more. The repeated {5, 0x80000} is
  // dropped, {7} is dropped because it is not a pair, and {11, 0x40000} is left out as the fourth
  // distinct pair.
  auto s = WorkspacePieKeys::split(
      {{-1, 0x100000}, {5, 0x80000}, {5, 0x80000}, {7}, {9, 0x40000}, {11, 0x40000}});
  EXPECT_EQ(s.first, (std::vector<int64_t>{-1, 0x100000}));
  EXPECT_EQ(s.more, (std::vector<std::vector<int64_t>>{{5, 0x80000}, {9, 0x40000}}));

  auto none = WorkspacePieKeys::split({{7}, {}});
  EXPECT_EQ(none.first, std::nullopt);
  EXPECT_TRUE(none.more.empty());

  // Without a first shortcut the further ones do not count, even when the list holds a valid pair.
  EXPECT_TRUE(
      WorkspacePieKeys::more(std::vector<std::vector<int64_t>>{{5, 1}}, std::nullopt).empty());
  EXPECT_TRUE(WorkspacePieKeys::more(std::nullopt, std::vector<int64_t>{-1, 0}).empty());
  // A pair equal to the first shortcut would be a duplicate, and a list of three numbers is no
  // pair, so only {5, 1} remains.
  EXPECT_EQ(WorkspacePieKeys::more(std::vector<std::vector<int64_t>>{{-1, 0}, {5, 1}, {1, 2, 3}},
                                   std::vector<int64_t>{-1, 0}),
            (std::vector<std::vector<int64_t>>{{5, 1}}));
}

TEST(MacWindowCycleKeyTest, Resolve) {
  auto hotkeys = [](Value entry) { return Dict{{"27", std::move(entry)}}; };
  // Passing {} for enabled leaves the field out of the entry, which is how the missing case
  // differs from false.
  auto entry = [](Value enabled, Array params) {
    Dict e{{"value", Dict{{"parameters", std::move(params)}, {"type", "standard"}}}};
    if (!enabled.isNone()) e.set("enabled", std::move(enabled));
    return e;
  };
  // Super+`: the stored ⌃ (an X11 window manager keeps the ⌘ keys, Alt here).
  const std::vector<int64_t> kDefault = {50, 0x40000};
  struct Case {
    const char* what;
    std::optional<Dict> dict;
    std::vector<int64_t> key;
  } cases[] = {
      {"absent", std::nullopt, kDefault},
      {"no entry 27", Dict{{"28", 1}}, kDefault},
      {"⌘`", hotkeys(entry(true, {96, 50, 1048576})), {50, 0x100000}},
      {"⌥` with extra bits", hotkeys(entry(true, {96, 50, 0x80000 | 0x800000 | 1})), {50, 0x80000}},
      {"⌃F1", hotkeys(entry(true, {65535, 122, 0x40000})), {122, 0x40000}},
      {"enabled missing", hotkeys(entry({}, {65535, 122, 0x40000})), {122, 0x40000}},
      {"disabled", hotkeys(entry(false, {65535, 122, 0x40000})), kDefault},
      {"disabled as 0", hotkeys(entry(0, {65535, 122, 0x40000})), kDefault},
      {"key 65535", hotkeys(entry(true, {65535, 65535, 0x40000})), kDefault},
      {"key 65534", hotkeys(entry(true, {65535, 65534, 0x40000})), {65534, 0x40000}},
      {"negative key", hotkeys(entry(true, {65535, -1, 0x40000})), kDefault},
      {"two parameters", hotkeys(entry(true, {65535, 122})), kDefault},
      {"a string parameter", hotkeys(entry(true, {65535, 122, "x"})), kDefault},
      {"entry not a dictionary", hotkeys(Value(5)), kDefault},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MacWindowCycleKey::resolve(c.dict ? &*c.dict : nullptr), c.key) << c.what;
}

TEST(OpenKeysMigrationTest, Window) {
  using R = OpenKeysMigration::Result;
  // The default next-window key is Super+` (the stored ⌃); an Alt+` stored earlier stays.
  const std::vector<int64_t> superBacktick = {50, 0x40000}, altBacktick = {50, 0x100000},
                             ctrlF1 = {122, 0x40000};
  struct Case {
    std::optional<std::vector<int64_t>> stored;
    std::vector<int64_t> switcher;
    R result;
  } cases[] = {
      {std::nullopt, superBacktick, {true, std::nullopt}},
      {std::nullopt, ctrlF1, {false, superBacktick}},
      {std::vector<int64_t>{}, superBacktick, {false, std::nullopt}},
      {ctrlF1, ctrlF1, {true, std::nullopt}},
      {superBacktick, ctrlF1, {false, superBacktick}},
      {altBacktick, superBacktick, {false, altBacktick}},
  };
  for (const auto& c : cases) EXPECT_EQ(OpenKeysMigration::window(c.stored, c.switcher), c.result);
}

TEST(PieStartTest, FirstRingIndex) {
  // Only the sign of the last argument matters: a positive value moves one slot forward, zero or a
  // negative value one slot back, and both wrap around. From 2, the value -3 therefore gives 1. An
  // index outside the ring, or none, gives no start slot.
  EXPECT_EQ(PieStart::firstRingIndex(0, 5, 0), 4);
  EXPECT_EQ(PieStart::firstRingIndex(4, 5, 1), 0);
  EXPECT_EQ(PieStart::firstRingIndex(2, 5, -3), 1);
  EXPECT_EQ(PieStart::firstRingIndex(5, 5, 1), std::nullopt);
  EXPECT_EQ(PieStart::firstRingIndex(-1, 5, 1), std::nullopt);
  EXPECT_EQ(PieStart::firstRingIndex(std::nullopt, 5, 1), std::nullopt);
  EXPECT_EQ(PieStart::firstRingIndex(0, 0, 1), std::nullopt);
}

}  // namespace
}  // namespace vemble
