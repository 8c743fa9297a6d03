// The Keyboard page on the simulated desktop: which sections it shows for which keys, the titles
// that follow what deleting does, the Caps Lock finding with its way to Input Monitoring, and the
// Hyper Key numbers switch reaching the keys at once.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "input/core/CapsLockCore.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/SimFiles.h"
#include "platform/sim/SimInputDevices.h"
#include "settings/PageModels.h"
#include "settings/Pages.h"
#include "settings/SettingsFixture.h"

namespace vemble::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using A = HotkeyAction;
using P = SettingsPane;
using Finding = CapsLockCore::Finding;
using Blocked = CapsLockCore::Blocked;

class KeyboardPage : public SettingsTest {
 public:
  // The headers of the page's sections, in order.
  std::vector<std::string> headers() {
    std::vector<std::string> out;
    for (const plat::FormNode& s : win().page().children.at(1).children)
      if (!s.children.empty() && s.children.front().style == plat::FormNode::Style::section)
        out.push_back(s.children.front().text);
    return out;
  }
  // The texts of the section with this header.
  std::string sectionTexts(const std::string& header) {
    for (const plat::FormNode& s : win().page().children.at(1).children)
      if (!s.children.empty() && s.children.front().text == header)
        return plat::sim::SimFormWindow::texts(s);
    ADD_FAILURE() << "no section " << header;
    return {};
  }
  // The Caps Lock line, "" when none is shown.
  std::string capsLine() {
    const plat::FormNode* n = plat::sim::SimFormWindow::find(win().page(), "kb.caps");
    return n ? plat::sim::SimFormWindow::texts(*n) : "";
  }
  int listenRequests() {
    return static_cast<int>(world().journal().matching({"input", "listen", "request"}).size());
  }
  int listenSettingsShown() {
    return static_cast<int>(world().journal().matching({"input", "listen", "openSettings"}).size());
  }
  // Hyperkey makes Caps Lock a hyper key: a finding the program cannot see past by itself.
  void hyperkeyRuns() { launchReady("com.knollsoft.Hyperkey"); }
  // Karabiner-Elements runs, with no Caps Lock rule of its own.
  void karabinerRuns() {
    world().files().put("/Users/tester/.config/karabiner/karabiner.json", "{\"profiles\": []}");
    world().processTable().spawn("karabiner_grabber");
  }
  // Lets the Caps Lock check finish and its report reach the page.
  void settle() { advance(0.1); }
  int active() {
    WorkspaceManager& wm = WorkspaceManager::shared();
    const auto& list = wm.workspaces();
    for (size_t i = 0; i < list.size(); ++i)
      if (wm.activeWorkspaceID() == list[i].id) return static_cast<int>(i) + 1;
    return 0;
  }
};

const std::vector<std::string> kAllSections = {"Open the Pies",  "Go to a Workspace",
                                               "In Every Pie",   "In the Workspace Pie",
                                               "In the App Pie", "In the Window Pie"};

TEST_F(KeyboardPage, ShowsEverySectionWhileEachPieHasAKey) {
  open(P::keyboard);
  EXPECT_EQ(headers(), kAllSections);
  // Every key inside a pie is listed once.
  const std::string texts = page();
  for (const char* title :
       {"Select the hovered item", "Rename the workspace under the pointer",
        "Open its apps that aren't running", "Hide or show the selected app",
        "Close its windows here, keep the app running (its red ✕)",
        "Close its most recent window here",
        "Quit the selected app (if it's open in other workspaces, only closes it here)",
        "Pin or unpin the selected app (all workspaces)",
        "Keep the selected app in this workspace (or stop)",
        "Open this workspace's apps that aren't running",
        "Minimize the selected window, or bring it back", "Close the selected window (its red ✕)"})
    EXPECT_THAT(texts, HasSubstr(std::string(title) + "\n")) << title;
  EXPECT_THAT(sectionTexts("Go to a Workspace"),
              HasSubstr("Hyper Key + 1–9 goes to a workspace\nWith Raycast's Hyper Key on Caps "
                        "Lock. While on, Raycast can't use Hyper + 1–9.\n"));
  EXPECT_THAT(sectionTexts("Go to a Workspace"),
              HasSubstr("Click a shortcut, then press new keys; ✕ turns it off. Caps Lock works "
                        "on its own or as a hyper key.\n"));
  EXPECT_THAT(sectionTexts("In Every Pie"),
              HasSubstr("Tab, ← and → move the selection and Esc closes the pie; those stay put."));
  EXPECT_THAT(sectionTexts("In the Window Pie"),
              HasSubstr("A key only counts while that pie is open."));
}

