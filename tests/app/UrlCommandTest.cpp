// The URL scheme's commands on a running program: a table of URLs and what the user then sees
// (the workspaces, the active one, the display's workspace) and the log lines written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/ShellFixture.h"
#include "input/HotkeyManager.h"
#include "pie/PieMenu.h"
#include "platform/Screens.h"
#include "platform/Sync.h"
#include "services/LinkRouter.h"
#include "settings/SettingsWindowController.h"
#include "store/SettingsManager.h"

namespace vemble {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Builds names of an exact length for the limit cases: 64 characters are accepted, 65 are not.
std::string times(char c, size_t n) {
  return std::string(n, c);
}

// One row of the table. Rows are filled by position, so a new field belongs at the end with a
// default, or the existing rows shift.
struct UrlCase {
  const char* name;
  std::string url;
  std::string active;                   // the active workspace afterwards
  std::vector<std::string> workspaces;  // the list afterwards; empty: unchanged
  // Compared in full and in order: an extra line fails the row just as a missing one does, and an
  // empty list demands silence.
  std::vector<std::string> log;         // the default log's lines, every value shown
  // Turns on separate switching for each display before the URL is handled.
  bool perDisplay = false;
  // Left out, the right display is not checked at all.
  std::optional<std::string> rightDisplay;  // per display: the right display's workspace
};

// The order counts, because a number in a URL is a place in this list starting at 1: number=3
// means Work and number=1 means Main.
const std::vector<std::string> kStart = {"Main", "Mail", "Work", "Code", "Docs"};
// Logged after the command's own line. Only the display is dropped; the switch itself still
// happens.
const char* kIgnored = "URL: display ignored (Each display switches on its own is off)";

// The program runs with five workspaces, Main active; two displays side by side, the main one
// on the left.
class UrlCommandTest : public test::ShellTest, public ::testing::WithParamInterface<UrlCase> {
 protected:
  void SetUp() override {
    // Set before the launch, so that the program starts with both displays in place.
    desk().setDisplays({{1, {0, 0, 1440, 900}}, {2, {1440, 0, 1920, 1080}}});
    launchProgram();
    // Starts at 1 because the launch itself provides Main, the first name in the list.
    for (size_t i = 1; i < kStart.size(); ++i) wm().createWorkspace(kStart[i]);
    advance(1);
    // Removes the lines of the launch and the setup, since the tests compare whole logs.
    world().log().clear();
  }
  // Takes the second active display, which is the right one as set up above. The result is empty
  // if there is no list, fewer than two displays or no UUID.
  std::string rightDisplayUuid() {
    auto displays = plat::screens().activeDisplays();
    return displays && displays->size() > 1 ? displays->at(1).uuid.value_or("") : "";
  }
  // Gives "-" both for no id and for an id that is not in the list, so a wrong result shows up as
  // a plain mismatch of names.
  std::string nameOfID(const std::optional<Uuid>& id) {
    for (const Workspace& w : wm().workspaces())
      if (id && w.id == *id) return w.name;
    return "-";
  }
};

TEST_P(UrlCommandTest, Command) {
  const UrlCase& c = GetParam();
  if (c.perDisplay) {
    SettingsManager::shared().setPerDisplaySwitching(true);
    advance(1);
    // Cleared a second time, so that lines written by the change of setting do not count against
    // the row.
    world().log().clear();
  }
  app().handleURL(c.url);
  advance(1);
  EXPECT_EQ(activeName(), c.active);
  EXPECT_THAT(names(), ElementsAreArray(c.workspaces.empty() ? kStart : c.workspaces));
  EXPECT_THAT(defaultLog(), ElementsAreArray(c.log));
  // The workspace of the right display is looked up by UUID, which shows whether a command went to
  // that display or left it on Main.
  if (c.rightDisplay) {
    EXPECT_EQ(nameOfID(wm().currentWorkspace(rightDisplayUuid())), c.rightDisplay);
  }
}

// A new workspace goes to the end of the list, so the expected result is the start list with one
// name added.
std::vector<std::string> plus(std::string name) {
  std::vector<std::string> out = kStart;
  out.push_back(std::move(name));
  return out;
}

// A number that reads as an integer wins over the name: 3 goes to Work, and 9 or -1 goes nowhere
// without trying the name, while abc falls back to it. The escaped %2B2 is +2 and picks the second
// workspace. The log line shows the cleaned name and never the number, so a URL with only a number
// logs an empty name. An unknown display stops the command after its line. Each test takes its
// row's name, which must be unique and consist of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, UrlCommandTest,
    ::testing::Values(
        UrlCase{"switchByName", "vemble://switch?name=Mail", "Mail", {}, {"URL: switch name=Mail"}},
        UrlCase{"commandAnyCaseNameAnyCase",
                "vemble://SWITCH?name=mail",
                "Mail",
                {},
                {"URL: switch name=mail"}},
        UrlCase{"itemNamesAreCaseSensitive",
                "vemble://switch?Name=Mail",
                "Main",
                {},
                {"URL: switch name="}},
        UrlCase{"numberBeatsName",
                "vemble://switch?number=3&name=Mail",
                "Work",
                {},
                {"URL: switch name=Mail"}},
        UrlCase{"numberOutOfRangeGoesNowhere",
                "vemble://switch?number=9&name=Mail",
                "Main",
                {},
                {"URL: switch name=Mail"}},
        UrlCase{"numberNotANumberFallsBackToName",
                "vemble://switch?number=abc&name=Mail",
                "Mail",
                {},
                {"URL: switch name=Mail"}},
        UrlCase{"numberWithPlus", "vemble://switch?number=%2B2", "Mail", {}, {"URL: switch name="}},
        UrlCase{"numberZero", "vemble://switch?number=0", "Main", {}, {"URL: switch name="}},
        UrlCase{"numberMinusOne",
                "vemble://switch?number=-1&name=Mail",
                "Main",
                {},
                {"URL: switch name=Mail"}},
        UrlCase{"controlCharactersRemoved",
                "vemble://switch?name=%07Ma%0Ail%E2%80%8B",
                "Mail",
                {},
                {"URL: switch name=Mail"}},
        UrlCase{"newCreatesAndSwitches",
                "vemble://new?name=%20Music%09",
                "Music",
                plus("Music"),
                {"URL: new name=Music"}},
        UrlCase{
            "newExistingSwitches", "vemble://new?name=WORK", "Work", {}, {"URL: new name=WORK"}},
        UrlCase{"newBlankNameStopsAfterItsLine",
                "vemble://new?name=%09%09%0A",
                "Main",
                {},
                {"URL: new name="}},
        UrlCase{"name64Accepted",
                "vemble://new?name=" + times('a', 64),
                times('a', 64),
                plus(times('a', 64)),
                {"URL: new name=" + times('a', 64)}},
        UrlCase{"name65IgnoredSilently", "vemble://new?name=" + times('a', 65), "Main", {}, {}},
        UrlCase{"deleteByName",
                "vemble://delete?name=Work",
                "Main",
                {"Main", "Mail", "Code", "Docs"},
                {"URL: delete name=Work"}},
        UrlCase{"deleteMainRefused", "vemble://delete?number=1", "Main", {}, {"URL: delete name="}},
        UrlCase{
            "deleteNothing", "vemble://delete?name=Nope", "Main", {}, {"URL: delete name=Nope"}},
        UrlCase{
            "unknownCommand", "vemble://launch?name=Mail", "Main", {}, {"URL: launch name=Mail"}},
        UrlCase{"otherScheme", "mailto:someone@example.com", "Main", {}, {}},
        UrlCase{"noScheme", "switch?name=Mail", "Main", {}, {}},
        UrlCase{
            "malformedEscape", "vemble://switch?name=%ZZMail", "Main", {}, {"URL: switch name="}},
        UrlCase{"displayIgnoredWhileOneLayout",
                "vemble://switch?name=Mail&display=secondary",
                "Mail",
                {},
                {"URL: switch name=Mail", kIgnored}},
        UrlCase{"displaySecondary",
                "vemble://switch?name=Mail&display=secondary",
                "Mail",
                {},
                {"URL: switch name=Mail"},
                true,
                "Mail"},
        UrlCase{"displayByNumber",
                "vemble://switch?name=Code&display=2",
                "Code",
                {},
                {"URL: switch name=Code"},
                true,
                "Code"},
        UrlCase{"displayMainLeavesTheRightOne",
                "vemble://switch?name=Code&display=main",
                "Code",
                {},
                {"URL: switch name=Code"},
                true,
                "Main"},
        UrlCase{"displayNotThere",
                "vemble://switch?name=Mail&display=3",
                "Main",
                {},
                {"URL: switch name=Mail", "URL: unknown display 3"},
                true,
                "Main"},
        UrlCase{"newOnAMissingDisplayCreatesNothing",
                "vemble://new?name=Music&display=9",
                "Main",
                {},
                {"URL: new name=Music", "URL: unknown display 9"},
                true,
                "Main"},
        UrlCase{"displayWithoutValue",
                "vemble://switch?name=Mail&display",
                "Mail",
                {},
                {"URL: switch name=Mail"}}),
    [](const auto& test) { return std::string(test.param.name); });

