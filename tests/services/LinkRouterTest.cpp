/*
 * Tests where a web link goes when the program is the one that opens it: which browser is chosen,
 * and whether the link becomes a tab, a new window in the workspace shown or an ordinary open.
 * Most routing tests call start(), install a browser, make it the default, place its windows in
 * workspaces and clear the recorded calls, then open a link and advance the clock. What happened
 * is read from the simulated desktop's calls, the "Links" log lines and, for Safari, the scripts
 * run. The clearing matters because the setup may leave records of its own.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/Text.h"
#include "services/LinkFixture.h"
#include "store/SettingsManager.h"

namespace vemble::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using Browser = LinkRouter::Browser;

TEST_F(LinkTest, BrowsersListsEachWebBrowserOnceByNameWithoutTheProgram) {
  // The program itself is an opener of web links too, and must be left out or links could be sent
  // back to it.
  installSelf();
  install("org.example.zebra", "zebra");
  // A browser must open both HTML and https links to be listed, so this one and the next don't
  // appear.
  install("com.example.links-only", "Links Only", /*html=*/false, /*https=*/true);
  install("com.example.html-only", "HTML Only", /*html=*/true, /*https=*/false);
  install("org.mozilla.firefox", "Firefox");
  // The same browser at a second place comes after the first in the desktop's order.
  web().add("org.mozilla.firefox", "/opt/Other Firefox.app");
  // ".app" is taken out of the name even in the middle, which leaves "FancyBrowser".
  install("com.example.fancy", "Fancy.appBrowser");
  install("com.example.alpha", "Alpha");
  // Sorting ignores case: by plain character codes "ALPHA" would come before "Alpha", and "zebra"
  // would still be last.
  install("com.example.alpha-upper", "ALPHA");

  EXPECT_THAT(LinkRouter::browsers(), ElementsAre(Browser{"com.example.alpha", "Alpha"},
                                                  Browser{"com.example.alpha-upper", "ALPHA"},
                                                  Browser{"com.example.fancy", "FancyBrowser"},
                                                  Browser{"org.mozilla.firefox", "Firefox"},
                                                  Browser{"org.example.zebra", "zebra"}));
}

// Which browser links go to, over what is installed, stored and the default.
struct IDCase {
  const char* name;
  std::vector<std::string> installed;
  // The browser remembered in the settings; none leaves the key unset.
  std::optional<std::string> stored;
  // When true, the program is made the default and defaultOpener is not used.
  bool programIsDefault = false;
  std::optional<std::string> defaultOpener;
  std::optional<std::string> expected;
};
class BrowserIDTest : public LinkTest, public ::testing::WithParamInterface<IDCase> {};

// The rules in order: the remembered browser if it is still installed, the system's default unless
// that is the program itself, Safari, and then the first browser by name. With nothing installed
// there is no answer.
TEST_P(BrowserIDTest, TakesTheFirstRuleThatGivesAValue) {
  const IDCase& c = GetParam();
  installSelf();
  // Names are set by hand because the last rule sorts by them: "Firefox" comes before "Google
  // Chrome", although com.google.Chrome would come first by identifier.
  for (const std::string& id : c.installed)
    install(id, id == "com.google.Chrome"  ? "Google Chrome"
                : id == "com.apple.Safari" ? "Safari"
                                           : "Firefox");
  if (c.stored) world().defaults().seed(std::string(LinkRouter::kLinkBrowserKey), *c.stored);
  web().setDefaultOpener(c.programIsDefault ? plat::apps().self().bundleID() : c.defaultOpener);
  EXPECT_EQ(LinkRouter::browserID(), c.expected);
}