TEST_F(KeyboardPage, APieWithoutAKeyLosesItsSectionUntilItGetsOneBack) {
  open(P::keyboard);
  // The workspace pie's only key turned off: its section goes, the others stay.
  click("ws:remove:0");
  EXPECT_EQ(shortcut(A::workspacePie), std::nullopt);
  EXPECT_EQ(headers(),
            (std::vector<std::string>{"Open the Pies", "Go to a Workspace", "In Every Pie",
                                      "In the App Pie", "In the Window Pie"}));
  // Super+Tab off, and no key of its own: the app pie's section goes.
  click("open:appPie:switcher");
  EXPECT_FALSE(settings().cmdTabAppPie());
  EXPECT_THAT(headers(), Not(::testing::Contains("In the App Pie")));
  // The window switcher off too: only the three sections every page has.
  click("open:windowPie:switcher");
  EXPECT_EQ(headers(),
            (std::vector<std::string>{"Open the Pies", "Go to a Workspace", "In Every Pie"}));
  // A key recorded for the app pie brings its section back without leaving the page.
  click("open:appPie:add");
  keys("⌥+ A ⌥-");
  EXPECT_EQ(shortcut(A::appPie), (Shortcut{0, kOptKey}));
  EXPECT_EQ(headers(), (std::vector<std::string>{"Open the Pies", "Go to a Workspace",
                                                 "In Every Pie", "In the App Pie"}));
  // And the switcher turned on elsewhere counts at the next drawing.
  settings().setWindowPieSwitcher(true);
  open(P::about);
  open(P::keyboard);
  EXPECT_THAT(headers(), ::testing::Contains("In the Window Pie"));
}

TEST_F(KeyboardPage, DeleteRowsFollowWhatDeletingDoes) {
  struct Case {
    bool closes;
    const char* deleteTitle;
    const char* otherTitle;
  };
  for (const Case& c :
       {Case{true, "Delete it and close its windows", "Delete it, its windows to Main"},
        Case{false, "Delete it, its windows to Main", "Delete it and close its windows"}}) {
    settings().defaults().set("deleteClosesWindows", c.closes);
    open(P::about);
    open(P::keyboard);
    const std::string texts = sectionTexts("In the Workspace Pie");
    EXPECT_LT(texts.find(c.deleteTitle), texts.find(c.otherTitle)) << c.closes << "\n" << texts;
  }
  // Changed on the Workspace Pie page, read again when the Keyboard page shows.
  open(P::workspacePie);
  EXPECT_TRUE(win().toggle("pie.deleteCloses"));
  advance(0);
  open(P::keyboard);
  const std::string texts = sectionTexts("In the Workspace Pie");
  EXPECT_LT(texts.find("Delete it and close its windows"),
            texts.find("Delete it, its windows to Main"));
}

TEST_F(KeyboardPage, TheOpenPiesFooterNamesTheSwitchers) {
  open(P::keyboard);
  EXPECT_THAT(sectionTexts("Open the Pies"),
              HasSubstr("Click a key to change it, + to add another, ✕ to remove one. A tap of "
                        "Super+Tab or Super+` still does what it does on your desktop; holding it "
                        "opens the pie (timing on the App Pie and Window Pie pages). A pie can "
                        "also open on modifiers alone (like Ctrl+Super): press them and let go "
                        "while recording.\n"));
  // The same words whatever the switchers are set to.
  settings().setCmdTabAppPie(false);
  settings().setWindowPieSwitcher(false);
  open(P::about);
  open(P::keyboard);
  EXPECT_THAT(sectionTexts("Open the Pies"), HasSubstr("A tap of Super+Tab or Super+` still does"));
}