// Reuses the start with five workspaces for tests that need several URLs or other checks. It is a
// class of its own because googletest does not allow TEST_F and TEST_P in one suite. These tests
// have no row, so they must not call GetParam().
class UrlCommandMoreTest : public UrlCommandTest {};

TEST_F(UrlCommandMoreTest, ADisplayNamedByItsUuidInAnyCase) {
  // Without this setting the display item would be ignored.
  SettingsManager::shared().setPerDisplaySwitching(true);
  advance(1);
  std::string uuid = rightDisplayUuid();
  // An empty UUID would turn the URL below into one with no display value, which tests something
  // else.
  ASSERT_FALSE(uuid.empty());
  std::string lower = uuid;
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which a plain char can hold.
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  app().handleURL("vemble://switch?name=Docs&display=" + lower);
  advance(1);
  EXPECT_EQ(nameOfID(wm().currentWorkspace(uuid)), "Docs");
  // The left display must stay on Main: the command reached only the display it named.
  EXPECT_EQ(nameOfID(wm().currentWorkspace(plat::screens().activeDisplays()->at(0).uuid)), "Main");
}

TEST_F(UrlCommandMoreTest, NewStopsSilentlyAtTwentyWorkspaces) {
  // Five workspaces exist, so 6 to 20 adds fifteen and reaches exactly twenty.
  for (int i = 6; i <= 20; ++i) wm().createWorkspace("W" + std::to_string(i));
  advance(1);
  world().log().clear();
  app().handleURL("vemble://new?name=Music");
  // At the limit, not even the usual line for the command is written, as with a name of 65
  // characters.
  EXPECT_THAT(defaultLog(), IsEmpty());
  EXPECT_EQ(wm().workspaces().size(), 20u);
  // An existing name still switches.
  app().handleURL("vemble://new?name=work");
  EXPECT_EQ(activeName(), "Work");
}