// Each row makes the earlier rules fail until one applies. With Safari and Chrome installed and
// the program as default, Safari wins although "Google Chrome" sorts first, so its rule comes
// before the one by name.
INSTANTIATE_TEST_SUITE_P(
    Table, BrowserIDTest,
    ::testing::Values(
        IDCase{"StoredAndInstalled",
               {"org.mozilla.firefox", "com.google.Chrome"},
               "com.google.Chrome",
               false,
               "org.mozilla.firefox",
               "com.google.Chrome"},
        IDCase{"StoredButRemovedGivesTheDefault",
               {"org.mozilla.firefox"},
               "com.gone.Browser",
               false,
               "org.mozilla.firefox",
               "org.mozilla.firefox"},
        IDCase{"ProgramIsDefaultGivesSafari",
               {"com.apple.Safari", "com.google.Chrome"},
               std::nullopt,
               true,
               std::nullopt,
               "com.apple.Safari"},
        IDCase{"NoDefaultNoSafariGivesTheFirstByName",
               {"org.mozilla.firefox", "com.google.Chrome"},
               std::nullopt,
               false,
               std::nullopt,
               "org.mozilla.firefox"},
        IDCase{"StoredRemovedProgramDefaultGivesTheFirst",
               {"com.google.Chrome"},
               "com.gone.Browser",
               true,
               std::nullopt,
               "com.google.Chrome"},
        IDCase{"NothingInstalled", {}, "com.gone.Browser", false, std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkTest, TurningOnRemembersTheBrowserInUseAndMakesTheProgramTheDefault) {
  installSelf();
  install("org.mozilla.firefox", "Firefox");
  web().setDefaultOpener("org.mozilla.firefox");
  // An optional tells a callback that was never called from one that answered false.
  std::optional<bool> answer;
  LinkRouter::setOn(true, [&](bool on) { answer = on; });
  advance(0);
  EXPECT_EQ(answer, true);
  EXPECT_TRUE(LinkRouter::isOn());
  EXPECT_EQ(stored("linkBrowser"), Value("org.mozilla.firefox"));

  // Turning on again keeps the remembered browser.
  LinkRouter::setOn(true, [](bool) {});
  advance(0);
  // By now the program is the default, so storing the default in use once more would replace
  // Firefox with the program itself.
  EXPECT_EQ(stored("linkBrowser"), Value("org.mozilla.firefox"));

  answer.reset();
  LinkRouter::setOn(false, [&](bool on) { answer = on; });
  advance(0);
  EXPECT_EQ(answer, false);
  // Turning off hands the default back to the remembered browser.
  EXPECT_EQ(web().defaultOpener(), "org.mozilla.firefox");
  EXPECT_THAT(linkLog(), IsEmpty());
}

TEST_F(LinkTest, TurningOffWithoutABrowserChangesNothing) {
  // No browser is installed, so nothing could take over as default. The callback therefore gets
  // true, still on, without the clock moving, and the desktop is not asked for any change.
  std::string self = installSelf();
  web().setDefaultOpener(plat::apps().self().bundleID());
  std::optional<bool> answer;
  LinkRouter::setOn(false, [&](bool on) { answer = on; });
  EXPECT_EQ(answer, true);  // at once, the unchanged state
  EXPECT_THAT(web().calls(), IsEmpty());
}

TEST_F(LinkTest, ARefusedChangeIsLoggedAndTheSwitchShowsTheRealState) {
  installSelf();
  install("org.mozilla.firefox", "Firefox");
  web().setDefaultOpener("org.mozilla.firefox");
  // The desktop will turn down the change, so the callback must report the state that really holds
  // and not the one asked for.
  web().refuseDefault("not allowed");
  std::optional<bool> answer;
  LinkRouter::setOn(true, [&](bool on) { answer = on; });
  advance(0);
  EXPECT_EQ(answer, false);
  EXPECT_THAT(linkLog(), ElementsAre("default browser change refused: not allowed"));
}

TEST_F(LinkTest, FamiliesAndTheirNewWindowArgument) {
  struct Case {
    const char* id;
    LinkRouter::Family family;
    const char* argument;
  };
  // Identifiers are matched whole, both as macOS bundle identifiers and as Linux names. Chromium
  // browsers take two dashes and Firefox ones a single dash; Safari has no argument because its
  // windows are made by script.
  const Case cases[] = {
      {"com.google.Chrome", LinkRouter::Family::chromium, "--new-window"},
      {"ai.perplexity.comet", LinkRouter::Family::chromium, "--new-window"},
      {"google-chrome", LinkRouter::Family::chromium, "--new-window"},
      {"chromium", LinkRouter::Family::chromium, "--new-window"},
      {"org.mozilla.firefox", LinkRouter::Family::firefox, "-new-window"},
      {"app.zen-browser.zen", LinkRouter::Family::firefox, "-new-window"},
      {"firefox-esr", LinkRouter::Family::firefox, "-new-window"},
      {"com.apple.Safari", LinkRouter::Family::safari, ""},
      {"org.gnome.Epiphany", LinkRouter::Family::none, ""},
      {"com.google.chrome", LinkRouter::Family::none, ""},  // identifiers are case-sensitive
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(LinkRouter::family(c.id), c.family);
    EXPECT_EQ(LinkRouter::newWindowArgument(c.family), c.argument);
  }
}

TEST_F(LinkTest, WindowHereIsTheMostRecentlyFocusedUnminimisedWindowOwnedHere) {
  start();
  // Windows 0, 1 and 3 belong to the workspace shown and 2 to the other. The last one opened is in
  // front, which is why w[3] is the first answer.
  Launched app = runBrowser("org.mozilla.firefox", {active(), active(), other(), active()});
  const auto& w = app.windows;
  // None in the focus history: the first in the window list, which runs front to back.
  EXPECT_EQ(hereWindow(app.pid), w[3]);
  // Focusing 1 and then 2 gives 1, since 2 belongs elsewhere, and focusing 3 gives 3. Once 3 is
  // minimised the choice goes back to 1.
  WindowTracker::shared().noteFocused(w[1], app.pid);
  WindowTracker::shared().noteFocused(w[2], app.pid);  // another workspace's: never chosen
  EXPECT_EQ(hereWindow(app.pid), w[1]);
  WindowTracker::shared().noteFocused(w[3], app.pid);
  EXPECT_EQ(hereWindow(app.pid), w[3]);
  desk().minimise(w[3]);
  advance(0.5);
  EXPECT_EQ(hereWindow(app.pid), w[1]);
  desk().minimise(w[1]);
  // With 0, 1 and 3 minimised, only the other workspace's window is left, so there is none here.
  desk().minimise(w[0]);
  advance(0.5);
  EXPECT_EQ(hereWindow(app.pid), std::nullopt);
}

TEST_F(LinkTest, NoBrowserDropsTheLinkWithOneLine) {
  start();
  // No browser is installed, so the link has no taker: it is dropped and the log says so.
  LinkRouter::open("https://example.org/a");
  EXPECT_THAT(linkLog(), ElementsAre("link: no browser to pass it to"));
  EXPECT_THAT(web().calls(), IsEmpty());
}

struct UsualCase {
  const char* name;
  // The defaults describe a browser that could get a window here: engine running, not pinned,
  // already started. Each row of the table changes one of them.
  bool engine = true, pinned = false, running = true;
};
class UsualOpenTest : public LinkTest, public ::testing::WithParamInterface<UsualCase> {};

// Conditions that rule out a window here hand the link to the browser as usual, without a line.
TEST_P(UsualOpenTest, WhenNoWindowHereCanBeHad) {
  const UsualCase& c = GetParam();
  const std::string url = "https://example.org/a";
  start();
  std::string path = install("com.google.Chrome", "Google Chrome");
  web().setDefaultOpener("com.google.Chrome");
  // The browser's one window is in the other workspace. Without the condition under test, the
  // router would make a new window here, as NewWindowTest shows, so the ordinary open comes from
  // that condition alone.
  if (c.running) runBrowser("com.google.Chrome", {other()});
  if (c.pinned) world().defaults().seed("pinnedBundleIDs", Array{Value("com.google.Chrome")});
  // Set only now, because start() and placing the window come first with the engine running.
  Engine::setRunning(c.engine);
  world().log().clear();
  web().clearCalls();
  LinkRouter::open(url);
  advance(1);
  EXPECT_THAT(web().calls(), ElementsAre("open " + path + " " + url));
  EXPECT_THAT(linkLog(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Table, UsualOpenTest,
                         ::testing::Values(UsualCase{"EngineNotStarted", false, false, true},
                                           UsualCase{"PinnedBrowser", true, true, true},
                                           UsualCase{"BrowserNotRunning", true, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkTest, ATabInTheBrowsersWindowHere) {
  start();
  std::string path = install("org.mozilla.firefox", "Firefox");
  web().setDefaultOpener("org.mozilla.firefox");
  // Window 0 is in the other workspace and window 1 in the one shown.
  Launched app = runBrowser("org.mozilla.firefox", {other(), active()});
  web().clearCalls();
  LinkRouter::open("https://example.org/tab");
  EXPECT_THAT(linkLog(), ElementsAre("link: new tab in org.mozilla.firefox's window here"));
  // The open call names only the browser and the link, not a window. The router therefore raises
  // the window here first and passes the link on afterwards, so that the tab lands in it.
  EXPECT_THAT(web().calls(), IsEmpty());  // not before the window is raised
  advance(0.2);
  EXPECT_THAT(web().calls(), ElementsAre("open " + path + " https://example.org/tab"));
  EXPECT_EQ(desk().frontmostPid(), app.pid);
  // Skips windows of other programs; the first of the browser's two met in the stacking order must
  // be the one here.
  for (WindowID id : desk().zOrder()) {
    if (id != app.windows[0] && id != app.windows[1]) continue;
    EXPECT_EQ(id, app.windows[1]) << "the window here is raised above the browser's other";
    break;
  }
}

// The parameter is a browser's identifier and the argument its family takes for a new window.
class NewWindowTest : public LinkTest,
                      public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

TEST_P(NewWindowTest, HereWithTheFamilysArgumentBeforeTheLink) {
  const auto& [id, argument] = GetParam();
  start();
  std::string path = install(id, "Browser");
  web().setDefaultOpener(std::string(id));
  // The browser runs but has no window in the workspace shown, which is what calls for a new one.
  runBrowser(id, {other()});
  web().clearCalls();
  const std::string url = "https://example.org/-x?a=1";
  LinkRouter::open(url);
  advance(1);
  EXPECT_THAT(web().calls(), ElementsAre("new " + path + " " + argument + " " + url));
  EXPECT_THAT(linkLog(), ElementsAre("link: new window of " + std::string(id) + " here"));
}

INSTANTIATE_TEST_SUITE_P(Families, NewWindowTest,
                         ::testing::Values(std::pair{"com.google.Chrome", "--new-window"},
                                           std::pair{"org.mozilla.firefox", "-new-window"}));

TEST_F(LinkTest, AFailedNewWindowFallsBackToTheUsualOpen) {
  start();
  std::string path = install("com.google.Chrome", "Google Chrome");
  web().setDefaultOpener("com.google.Chrome");
  runBrowser("com.google.Chrome", {other()});
  // The attempt is still recorded as a "new" call, so the calls below show the failed start
  // followed by the ordinary open. The log also keeps the line written before the failure was
  // known.
  web().failNewInstance("cannot start");
  web().clearCalls();
  LinkRouter::open("https://example.org/");
  advance(1);
  EXPECT_THAT(web().calls(), ElementsAre("new " + path + " --new-window https://example.org/",
                                         "open " + path + " https://example.org/"));
  EXPECT_THAT(linkLog(),
              ElementsAre("link: new window of com.google.Chrome here",
                          "link: new window failed (cannot start); opening it as usual"));
}

TEST_F(LinkTest, ABrowserOutsideTheFamiliesOpensAsUsualWithOneLine) {
  start();
  std::string path = install("org.gnome.Epiphany", "Web");
  web().setDefaultOpener("org.gnome.Epiphany");
  // The browser runs with a window elsewhere, as in the new-window tests, so only its lack of a
  // family prevents a window here. Unlike the cases in UsualOpenTest, this one is logged.
  runBrowser("org.gnome.Epiphany", {other()});
  web().clearCalls();
  LinkRouter::open("https://example.org/");
  advance(1);
  EXPECT_THAT(web().calls(), ElementsAre("open " + path + " https://example.org/"));
  EXPECT_THAT(linkLog(), ElementsAre("link: org.gnome.Epiphany can't be asked for a window here; "
                                     "opening it as usual"));
}

// The parameter is the exit status of the script tool: 0 when Safari did as told, 1 when it
// refused.
class ScriptedTest : public LinkTest, public ::testing::WithParamInterface<int> {};

TEST_P(ScriptedTest, MakesADocumentWithTheLinkAsARunArgument) {
  const int status = GetParam();
  start();
  std::string path = install("com.apple.Safari", "Safari");
  web().setDefaultOpener("com.apple.Safari");
  runBrowser("com.apple.Safari", {other()});
  world().processes().setTool("/usr/bin/osascript", {.status = status});
  web().clearCalls();
  // The link holds quotes and words of script. It must arrive whole as the last argument, read by
  // "item 1 of argv"; pasted into the script's text, its first quote would end the string there.
  const std::string url = "https://example.org/\"; do shell script \"x";
  LinkRouter::open(url);
  advance(1);
  ASSERT_EQ(world().processes().runs().size(), 1u);
  EXPECT_THAT(world().processes().runs()[0].argv,
              ElementsAre("/usr/bin/osascript", "-e", "on run argv", "-e",
                          "tell application id \"com.apple.Safari\"", "-e",
                          "make new document with properties {URL:item 1 of argv}", "-e",
                          "activate", "-e", "end tell", "-e", "end run", url));
  // Success needs no further call. On a refusal the same link is opened as usual, and a second log
  // line follows the one written when the attempt began.
  if (status == 0) {
    EXPECT_THAT(web().calls(), IsEmpty());
    EXPECT_THAT(linkLog(), ElementsAre("link: new window of com.apple.Safari here"));
  } else {
    EXPECT_THAT(web().calls(), ElementsAre("open " + path + " " + url));
    EXPECT_THAT(linkLog(),
                ElementsAre("link: new window of com.apple.Safari here",
                            "link: Safari refused (Automation off?); opening it as usual"));
  }
}

INSTANTIATE_TEST_SUITE_P(ExitStatus, ScriptedTest, ::testing::Values(0, 1));

// Safari with a profile remembered for the workspace shown: its File menu's item for a new window
// of that profile is pressed, and the new document is then given the link.
struct ProfileCase {
  const char* name;
  std::optional<std::string> count;  // what the count script prints; none: the runner is missing
  // Exit status of the second script, which waits for the new document and gives it the link.
  int pollStatus;
  // polled says whether that second script is expected to run, and usualOpen whether the link goes
  // to the browser by an ordinary open instead.
  bool polled, usualOpen;
  std::vector<std::string> errors;  // error lines after the new-window line
};

class ProfileTest : public LinkTest, public ::testing::WithParamInterface<ProfileCase> {
 protected:
  static plat::sim::AXItemSpec menuItem(std::string title, bool enabled = true) {
    return {.role = "AXMenuItem", .title = std::move(title), .enabled = enabled};
  }
  // Apple, Safari and File menus; File offers a window of each profile.
  static std::vector<plat::sim::AXItemSpec> safariMenus() {
    // Nested as menu bar item, menu, menu items. The entries for the other windows are there so
    // that pressing the wrong one would be noticed.
    plat::sim::AXItemSpec menu{.role = "AXMenu"};
    menu.children = {menuItem("New Window"), menuItem("New Private Window"),
                     menuItem("New Work Window"), menuItem("New Home Window", false)};
    plat::sim::AXItemSpec file{.role = "AXMenuBarItem", .title = "File"};
    file.children = {menu};
    return {{.role = "AXMenuBarItem", .title = "Apple"},
            {.role = "AXMenuBarItem", .title = "Safari"},
            file};
  }
};

// The router counts Safari's documents, presses "New Work Window", then runs a script that waits
// for the count to grow and sets the new document's address. The count has to be taken before the
// press, or the script couldn't tell the new document from the old ones.
TEST_P(ProfileTest, PressesTheProfilesMenuItemAndGivesTheNewDocumentTheLink) {
  const ProfileCase& c = GetParam();
  start();
  std::string path = install("com.apple.Safari", "Safari");
  web().setDefaultOpener("com.apple.Safari");
  plat::sim::AppSpec spec = appSpec("com.apple.Safari");
  spec.name = "Safari";
  spec.profile.menuBar = safariMenus();
  Launched safari = launchWith(spec, {windowSpec("Work \u2014 News")});
  // Safari's only window is moved to the other workspace, so a new one is needed in the workspace
  // shown, which remembers the profile "Work".
  wm().assignWindow(safari.windows[0], other());
  wm().setSafariProfile(active(), "Work");
  advance(0);
  if (c.count) {
    const std::string count = *c.count;
    const int pollStatus = c.pollStatus;
    world().processes().setTool("/usr/bin/osascript",
                                {.answer = [count, pollStatus](const plat::ProcSpec& script) {
                                  plat::ProcResult r;
                                  // Both scripts use the same tool, so they are told apart by
                                  // their arguments: the count has just "-e" and one line, the
                                  // waiting script many more.
                                  const bool counting = script.args.size() == 2;
                                  r.status = counting ? 0 : pollStatus;
                                  if (counting) r.out = count;
                                  return r;
                                }});
  } else {
    world().processes().setTool("/usr/bin/osascript", {.launchError = "No such file"});
  }
  web().clearCalls();
  world().journal().clear();
  const std::string url = "https://example.org/a?b=\"c\"";
  LinkRouter::open(url);
  // The waiting script tries 40 times with a delay of 0.1 seconds, about 4 seconds at most, and
  // this goes beyond it.
  advance(6);

  const auto& runs = world().processes().runs();
  ASSERT_GE(runs.size(), 1u);
  EXPECT_THAT(runs[0].argv, ElementsAre("/usr/bin/osascript", "-e",
                                        "tell application id \"com.apple.Safari\" to count "
                                        "of documents"));
  EXPECT_NE(runs[0].thread, "main") << "the main thread never waits for a script";
  // The menu item is pressed once in every case, even when the count gave nothing usable.
  EXPECT_EQ(world().journal().countOf({"ax", "perform", "AXMenuItem \"New Work Window\" AXPress"}),
            1u);
  if (c.polled) {
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_THAT(
        runs[1].argv,
        ElementsAre("/usr/bin/osascript", "-e", "on run argv", "-e",
                    "tell application id \"com.apple.Safari\"", "-e", "repeat 40 times", "-e",
                    "if (count of documents) > (item 2 of argv as integer) then exit "
                    "repeat",
                    "-e", "delay 0.1", "-e", "end repeat", "-e",
                    "set URL of front document to item 1 of argv", "-e", "end tell", "-e",
                    "end run", url, text::trimmed(*c.count)));
  } else {
    EXPECT_EQ(runs.size(), 1u);
  }
  // The ordinary open is for cases without a usable count. When the second script fails, the link
  // is not opened again and only an error line is added.
  if (c.usualOpen)
    EXPECT_THAT(web().calls(), ElementsAre("open " + path + " " + url));
  else
    EXPECT_THAT(web().calls(), IsEmpty());
  std::vector<std::string> lines = {"link: new window of com.apple.Safari here"};
  lines.insert(lines.end(), c.errors.begin(), c.errors.end());
  EXPECT_EQ(linkLog(), lines);
}

// "+2" is accepted as a number and passed on with its sign. Empty output, a word or a tool that
// can't be started gives no count, so the waiting script is not run.
INSTANTIATE_TEST_SUITE_P(
    Counts, ProfileTest,
    ::testing::Values(ProfileCase{"Taken", "2\n", 0, true, false, {}},
                      ProfileCase{"SignedCount", "+2", 0, true, false, {}},
                      ProfileCase{"PollFailed",
                                  "2",
                                  1,
                                  true,
                                  false,
                                  {"link: Safari profile window couldn't take the link"}},
                      ProfileCase{"NoCount", "", 0, false, true, {}},
                      ProfileCase{"NotANumber", "two", 0, false, true, {}},
                      ProfileCase{"NoRunner", std::nullopt, 0, false, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkTest, WithoutARememberedProfileSafariGetsANewDocumentByScript) {
  start();
  install("com.apple.Safari", "Safari");
  web().setDefaultOpener("com.apple.Safari");
  plat::sim::AppSpec spec = appSpec("com.apple.Safari");
  spec.name = "Safari";
  // The menu bar has no File menu, and no profile is set for the workspace, so the only way to a
  // new window is the script.
  spec.profile.menuBar = {{.role = "AXMenuBarItem", .title = "Apple"}};
  Launched safari = launchWith(spec, {windowSpec("News")});
  wm().assignWindow(safari.windows[0], other());
  advance(0);
  world().processes().setTool("/usr/bin/osascript", {});
  LinkRouter::open("https://example.org/");
  advance(1);
  ASSERT_EQ(world().processes().runs().size(), 1u);
  // Index 6 is the third script line: the tool's path comes first, then each line follows its own
  // "-e". A single run also shows that no documents were counted beforehand.
  EXPECT_EQ(world().processes().runs()[0].argv[6],
            "make new document with properties {URL:item 1 of argv}");
  EXPECT_EQ(world().journal().countOf({"ax", "perform", "AXPress"}), 0u);
}

}  // namespace
}  // namespace vemble::test