// A default another program held when the keys were grabbed (the window manager keeps Super+Tab
// here) shows as taken: its caps say so, and the row names it. A key nobody holds shows nothing.
TEST_F(KeyboardPage, AKeyAnotherProgramHoldsShowsAsTaken) {
  desk().input().holdElsewhere(48, kCtrlKey);  // Super+Tab, the app pie's switcher
  desk().input().holdElsewhere(19, kCtrlKey);  // Super+2
  advance(3.1);                                // the keys ask for their shortcuts again
  open(P::keyboard);
  EXPECT_THAT(sectionTexts("Open the Pies"),
              HasSubstr("App pie\nSuper+Tab is taken by another program\nSuper\nTab\ntaken\n"));
  EXPECT_THAT(sectionTexts("Open the Pies"), HasSubstr("Window pie\nSuper\n`\n"));
  EXPECT_THAT(page(), HasSubstr("Super+2 is taken by another program"));
  EXPECT_THAT(page(), Not(HasSubstr("Super+` is taken")));
}

TEST(CapsLockVerdict, DecidesFromTheReport) {
  struct Case {
    const char* name;
    CapsLockCore::Report report;
    std::optional<Blocked> want;
  };
  using R = CapsLockCore::Report;
  auto with = [](auto change) {
    R r;
    r.finding = Finding::hidutil;
    change(r);
    return r;
  };
  const Case cases[] = {
      {"nothing found", R{}, std::nullopt},
      {"a remapping, keyboard not readable", with([](R&) {}), Blocked{Finding::hidutil, true}},
      {"a remapping, keyboard read", with([](R& r) { r.listenGranted = true; }), std::nullopt},
      {"keyboard read but Karabiner-Elements runs",
       with([](R& r) { r.listenGranted = true, r.karabinerOn = true; }),
       Blocked{Finding::hidutil, false}},
      {"Karabiner-Elements runs, keyboard not readable", with([](R& r) { r.karabinerOn = true; }),
       Blocked{Finding::hidutil, false}},
      {"Caps Lock to F20", with([](R& r) { r.raycastF20 = true; }),
       Blocked{Finding::hidutil, false}},
      {"arrives as another key", with([](R& r) { r.aliases = {79}; }), std::nullopt},
      {"Escape when alone", with([](R& r) { r.escapeAlone = true; }), std::nullopt},
      {"a known hyper key", with([](R& r) { r.karabinerHyper = 0x1E0000; }), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(CapsLockCore::blocked(c.report), c.want) << c.name;
}

TEST(CapsLockVerdict, Texts) {
  struct Case {
    Finding finding;
    bool access;
    const char* text;
  };
  const Case cases[] = {
      {Finding::hidutil, true,
       "Caps Lock is remapped on this computer. Allow Vemble under Input Monitoring so it can "
       "still read Caps Lock, or pick other keys for the workspace pie."},
      {Finding::modifierKeys, false,
       "Caps Lock is remapped in the keyboard settings. It can't open the workspace pie: pick "
       "other keys."},
      {Finding::karabiner, false,
       "Karabiner-Elements remaps Caps Lock here. It can't open the workspace pie: pick other "
       "keys."},
      {Finding::hyperkey, false,
       "Hyperkey turns Caps Lock into a hyper key here. It can't open the workspace pie: pick "
       "other keys."},
      {Finding::superkey, true,
       "Superkey turns Caps Lock into a hyper key here. Allow Vemble under Input Monitoring so it "
       "can still read Caps Lock, or pick other keys for the workspace pie."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PageModels::capsFindingText(Blocked{c.finding, c.access}), c.text);
}

TEST_F(KeyboardPage, CapsLockFindingShowsOnlyWhileCapsLockOpensTheWorkspacePie) {
  hyperkeyRuns();
  open(P::keyboard);
  settle();
  EXPECT_EQ(capsLine(),
            "Hyperkey turns Caps Lock into a hyper key here. Allow Vemble under Input Monitoring "
            "so it can still read Caps Lock, or pick other keys for the workspace pie.\n"
            "Allow Input Monitoring…\n");
  // The line sits above the footer's words.
  const std::string footer = sectionTexts("Open the Pies");
  EXPECT_LT(footer.find("Hyperkey turns"), footer.find("Click a key to change it"));

  // Another first key, Caps Lock as an extra one: still shown.
  settings().setWorkspacePieKeys({{40, kOptKey}, {Shortcut::kCapsLock, kCmdKey}});
  open(P::about);
  open(P::keyboard);
  settle();
  EXPECT_THAT(capsLine(), HasSubstr("Hyperkey turns Caps Lock"));
  // No Caps Lock among the keys: no line, though the finding stands.
  settings().setWorkspacePieKeys({{40, kOptKey}});
  open(P::about);
  open(P::keyboard);
  settle();
  EXPECT_EQ(capsLine(), "");
  // No workspace pie key at all: no line either.
  settings().setWorkspacePieKeys({});
  open(P::about);
  open(P::keyboard);
  settle();
  EXPECT_EQ(capsLine(), "");
}

// A keyboard description with these options, as an X server's root window holds it.
std::string usKeyboardWith(const std::string& options) {
  std::string names;
  for (const char* field : {"evdev", "pc105", "us", ""}) names += std::string(field) + '\0';
  return names + options + '\0';
}

// On Linux the finding comes from the X keyboard's options in effect and from keyd: the page shows
// it as it shows the others. keyd holds the keyboards, so reading them would not help.
TEST_F(KeyboardPage, CapsLockRemappedOnLinuxShowsItsFinding) {
  world().keyLayout().setRulesNames(usKeyboardWith("caps:ctrl_modifier"));
  open(P::keyboard);
  settle();
  EXPECT_EQ(capsLine(),
            "Caps Lock is remapped in the keyboard settings. Allow Vemble under Input Monitoring "
            "so it can still read Caps Lock, or pick other keys for the workspace pie.\n"
            "Allow Input Monitoring…\n");

  world().keyLayout().setRulesNames(usKeyboardWith(""));
  world().files().put("/etc/keyd/default.conf", "[ids]\n*\n\n[main]\ncapslock = esc\n");
  world().processTable().spawn("keyd");
  desk().listenAccess().setGranted(true);
  open(P::about);
  open(P::keyboard);
  settle();
  EXPECT_EQ(capsLine(),
            "Caps Lock is remapped on this computer. It can't open the workspace pie: pick other "
            "keys.\n");
}

TEST_F(KeyboardPage, CapsLockFindingWordingFollowsWhatInputMonitoringWouldChange) {
  hyperkeyRuns();
  desk().listenAccess().setGranted(true);
  open(P::keyboard);
  settle();
  // The keyboard is read, nothing else in the way: the program sees Caps Lock itself.
  EXPECT_EQ(capsLine(), "");
  // With Karabiner-Elements running, reading the keyboard does not help: no button.
  karabinerRuns();
  open(P::about);
  open(P::keyboard);
  settle();
  EXPECT_EQ(capsLine(),
            "Hyperkey turns Caps Lock into a hyper key here. It can't open the workspace pie: "
            "pick other keys.\n");
}

TEST_F(KeyboardPage, AllowingInputMonitoringAsksPollsAndRefreshes) {
  hyperkeyRuns();
  open(P::keyboard);
  settle();
  ASSERT_THAT(capsLine(), HasSubstr("Allow Input Monitoring…"));
  desk().listenAccess().grantAfterRequest(2.5);
  click("kb.allowInput");
  EXPECT_EQ(listenRequests(), 1);
  EXPECT_EQ(listenSettingsShown(), 1);  // the system refused at first: its settings show
  // The poll sees the grant at the next second, and the finding goes.
  advance(2.6);
  EXPECT_THAT(capsLine(), HasSubstr("Allow Input Monitoring…"));
  advance(0.5);
  settle();
  EXPECT_EQ(capsLine(), "");
  EXPECT_TRUE(CapsLockCheck::current().listenGranted);
}

TEST_F(KeyboardPage, AGrantAfterThePageWasLeftStillReachesTheKeys) {
  hyperkeyRuns();
  open(P::keyboard);
  settle();
  desk().listenAccess().grantAfterRequest(2.5);
  click("kb.allowInput");
  win().userClose();
  advance(3.5);
  EXPECT_TRUE(CapsLockCheck::current().listenGranted);
}

TEST_F(KeyboardPage, AllowingInputMonitoringAlreadyGrantedOnlyRefreshes) {
  hyperkeyRuns();
  open(P::keyboard);
  settle();
  ASSERT_THAT(capsLine(), HasSubstr("Allow Input Monitoring…"));
  // Granted behind the page's back: the button only checks again.
  desk().listenAccess().setGranted(true);
  click("kb.allowInput");
  settle();
  EXPECT_EQ(listenRequests(), 0);
  EXPECT_EQ(listenSettingsShown(), 0);
  EXPECT_EQ(capsLine(), "");
}

TEST_F(KeyboardPage, HyperNumbersSwitchReachesTheKeysAtOnce) {
  open(P::keyboard);
  EXPECT_FALSE(node("kb.hyperNumbers").on);
  keys("F20↓ 2 F20↑");
  EXPECT_EQ(active(), 1);
  EXPECT_TRUE(win().toggle("kb.hyperNumbers"));
  advance(0);
  EXPECT_TRUE(node("kb.hyperNumbers").on);
  EXPECT_TRUE(settings().hyperNumbers());
  EXPECT_TRUE(HotkeyManager::shared().configuration().hyperNumbers);
  keys("F20↓ 2 F20↑");
  EXPECT_EQ(active(), 2);
  EXPECT_TRUE(win().toggle("kb.hyperNumbers"));
  advance(0);
  EXPECT_FALSE(settings().hyperNumbers());
  keys("F20↓ 1 F20↑");
  EXPECT_EQ(active(), 2);
}

// The keys' pages end a recording when they go, whoever drops them: the window's own stop on a
// page change is not what is tested here.
TEST_F(KeyboardPage, EachKeysPageEndsARecordingWhenItGoes) {
  for (P pane : {P::keyboard, P::appPie, P::windowPie}) {
    SCOPED_TRACE(SettingsPanes::rawValue(pane));
    std::unique_ptr<SettingsPage> page = makeSettingsPage(pane, {});
    page->appeared();
    rec().start(A::nextWorkspace, false, std::nullopt);
    ASSERT_EQ(rec().active(), A::nextWorkspace);
    page.reset();
    EXPECT_EQ(rec().active(), std::nullopt);
    // The keys go to the other programs again.
    keys("⌥+ K ⌥-");
    advance(0.1);
    EXPECT_EQ(shortcut(A::nextWorkspace), Shortcut::builtInDefault(A::nextWorkspace));
  }
  // The Workspace Pie page leaves that to the window.
  std::unique_ptr<SettingsPage> page = makeSettingsPage(P::workspacePie, {});
  rec().start(A::nextWorkspace, false, std::nullopt);
  page.reset();
  EXPECT_EQ(rec().active(), A::nextWorkspace);
  rec().stop();
}

TEST_F(KeyboardPage, LeavingThePageEndsARecording) {
  open(P::keyboard);
  click("chip:nextWorkspace");
  EXPECT_EQ(rec().active(), A::nextWorkspace);
  win().userClose();
  advance(0);
  EXPECT_EQ(rec().active(), std::nullopt);
  open(P::keyboard);
  click("pie:select:add");
  EXPECT_TRUE(rec().pieKey().has_value());
  click("pane:general");
  advance(0);
  EXPECT_EQ(rec().pieKey(), std::nullopt);
}

}  // namespace
}  // namespace vemble::test