TEST_F(UrlCommandMoreTest, Assign) {
  // Reads the stored rules anew at each use, so every check sees the result of the command just
  // before it.
  auto rules = [&] { return storedAppRules(); };
  Uuid mail = named("Mail").id;
  // A rule is stored by the workspace's id, and naming the workspace by number further down gives
  // the same kind of entry.
  app().handleURL("vemble://assign?app=com.apple.Safari&name=Mail");
  EXPECT_EQ(rules()["com.apple.Safari"], mail.string());
  app().handleURL("vemble://assign?app=com.apple.Safari&number=");  // an empty number clears
  EXPECT_FALSE(rules().contains("com.apple.Safari"));
  app().handleURL("vemble://assign?app=com.apple.Safari&number=3");
  EXPECT_EQ(rules()["com.apple.Safari"], named("Work").id.string());
  // With neither name nor number, the command clears the rule too, like the empty number above.
  // This gives the second "cleared" line below.
  app().handleURL("vemble://assign?app=com.apple.Safari");
  // A name that matches no workspace is an error and not a request to clear.
  app().handleURL("vemble://assign?app=com.apple.Safari&name=Nope");
  // An empty app counts as a missing one, so this URL and the next give the same message.
  app().handleURL("vemble://assign?app=&name=Mail");
  app().handleURL("vemble://assign?name=Mail");
  app().handleURL("vemble://assign?app=com.apple.Music&name=Mail");  // pinned by default
  // Each URL also writes its general line with " name=" in it. Leaving those out keeps just the
  // outcomes, one for each of the eight commands.
  std::vector<std::string> lines;
  for (const std::string& l : defaultLog("URL: assign"))
    if (l.find(" name=") == std::string::npos) lines.push_back(l);
  EXPECT_THAT(lines,
              ElementsAre("URL: assign com.apple.Safari -> Mail: done",
                          "URL: assign com.apple.Safari cleared",
                          "URL: assign com.apple.Safari -> Work: done",
                          "URL: assign com.apple.Safari cleared",
                          "URL: assign: no such workspace for com.apple.Safari",
                          "URL: assign needs app=<bundle id>", "URL: assign needs app=<bundle id>",
                          "URL: assign com.apple.Music -> Mail: refused"));
  EXPECT_EQ(world().log().find("", "needs app").front().level, plat::Level::Error);
  EXPECT_EQ(world().log().find("", "no such workspace").front().level, plat::Level::Error);
  // Names are private in the URL line, public in the assign lines.
  EXPECT_EQ(world().log().find("", "URL: assign com.apple.Safari -> Mail").front().redacted,
            "URL: assign com.apple.Safari -> Mail: done");
  // The redacted form of the same entry hides the name, although the outcome line checked above
  // shows it.
  EXPECT_EQ(world().log().find("", "URL: assign name=Mail").front().redacted,
            "URL: assign name=<private>");
}

