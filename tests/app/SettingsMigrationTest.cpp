/*
 * Checks how the settings store brings stored settings of older layouts to the current one. The
 * work happens while a SettingsManager is constructed, so a test stores the old keys first,
 * creates the store, and then compares the whole stored domain, which also catches keys left
 * behind or added by mistake. Some steps run at every start; the one for the open keys runs once,
 * sets openKeysMigrated and logs one line. Each test then constructs a second store, which stands
 * for the next start and must change nothing.
 */
#include <gtest/gtest.h>

#include "platform/sim/World.h"
#include "store/SettingsManager.h"
#include "support/SimTest.h"

namespace vemble {
namespace {

// macOS's next-window key as System Settings stores it.
Value symbolicHotkeys(int64_t key, int64_t flags) {
  // Only the key and its modifier flags vary; the rest is the form in which macOS keeps this
  // shortcut, under entry 27.
  return Dict{
      {"27", Dict{{"enabled", true}, {"value", Dict{{"parameters", Array{65535, key, flags}}}}}}};
}

// Every obsolete and old key at once.
Dict oldDomain() {
  // Shortcuts are stored as a key code followed by modifier flags, so [50, 262144] is Super+` and
  // [48, 262144] is Super+Tab. hasSeenWelcome has nothing to do with the migration and must come
  // through unchanged.
  return Dict{
      {"overrideCmdBtick", true},
      {"cmdBtickHotkey", Array{50, 1048576}},
      {"overrideCmdTab", false},
      {"cmdTabHotkey", "x"},
      {"pieMenuHoldMode", int64_t{1}},
      {"everywhereBundleIDs", Array{"a", "com.apple.Music", "a"}},
      {"cmdTabAppPieExperimental", false},
      // The switcher keys (Super+` and Super+Tab) stored as the pies' own keys.
      {"shortcutsV2", Dict{{"windowPie", Array{50, 262144}},
                           {"appPie", Array{48, 262144}},
                           {"workspaceNumber", Array{18, 262144}},
                           {"nextWorkspace", Array{125, 262144}},
                           {"someday", Array{1, 2}}}},
      {"cmdTabPieDelay", 0.2},
      {"hasSeenWelcome", true},
  };
}

class SettingsMigrationTest : public test::SimTest {
 protected:
  void seed(const Dict& domain) {
    for (const auto& e : domain) world().defaults().seed(e.key, e.value);
  }
  // The complete stored domain, without the values that getters would fill in for missing keys.
  Dict domain() { return world().defaults().persistentDomain(); }
};

TEST_F(SettingsMigrationTest, BringsAnOldDomainToTheCurrentLayoutOnce) {
  seed(oldDomain());
  // Created only for its effect: the constructor migrates what was seeded above.
  SettingsManager::shared();
  // The everywhere list joins the two default pins. com.apple.Music is there already and is
  // skipped, but both entries "a" are added, because each is compared with the pinned list as it
  // was before. The shortcut map loses the pies' keys, which became switchers, and
  // workspaceNumber, which equals its default, and keeps "someday", a name the store does not
  // know. The window pie takes its delay of 0.2 from the app pie.
  Dict expected{
      {"pinnedBundleIDs", Array{"com.spotify.client", "com.apple.Music", "a", "a"}},
      // Copied from the experimental key (false), then turned on because the switcher key was the
      // app pie's own key.
      {"cmdTabAppPie", true},
      {"windowPieSwitcher", true},
      {"shortcutsV2", Dict{{"nextWorkspace", Array{125, 262144}}, {"someday", Array{1, 2}}}},
      {"cmdTabPieDelay", 0.2},
      {"windowPieDelay", 0.2},
      {"openKeysMigrated", true},
      {"hasSeenWelcome", true},
  };
  EXPECT_EQ(domain(), expected) << describe(domain());
  // Looks the line up by its format, so the wording before the values are filled in is checked
  // too.
  auto lines = world().log().withFormat(
      "open keys migrated: next-window switcher %{public}@, window pie's other key %{public}@");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text,
            "open keys migrated: next-window switcher on, window pie's other key none");
  EXPECT_EQ(lines[0].category, "Settings");

