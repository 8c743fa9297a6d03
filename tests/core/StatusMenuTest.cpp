/*
 * Tests the status menu and the main menu as plain data, without showing either. base() fills an
 * Inputs, a test changes the few fields it is about, and StatusMenu turns them into a list of
 * entries. line() flattens an entry to one string, so a whole menu compares as a list of strings
 * and an extra, missing or moved item fails the test. Two tables of cases drive the number keys
 * and the items for the front application. What the strings leave out, such as badges and
 * represented ids, is checked on the entries themselves.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/StatusMenu.h"

namespace vemble {
// Named: the folder compiles as one unit, and its neighbours use the same short names.
namespace status_menu_test {
namespace {

using StatusMenu::Badge;
using StatusMenu::Entry;
using StatusMenu::FrontApp;
using StatusMenu::Inputs;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr uint64_t kCmd = StatusMenu::kCommand, kOpt = StatusMenu::kOption,
                   kCtrl = StatusMenu::kControl, kShift = StatusMenu::kShift;
// The digit keys 1 to 9 of the platform's key codes.
const std::set<int64_t> kDigits = {18, 19, 20, 21, 23, 22, 26, 28, 25};

// Keep n within 0 to 99. The last group is ten zeros plus two digits, so id(9) ends in 09 and
// id(10) in 10, while 100 would make 13 digits, and the parse result is dereferenced unchecked.
Uuid id(int n) {
  return *Uuid::parse("00000000-0000-0000-0000-0000000000" + std::string(n < 10 ? "0" : "") +
                      std::to_string(n));
}

// n workspaces: Main, then "W2", "W3", … with colours 0, 1, …
Inputs base(int n = 2) {
  Inputs in;
  in.workspaces.push_back({id(1), "Main", -1});
  // Starts at 2 because Main is already in the list, so base(10) ends with W10 in colour 8.
  for (int i = 2; i <= n; ++i)
    in.workspaces.push_back({id(i), "W" + std::to_string(i), static_cast<int64_t>(i - 2)});
  in.active = id(1);
  in.digitKeys = kDigits;
  in.selfBundleID = "com.vemble.app";
  in.ignoredBundleIDs = {"com.vemble.app", "com.apple.dock"};
  // The front application cases lean on this list: Music is pinned and gets a check mark, Safari
  // is not.
  in.pinned = {"com.spotify.client", "com.apple.Music"};
  // Must be true here, or the update item in the tail would gain "|off" and no longer match kTail.
  in.updaterCanCheck = true;
  return in;
}

// One line per item: "title|action|mods+key shown|✓|enabled" ("-" for a separator).
std::string line(const Entry& e) {
  if (e.separator) return "-";
  std::ostringstream os;
  os << e.title << '|' << e.action;
  // Modifiers without a key leave no trace in the string. With a key, the symbols come in this
  // fixed order, followed by the stored key and the text shown. The expected strings fix the
  // translation: ⌃ shows as Super, ⌥ as Ctrl, ⌘ as Alt, so ⌥⌘h reads Ctrl+Alt+H.
  if (!e.key.empty()) {
    os << '|';
    if (e.modifiers & kCtrl) os << "⌃";
    if (e.modifiers & kOpt) os << "⌥";
    if (e.modifiers & kShift) os << "⇧";
    if (e.modifiers & kCmd) os << "⌘";
    // The stored flags, then what the menu shows.
    os << e.key << ' ' << e.keyText;
  }
  // From here on only departures from the usual entry are written. One that is enabled, unchecked,
  // without a warning and sent to the delegate ends after its action or key.
  if (e.checked) os << "|✓";
  if (!e.enabled) os << "|off";
  if (e.warning) os << "|orange";
  if (!e.toDelegate) os << "|chain";
  return os.str();
}

// Does not descend into submenus; the main menu test calls it once for each submenu.
std::vector<std::string> lines(const std::vector<Entry>& menu) {
  std::vector<std::string> out;
  for (const Entry& e : menu) out.push_back(line(e));
  return out;
}

// The tail owns the separator in front of it, so the lists passed to with() must not end in "-".
const std::vector<std::string> kTail = {"-",
                                        "Check for Updates…|checkForUpdates",
                                        "Send Feedback…|sendFeedback",
                                        "Vemble Guide|openGuide",
                                        "Settings…|openSettings|⌘, Alt+,",
                                        "Quit Vemble|terminate:|⌘q Alt+Q|chain"};

std::vector<std::string> with(std::vector<std::string> head,
                              std::vector<std::string> tail = kTail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Front application, pending version, trust and number shortcut keep their defaults, so this also
// pins that the defaults add no items and no keys.
TEST(StatusMenuTest, PlainMenu) {
  EXPECT_THAT(lines(StatusMenu::statusMenu(base())),
              ElementsAreArray(with({"Main|switchWorkspace:", "W2|switchWorkspace:", "-",
                                     "New Workspace…|newWorkspace",
                                     "Manage Workspaces…|openWorkspaceSettings"})));
}

TEST(StatusMenuTest, WorkspaceItemsCarryTheirBadgeAndId) {
  Inputs in = base(3);
  in.active = id(3);
  // Has to reach the last field of all three badges, whichever workspace is active.
  in.dark = true;
  auto menu = StatusMenu::statusMenu(in);
  ASSERT_GE(menu.size(), 3u);
  EXPECT_EQ(menu[0].badge, (Badge{1, -1, false, true}));
  EXPECT_EQ(menu[1].badge, (Badge{2, 0, false, true}));
  EXPECT_EQ(menu[2].badge, (Badge{3, 1, true, true}));  // current: the ring
  EXPECT_EQ(std::get<Uuid>(menu[2].represented), id(3));
  for (const Entry& e : menu) EXPECT_FALSE(e.checked) << e.title;  // never a check mark
}

TEST(StatusMenuTest, UpdateAndPermissionItemsComeFirst) {
  Inputs in = base();
  in.pendingVersion = "2.1";
  in.trusted = false;
  auto l = lines(StatusMenu::statusMenu(in));
  ASSERT_GE(l.size(), 5u);
  // Each of the two leading items brings its own separator, which puts the first workspace at
  // index 4. The rest of the menu is not compared here.
  EXPECT_THAT(std::vector<std::string>(l.begin(), l.begin() + 5),
              ElementsAre("Update to Vemble 2.1…|checkForUpdates", "-",
                          "⚠ Grant Accessibility Access…|openAXSettings|orange", "-",
                          "Main|switchWorkspace:"));
}

TEST(StatusMenuTest, TheUpdateCheckIsEnabledOnlyWhenTheUpdaterCanCheck) {
  Inputs in = base();
  in.pendingVersion = "2.1";
  in.updaterCanCheck = false;
  // With a version pending, two entries carry this action, the one at the top and the one in the
  // tail, and both must be disabled. Separators count as enabled.
  for (const Entry& e : StatusMenu::statusMenu(in))
    EXPECT_EQ(e.enabled, e.separator || e.action != "checkForUpdates") << e.title;
  // The second argument matters for the update action alone: switching workspaces stays valid when
  // it is false.
  EXPECT_TRUE(StatusMenu::validate("checkForUpdates", true));
  EXPECT_FALSE(StatusMenu::validate("checkForUpdates", false));
  EXPECT_TRUE(StatusMenu::validate("switchWorkspace:", false));
}

struct KeyCase {
  const char* name;
  std::optional<std::pair<int64_t, uint64_t>> shortcut;
  std::string first, ninth, tenth;  // the key text of items 1, 9 and 10
};

class StatusMenuKeysTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(StatusMenuKeysTest, NumberKeys) {
  // Ten workspaces, one more than there are digit keys, so that the last item shows what happens
  // past 9.
  Inputs in = base(10);
  // The shortcut has to be on a digit key, but which digit does not matter: with 19, the key for
  // 2, the first item still shows 1. Only the modifiers carry over.
  in.workspaceNumber = GetParam().shortcut;
  auto menu = StatusMenu::statusMenu(in);
  // Returns what follows the second bar: "Main|switchWorkspace:|⌃1 Super+1" gives "⌃1 Super+1",
  // and a line with just title and action gives an empty string. A stray "✓" or "off" would come
  // back too and fail the comparison.
  auto key = [&](size_t i) {
    std::string l = line(menu[i]);
    size_t bar = l.find('|', l.find('|') + 1);
    return bar == std::string::npos ? std::string() : l.substr(bar + 1);
  };
  EXPECT_EQ(key(0), GetParam().first);
  EXPECT_EQ(key(8), GetParam().ninth);
  EXPECT_EQ(key(9), GetParam().tenth);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StatusMenuKeysTest,
    ::testing::Values(
        KeyCase{"controlDigit", std::pair<int64_t, uint64_t>{18, kCtrl}, "⌃1 Super+1", "⌃9 Super+9",
                ""},
        KeyCase{"allFourModifiers",
                std::pair<int64_t, uint64_t>{19, kCtrl | kOpt | kShift | kCmd | 0x800000},
                "⌃⌥⇧⌘1 Ctrl+Alt+Shift+Super+1", "⌃⌥⇧⌘9 Ctrl+Alt+Shift+Super+9", ""},
        KeyCase{"shiftAloneShowsNone", std::pair<int64_t, uint64_t>{18, kShift}, "", "", ""},
        KeyCase{"letterKey", std::pair<int64_t, uint64_t>{0, kCtrl}, "", "", ""},
        KeyCase{"zeroKeyIsNoDigit", std::pair<int64_t, uint64_t>{29, kCtrl}, "", "", ""},
        KeyCase{"modifierOnly", std::pair<int64_t, uint64_t>{-2, kCtrl | kOpt}, "", "", ""},
        KeyCase{"capsLock", std::pair<int64_t, uint64_t>{-1, kCmd}, "", "", ""},
        KeyCase{"noShortcut", std::nullopt, "", "", ""}),
    [](const auto& test) { return std::string(test.param.name); });

struct FrontCase {
  const char* name;
  std::optional<FrontApp> front;
  std::optional<Uuid> rule;
  std::vector<std::string> items;  // between "Manage Workspaces…" and the tail
};

class StatusMenuFrontTest : public ::testing::TestWithParam<FrontCase> {};

TEST_P(StatusMenuFrontTest, FrontApplicationItems) {
  Inputs in = base();
  // W2 is active, so the rule item names W2. A rule for id(2) checks it, and one for id(1) leaves
  // it unchecked.
  in.active = id(2);
  in.front = GetParam().front;
  in.frontRule = GetParam().rule;
  // For an application in this list the pin item speaks of its settings, while the rule item keeps
  // the plain name.
  in.menuBarBundleIDs = {"com.bjango.istat"};
  auto l = lines(StatusMenu::statusMenu(in));
  std::vector<std::string> head = {"Main|switchWorkspace:", "W2|switchWorkspace:", "-",
                                   "New Workspace…|newWorkspace",
                                   "Manage Workspaces…|openWorkspaceSettings"};
  head.insert(head.end(), GetParam().items.begin(), GetParam().items.end());
  // The whole menu is compared, so a case with no items also proves that no lone separator is left
  // behind.
  EXPECT_THAT(l, ElementsAreArray(with(head)));
}

INSTANTIATE_TEST_SUITE_P(
    Table, StatusMenuFrontTest,
    ::testing::Values(
        FrontCase{"noFront", std::nullopt, std::nullopt, {}},
        FrontCase{"regularApp",
                  FrontApp{"com.apple.Safari", "Safari", true},
                  std::nullopt,
                  {"-", "Pin Safari to All Workspaces|togglePinned:",
                   "Always Open Safari in W2|toggleAppRule:"}},
        FrontCase{"ruleHere",
                  FrontApp{"com.apple.Safari", "Safari", true},
                  id(2),
                  {"-", "Pin Safari to All Workspaces|togglePinned:",
                   "Always Open Safari in W2|toggleAppRule:|✓"}},
        FrontCase{"ruleElsewhereUnchecked",
                  FrontApp{"com.apple.Safari", "Safari", true},
                  id(1),
                  {"-", "Pin Safari to All Workspaces|togglePinned:",
                   "Always Open Safari in W2|toggleAppRule:"}},
        FrontCase{"pinnedHasNoRuleItem",
                  FrontApp{"com.apple.Music", "Music", true},
                  std::nullopt,
                  {"-", "Pin Music to All Workspaces|togglePinned:|✓"}},
        FrontCase{"noNameUsesBundleID",
                  FrontApp{"org.example.tool", std::nullopt, true},
                  std::nullopt,
                  {"-", "Pin org.example.tool to All Workspaces|togglePinned:",
                   "Always Open org.example.tool in W2|toggleAppRule:"}},
        FrontCase{"menuBarAppSettings",
                  FrontApp{"com.bjango.istat", "iStat", true},
                  std::nullopt,
                  {"-", "Pin iStat Settings to All Workspaces|togglePinned:",
                   "Always Open iStat in W2|toggleAppRule:"}},
        FrontCase{"ourselves", FrontApp{"com.vemble.app", "Vemble", true}, std::nullopt, {}},
        FrontCase{"ignoredSystemApp", FrontApp{"com.apple.dock", "Dock", true}, std::nullopt, {}},
        FrontCase{"noDockIcon", FrontApp{"com.example.agent", "Agent", false}, std::nullopt, {}},
        FrontCase{"noBundleID", FrontApp{std::nullopt, "Tool", true}, std::nullopt, {}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(StatusMenuTest, NoRuleItemWithoutAnActiveWorkspace) {
  Inputs in = base();
  in.active = id(9);  // not in the list
  in.front = FrontApp{"com.apple.Safari", "Safari", true};
  // The item's title names the active workspace, so without one in the list there is nothing to
  // offer. Whether the pin item appears is left open.
  for (const Entry& e : StatusMenu::statusMenu(in)) EXPECT_NE(e.action, "toggleAppRule:");
}

TEST(StatusMenuTest, MainMenu) {
  auto menu = StatusMenu::mainMenu();
  std::vector<std::string> titles;
  for (const Entry& e : menu) titles.push_back(e.title);
  EXPECT_THAT(titles, ElementsAre("Vemble", "Edit", "Window", "Help"));
  // Must stop the test on failure, because the submenus are reached by index below.
  ASSERT_EQ(menu.size(), 4u);
  // About and Settings go to the delegate under their own action names, openSettingsFromMenu here
  // against openSettings in the status menu. The items marked "chain" do not go to the delegate.
  EXPECT_THAT(
      lines(menu[0].submenu),
      ElementsAre("About Vemble|openAboutFromMenu", "-", "Settings…|openSettingsFromMenu|⌘, Alt+,",
                  "-", "Hide Vemble|hide:|⌘h Alt+H|chain",
                  "Hide Others|hideOtherApplications:|⌥⌘h Ctrl+Alt+H|chain",
                  "Show All|unhideAllApplications:|chain", "-",
                  "Quit Vemble|terminate:|⌘q Alt+Q|chain"));
  EXPECT_THAT(lines(menu[1].submenu),
              ElementsAre("Undo|undo:|⌘z Alt+Z|chain", "Redo|redo:|⇧⌘z Alt+Shift+Z|chain", "-",
                          "Cut|cut:|⌘x Alt+X|chain", "Copy|copy:|⌘c Alt+C|chain",
                          "Paste|paste:|⌘v Alt+V|chain", "Select All|selectAll:|⌘a Alt+A|chain"));
  EXPECT_THAT(lines(menu[2].submenu), ElementsAre("Close|performClose:|⌘w Alt+W|chain",
                                                  "Minimize|performMiniaturize:|⌘m Alt+M|chain"));
  EXPECT_THAT(lines(menu[3].submenu), ElementsAre("Vemble Guide|openGuide"));
}

}  // namespace
}  // namespace status_menu_test
}  // namespace vemble