TEST_F(UrlCommandMoreTest, MoveTakesTheFrontWindow) {
  Launched editor = launchWith(appSpec("com.example.Editor"), {windowSpec("Draft")});
  desk().activate(editor.pid);
  advance(1);
  WindowID draft = editor.windows.at(0);
  // The window must start in Main, or the move below would prove nothing.
  ASSERT_EQ(wm().owner(draft), wm().mainWorkspaceID());
  // The value 0 for follow moves the window but leaves the user where they are. Without the item,
  // as further down, the user goes along.
  app().handleURL("vemble://move?name=Mail&follow=0");
  advance(1);
  EXPECT_EQ(wm().owner(draft), named("Mail").id);
  EXPECT_EQ(activeName(), "Main");  // the user stays
  // The window left the workspace shown: nothing of Main is left to move.
  app().handleURL("vemble://move?name=Code");
  advance(1);
  // Draft stays in Mail: the command acts on a window of the workspace shown and does not fetch
  // one from another.
  EXPECT_EQ(wm().owner(draft), named("Mail").id);
  // A second window of the front application, here: it moves and the user follows it.
  WindowID notes = open(editor.pid, "Notes");
  // The application now has two windows, so the focus is set to make Notes the one that moves.
  desk().setFocusedWindow(notes);
  advance(1);
  app().handleURL("vemble://move?name=Code");
  advance(1);
  EXPECT_EQ(wm().owner(notes), named("Code").id);
  EXPECT_EQ(activeName(), "Code");
  // Moving to the workspace shown does nothing.
  app().handleURL("vemble://move?number=4");
  advance(1);
  EXPECT_EQ(wm().owner(notes), named("Code").id);
}

TEST_F(UrlCommandMoreTest, Pie) {
  PieMenu& pie = PieMenu::shared();
  HotkeyManager& hk = HotkeyManager::shared();
  // Asks for the session at each use, since the URLs open, change and end it between the checks.
  auto session = [&] { return hk.session(); };
  app().handleURL("vemble://pie?open=App&held");
  // Fatal, because the following lines read the session's fields. No time has to pass: the pie
  // opens within the call.
  ASSERT_TRUE(session().has_value());
  EXPECT_EQ(session()->release, HotkeyManager::ReleaseKey::key(-1));
  EXPECT_EQ(session()->kind, PieKind::app());
  // A held pie is not sticky: it lasts until its key is let go, which the letgo URL below stands
  // for.
  EXPECT_FALSE(session()->sticky);
  EXPECT_EQ(pie.kind(), PieKind::app());
  EXPECT_THAT(world().log().find("Hotkeys", "scripted pie open"), ::testing::SizeIs(1));
  EXPECT_EQ(world().log().find("Hotkeys", "scripted pie open").front().text,
            "scripted pie open (held)");
  app().handleURL("vemble://pie?letgo");
  advance(0.5);
  // Let go as if its key had been released: the hold is over (what the pie does then is its own).
  EXPECT_EQ(world().log().count("Hotkeys", "scripted pie: key let go"), 1u);
  // Both outcomes are accepted: the session has ended, or it lives on as a sticky one.
  EXPECT_TRUE(!session() || session()->sticky);

  app().handleURL("vemble://pie?open=workspace&x=100&y=50");
  ASSERT_TRUE(session().has_value());
  // Without the held item, the pie is sticky and stays open with no key involved.
  EXPECT_TRUE(session()->sticky);
  // The y in the URL counts down from the top, while the origin counts up from the bottom: 900 -
  // 50 = 850.
  EXPECT_EQ(pie.origin(), (ScreenPoint{100, 850}));  // 900 pt tall primary screen
  app().handleURL("vemble://pie?flip&close");        // the flip decides: nothing
  // When flip and close come together, close is not carried out, so the session must still be
  // there.
  EXPECT_TRUE(session().has_value());
  app().handleURL("vemble://pie?close");
  advance(0.5);
  // Checked after half a second, which gives the pie time to go away. Both the session and the pie
  // itself must be gone.
  EXPECT_FALSE(session().has_value());
  EXPECT_FALSE(pie.hasPie());
}