  // The next start changes nothing and logs nothing.
  SettingsManager again;
  EXPECT_EQ(domain(), expected) << describe(domain());
  // Still one in total, the line from the first start.
  EXPECT_EQ(world().log().count("Settings", "open keys migrated"), 1u);
}

// Each case on a desktop of its own.
TEST(SettingsMigrationCases, EachOldShapeGivesTheCurrentOne) {
  // Rows that already store openKeysMigrated skip the open-keys step and so show what runs at
  // every start: merging the everywhere list, copying the experimental switch, and pruning
  // shortcuts equal to their defaults. In those first two steps an old key goes only when its
  // value has the expected type; a string in place of the list or the boolean stays where it is.
  struct Case {
    const char* what;
    Dict before;
    // The system's own next-window key, if the user has set one. Unset, the window pie's default
    // Super+` belongs to the switcher, so windowPieSwitcher is turned on and no key is stored.
    // With the system's key moved to key code 122, Super+` is the pie's own: the switcher is
    // stored as off and [50, 262144] is written out, even where no shortcut was stored before.
    // 0x40000 is the same number as 262144.
    std::optional<Value> macKey;
    // The whole domain expected afterwards. The open-keys step writes the shortcut map even when
    // it ends up empty, hence the empty maps. An app-pie key of [48, 262144] is removed and turns
    // cmdTabAppPie on over a stored false, while [12, 1048576] is kept and leaves the false alone.
    // The window pie's delay is filled in from the app pie's only when it is missing or no number:
    // 0.1 stays, the string "0.1" becomes 0.2.
    Dict after;
    // The line reports what the step worked out, which can differ from what is stored: with a
    // stored windowPieSwitcher of false it says "on", and the false is kept.
    std::string logged;  // the open-keys line, empty when none
  } cases[] = {
      {"a repeated everywhere list is merged entry by entry",
       {{"everywhereBundleIDs", Array{"a", "a"}}},
       std::nullopt,
       {{"pinnedBundleIDs", Array{"com.spotify.client", "com.apple.Music", "a", "a"}},
        {"windowPieSwitcher", true},
        {"shortcutsV2", Dict{}},
        {"openKeysMigrated", true}},
       "next-window switcher on, window pie's other key none"},
      {"an empty everywhere list writes the pinned list out",
       {{"everywhereBundleIDs", Array{}},
        {"pinnedBundleIDs", Array{"x"}},
        {"openKeysMigrated", true}},
       std::nullopt,
       {{"pinnedBundleIDs", Array{"x"}}, {"openKeysMigrated", true}},
       ""},
      {"an everywhere list of another type stays",
       {{"everywhereBundleIDs", "a"}, {"openKeysMigrated", true}},
       std::nullopt,
       {{"everywhereBundleIDs", "a"}, {"openKeysMigrated", true}},
       ""},
      {"the experimental switch is copied when the new one is absent",
       {{"cmdTabAppPieExperimental", false}, {"openKeysMigrated", true}},
       std::nullopt,
       {{"cmdTabAppPie", false}, {"openKeysMigrated", true}},
       ""},
      {"the experimental switch does not override the new one",
       {{"cmdTabAppPieExperimental", false}, {"cmdTabAppPie", true}, {"openKeysMigrated", true}},
       std::nullopt,
       {{"cmdTabAppPie", true}, {"openKeysMigrated", true}},
       ""},
      {"an experimental switch of another type is left alone",
       {{"cmdTabAppPieExperimental", "yes"}, {"openKeysMigrated", true}},
       std::nullopt,
       {{"cmdTabAppPieExperimental", "yes"}, {"openKeysMigrated", true}},
       ""},
      {"the window-pie default stays the pie's own key when the system's key moved",
       {{"shortcutsV2", Dict{{"windowPie", Array{50, 262144}}}}},
       symbolicHotkeys(122, 0x40000),
       {{"windowPieSwitcher", false},
        {"shortcutsV2", Dict{{"windowPie", Array{50, 262144}}}},
        {"openKeysMigrated", true}},
       "next-window switcher off, window pie's other key [50, 262144]"},
      {"no stored window-pie key means the default",
       {},
       symbolicHotkeys(122, 0x40000),
       {{"windowPieSwitcher", false},
        {"shortcutsV2", Dict{{"windowPie", Array{50, 262144}}}},
        {"openKeysMigrated", true}},
       "next-window switcher off, window pie's other key [50, 262144]"},
      {"Alt+` and Alt+Tab stored as the pies' keys stay theirs",
       {{"shortcutsV2", Dict{{"windowPie", Array{50, 1048576}}, {"appPie", Array{48, 1048576}}}}},
       std::nullopt,
       {{"windowPieSwitcher", false},
        {"shortcutsV2", Dict{{"windowPie", Array{50, 1048576}}, {"appPie", Array{48, 1048576}}}},
        {"openKeysMigrated", true}},
       "next-window switcher off, window pie's other key [50, 1048576]"},
      {"a window pie that was off stays off",
       {{"shortcutsV2", Dict{{"windowPie", Array{}}}}},
       std::nullopt,
       {{"windowPieSwitcher", false}, {"shortcutsV2", Dict{}}, {"openKeysMigrated", true}},
       "next-window switcher off, window pie's other key none"},
      {"a stored switcher setting is kept",
       {{"windowPieSwitcher", false}},
       std::nullopt,
       {{"windowPieSwitcher", false}, {"shortcutsV2", Dict{}}, {"openKeysMigrated", true}},
       "next-window switcher on, window pie's other key none"},
      {"Super+Tab as the app pie's key becomes the switcher",
       {{"shortcutsV2", Dict{{"appPie", Array{48, 262144}}}}, {"cmdTabAppPie", false}},
       std::nullopt,
       {{"cmdTabAppPie", true},
        {"windowPieSwitcher", true},
        {"shortcutsV2", Dict{}},
        {"openKeysMigrated", true}},
       "next-window switcher on, window pie's other key none"},
      {"another app-pie key stays",
       {{"shortcutsV2", Dict{{"appPie", Array{12, 1048576}}}}, {"cmdTabAppPie", false}},
       std::nullopt,
       {{"cmdTabAppPie", false},
        {"windowPieSwitcher", true},
        {"shortcutsV2", Dict{{"appPie", Array{12, 1048576}}}},
        {"openKeysMigrated", true}},
       "next-window switcher on, window pie's other key none"},
      {"the window pie inherits the app pie's delay once",
       {{"cmdTabPieDelay", 0.2}},
       std::nullopt,
       {{"cmdTabPieDelay", 0.2},
        {"windowPieDelay", 0.2},
        {"windowPieSwitcher", true},
        {"shortcutsV2", Dict{}},
        {"openKeysMigrated", true}},
       "next-window switcher on, window pie's other key none"},
      {"a stored window-pie delay is kept",
       {{"cmdTabPieDelay", 0.2}, {"windowPieDelay", 0.1}},
       std::nullopt,
       {{"cmdTabPieDelay", 0.2},
        {"windowPieDelay", 0.1},
        {"windowPieSwitcher", true},
        {"shortcutsV2", Dict{}},
        {"openKeysMigrated", true}},
       "next-window switcher on, window pie's other key none"},
      {"a window-pie delay that is no number is replaced",
       {{"cmdTabPieDelay", 0.2}, {"windowPieDelay", "0.1"}},
       std::nullopt,
       {{"cmdTabPieDelay", 0.2},
        {"windowPieDelay", 0.2},
        {"windowPieSwitcher", true},
        {"shortcutsV2", Dict{}},
        {"openKeysMigrated", true}},
       "next-window switcher on, window pie's other key none"},
      {"a mistyped shortcut map starts over",
       {{"shortcutsV2", "x"}},
       std::nullopt,
       {{"windowPieSwitcher", true}, {"shortcutsV2", Dict{}}, {"openKeysMigrated", true}},
       "next-window switcher on, window pie's other key none"},
      {"default pruning on every start",
       {{"openKeysMigrated", true},
        {"shortcutsV2", Dict{{"workspaceNumber", Array{18, 262144}},
                             {"nextWorkspace", Array{125, 262144}},
                             {"appPie", Array{}},
                             {"windowPie", Array{50, 1048576}},
                             {"workspacePie", Array{-1, 1048576}},
                             {"previousWorkspace", Array{123, 262144}}}}},
       std::nullopt,
       {{"openKeysMigrated", true},
        {"shortcutsV2",
         Dict{{"nextWorkspace", Array{125, 262144}}, {"windowPie", Array{50, 1048576}}}}},
       ""},
      {"a map with a value of another shape is not pruned",
       {{"openKeysMigrated", true},
        {"shortcutsV2", Dict{{"workspaceNumber", Array{18, 262144}}, {"x", "y"}}}},
       std::nullopt,
       {{"openKeysMigrated", true},
        {"shortcutsV2", Dict{{"workspaceNumber", Array{18, 262144}}, {"x", "y"}}}},
       ""},
      {"the migration already ran",
       {{"openKeysMigrated", true}, {"shortcutsV2", Dict{{"windowPie", Array{50, 1048576}}}}},
       std::nullopt,
       {{"openKeysMigrated", true}, {"shortcutsV2", Dict{{"windowPie", Array{50, 1048576}}}}},
       ""},
  };
  // The pruning rows near the end of the table drop entries equal to their default, an empty
  // app-pie key and a key code of -1, and keep the window pie's [50, 1048576]. A single value that
  // is not an array, like "y", stops the pruning of the whole map, so even the default
  // workspaceNumber stays.
  for (const auto& c : cases) {
    plat::sim::World w;
    for (const auto& e : c.before) w.defaults().seed(e.key, e.value);
    // Has to be in place before the store is created, since the migration reads it then.
    if (c.macKey) w.prefs().seed("com.apple.symbolichotkeys", "AppleSymbolicHotKeys", *c.macKey);
    SettingsManager::shared();
    // Taken before the second store below, so it shows the result of the first start alone.
    Dict after = w.defaults().persistentDomain();
    EXPECT_EQ(after, c.after) << c.what << ": " << describe(after);
    auto lines = w.log().find("Settings", "open keys migrated");
    if (c.logged.empty()) {
      // An empty text means that no line may be logged, not that the line is left unchecked.
      EXPECT_TRUE(lines.empty()) << c.what;
    } else {
      // Ends the whole test on failure, rows after this one included, because the next line needs
      // the element.
      ASSERT_EQ(lines.size(), 1u) << c.what;
      EXPECT_EQ(lines[0].text, "open keys migrated: " + c.logged) << c.what;
    }
    SettingsManager again;  // the next start
    // Running on its own result must be a fixed point. In the row with the moved key, for example,
    // the [50, 262144] written by the first start has to survive the pruning of the second.
    EXPECT_EQ(w.defaults().persistentDomain(), c.after) << c.what << " (second run)";
  }
}

}  // namespace
}  // namespace vemble