TEST_F(UrlCommandMoreTest, SettingsAndEverythingElseBeforeTheEngineStarts) {
  // With the engine stopped, the settings commands still work, while switch writes its line and
  // changes nothing.
  Engine::setRunning(false);
  app().handleURL("vemble://settings?tab=keyboard");
  app().handleURL("vemble://settings");
  // An unknown page still opens the window, just without picking a page, the same as giving no
  // tab.
  app().handleURL("vemble://settings?tab=nonsense");
  app().handleURL("vemble://switch?name=Mail");
  EXPECT_THAT(SettingsWindowController::shared().shown(),
              ElementsAre(SettingsPane::keyboard, std::nullopt, std::nullopt));
  EXPECT_EQ(activeName(), "Main");
  // The tab is not part of the line, so all three settings commands log the same text.
  EXPECT_THAT(defaultLog(), ElementsAre("URL: settings name=", "URL: settings name=",
                                        "URL: settings name=", "URL: switch name=Mail"));
}

TEST_F(UrlCommandMoreTest, LinksGoToTheRouterWithoutALine) {
  app().handleURL("https://example.com/page?x=1");
  // The scheme in capitals must count as a web link too, which is why two router lines are
  // expected.
  app().handleURL("HTTP://example.com");
  // No browser is installed here: the router says so once per link.
  EXPECT_EQ(world().log().count("Links", "link: no browser to pass it to"), 2u);
  // Links leave no URL line in the default log, so the addresses a user opens are not written
  // there.
  EXPECT_THAT(defaultLog(), IsEmpty());
}

TEST_F(UrlCommandMoreTest, SettingsPageNames) {
  // Case, spaces and signs do not matter, so "hot-keys" and "Pie Look & Feel" are found. Other
  // words for a page work too, such as "shortcuts" for the keyboard page, and so does a shortened
  // name. "work" has to give the workspaces page, although "workspace pie" begins the same way.
  // "--" has no letters to match and gives no page, like the empty name.
  const std::vector<std::pair<std::string, std::optional<SettingsPane>>> table = {
      {"keyboard", SettingsPane::keyboard},
      {"Keyboard", SettingsPane::keyboard},
      {"shortcuts", SettingsPane::keyboard},
      {"hot-keys", SettingsPane::keyboard},
      {"pie", SettingsPane::pieLook},
      {"Pie Look & Feel", SettingsPane::pieLook},
      {"freeze", SettingsPane::smartFreeze},
      {"smartFreeze", SettingsPane::smartFreeze},
      {"pinned apps", SettingsPane::pinned},
      {"workspace pie", SettingsPane::workspacePie},
      {"work", SettingsPane::workspaces},
      {"app", SettingsPane::appPie},
      {"about", SettingsPane::about},
      {"GENERAL", SettingsPane::general},
      {"", std::nullopt},
      {"--", std::nullopt},
      {"nonsense", std::nullopt}};
  // The name is added to the message, since all rows share this one line and a failure would not
  // show which of them it was.
  for (const auto& [name, pane] : table) EXPECT_EQ(SettingsPanes::named(name), pane) << name;
}

}  // namespace
}  // namespace vemble
