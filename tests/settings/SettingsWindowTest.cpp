// The settings window on the simulated desktop: opening it, its sidebar and search, moving between
// pages, and recording keys in its rows.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "services/FeedbackWindowController.h"
#include "settings/SettingsFixture.h"

namespace vemble::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using A = HotkeyAction;
using P = SettingsPane;
using Ev = plat::FormEvent;

using SettingsWindow = SettingsTest;

// The raw values of the sidebar's selected rows.
std::vector<std::string> selected(const plat::FormNode& list) {
  std::vector<std::string> out;
  // Only page rows count: gaps and search results are passed over. What is gathered is the row's
  // id with its prefix, such as "pane:keyboard", so expectations have to spell out the prefix too.
  for (const plat::FormNode& n : list.children)
    if (n.kind == plat::FormNode::Kind::pageRow && n.on) out.push_back(n.id);
  return out;
}

// Every pane is opened in turn without closing the window in between, so each pass after the first
// switches the page of a window that is already open. The count after the loop then proves that no
// pass made a second one.
TEST_F(SettingsWindow, OpensFixedInSizeOnEachPage) {
  for (P pane : SettingsPanes::all()) {
    auto& w = open(pane);
    const std::string title(SettingsPanes::title(pane));
    EXPECT_TRUE(w.visible());
    EXPECT_EQ(w.title(), title);
    EXPECT_EQ(w.spec().size, (Size{740, 600}));
    EXPECT_EQ(w.spec().sidebarWidth, 210);
    EXPECT_EQ(w.spec().toolbarButton, "Guide ↗");
    // A one-element ElementsAre also fails when the previous pane's row stays selected beside the
    // new one.
    EXPECT_THAT(selected(w.list()),
                ::testing::ElementsAre("pane:" + std::string(SettingsPanes::rawValue(pane))));
    EXPECT_EQ(w.page().children.at(0).text, title);
    EXPECT_FALSE(w.textFocused());
    EXPECT_TRUE(SettingsWindowController::isOpen());
  }
  // One window, whatever opened it.
  EXPECT_EQ(world().forms().windows().size(), 1u);
}

// Opening without a pane means "the page shown last", which is General on the first opening. The
// reference taken before the close is read again after the reopening, so the test also relies on
// the window being kept rather than made anew.
TEST_F(SettingsWindow, ReopensOnThePageShownLast) {
  auto& w = open();
  EXPECT_EQ(w.title(), "General");
  click("pane:keyboard");
  EXPECT_EQ(w.title(), "Keyboard");
  w.userClose();
  EXPECT_FALSE(w.visible());
  EXPECT_FALSE(SettingsWindowController::isOpen());
  open();
  EXPECT_TRUE(w.visible());
  EXPECT_EQ(w.title(), "Keyboard");
}

// Asking for the page on display must leave it alone, because changing the page ends a recording.
// The armed chip is what a needless page change would lose.
TEST_F(SettingsWindow, ThePageShownAlreadyIsNotRebuilt) {
  auto& w = open(P::keyboard);
  click("chip:nextWorkspace");
  // Counted after the click, so a redraw caused by the recording itself is not mistaken for a
  // rebuild.
  const int pages = w.pagesShown();
  controller().showSettings(P::keyboard);
  EXPECT_EQ(w.pagesShown(), pages);
  EXPECT_EQ(rec().active(), A::nextWorkspace);
}

TEST_F(SettingsWindow, SidebarListsThePagesInTwoGroups) {
  auto& w = open();
  EXPECT_EQ(sidebar(),
            "General\nKeyboard\nAbout\nWorkspaces\nWorkspace Pie\nApp Pie\nWindow Pie\n"
            "Pie Look & Feel\nPinned Apps\nDodar Idovav\n");
  // General, Keyboard and About are children 0 to 2, so the gap between the groups is child 3. It
  // adds no line to the text above, which is why it is checked by its kind.
  EXPECT_EQ(w.list().children.at(3).kind, plat::FormNode::Kind::gap);
  EXPECT_EQ(w.list().children.at(3).value, 14);
  EXPECT_EQ(plat::sim::SimFormWindow::texts(w.footer()), "Send Feedback\n");
  EXPECT_TRUE(w.click("feedback"));
  EXPECT_EQ(world().feedbackWindows().made(), 1);
}

// The words of the query need not be next to each other: "show pie" finds "Show the pie after".
// Picking a result opens its page and ends the search as well, so the query, the field, the focus
// and the sidebar are all checked.
TEST_F(SettingsWindow, SearchingAndPickingAResult) {
  auto& w = open();
  w.type("show pie");
  EXPECT_EQ(sidebar(), "Show the pie after — App Pie\nShow the pie after — Window Pie\n");
  // A result's id is "hit:", the pane's raw value and the setting's title, joined without a
  // separator: "windowPie" followed by "Show the pie after".
  click("hit:windowPieShow the pie after");
  EXPECT_EQ(w.title(), "Window Pie");
  EXPECT_EQ(controller().query(), "");
  EXPECT_EQ(w.query(), "");
  EXPECT_FALSE(w.searchFocused());
  EXPECT_THAT(sidebar(), HasSubstr("Dodar Idovav\n"));
  EXPECT_THAT(selected(w.list()), ::testing::ElementsAre("pane:windowPie"));
}

// Return acts only when there is a first result. Going to it clears the query, while Return on an
// empty result list changes neither the page nor the query. Escape clears the query and stays on
// the current page.
TEST_F(SettingsWindow, ReturnGoesToTheFirstResultAndEscapeClears) {
  auto& w = open();
  // Blanks alone are no search, so the full page list stays. Each call of type() replaces the
  // field's text: "caps" further down finds its result although "zzz" was typed before it.
  w.type("   ");
  EXPECT_THAT(sidebar(), HasSubstr("General\n"));
  w.type("zzz");
  EXPECT_EQ(sidebar(), "No settings match\n");
  w.submit();
  advance(0);
  EXPECT_EQ(w.title(), "General");
  EXPECT_EQ(controller().query(), "zzz");
  w.type("caps");
  EXPECT_EQ(sidebar(), "Caps Lock — Keyboard\n");
  w.submit();
  advance(0);
  EXPECT_EQ(w.title(), "Keyboard");
  EXPECT_EQ(controller().query(), "");
  w.type("volume");
  w.cancel();
  EXPECT_EQ(controller().query(), "");
  EXPECT_EQ(w.query(), "");
  EXPECT_FALSE(w.searchFocused());
  EXPECT_EQ(w.title(), "Keyboard");
}

// The keys step through the pages and stop at both ends. A press at an end is still taken by the
// window, so key() returns true there although the page stays the same.
TEST_F(SettingsWindow, ArrowKeysMoveInSidebarOrderUnlessATextFieldHasTheFocus) {
  auto& w = open();
  EXPECT_TRUE(w.key("Up"));
  EXPECT_EQ(w.title(), "General");
  EXPECT_TRUE(w.key("Down"));
  EXPECT_EQ(w.title(), "Keyboard");
  // Two steps from Keyboard pass About and land on Workspaces, so the gap between the groups costs
  // no press.
  EXPECT_TRUE(w.key("Down"));
  EXPECT_TRUE(w.key("Down"));
  EXPECT_EQ(w.title(), "Workspaces");
  // The last page is six steps below Workspaces, so ten presses also cover running into the end.
  // The keypad flag that comes with these presses does not count as a modifier.
  for (int i = 0; i < 10; ++i) w.key("Down", Ev::kKeypad);
  EXPECT_EQ(w.title(), "Dodar Idovav");
  EXPECT_TRUE(w.key("Down"));
  EXPECT_EQ(w.title(), "Dodar Idovav");
  // With a modifier, or with the caret in a field, the keys are not the window's.
  EXPECT_FALSE(w.key("Up", Ev::kShift));
  // Typing moves the focus to the search field, so Up now belongs to the field and the window
  // leaves it alone.
  w.type("pie");
  EXPECT_FALSE(w.key("Up"));
  EXPECT_EQ(w.title(), "Dodar Idovav");
  // Once the field let go of the focus the keys change the page while the results stay.
  w.clearFocus();
  // The step follows the order of the pages, not of the results on display: from the last page, Up
  // leads to Pinned Apps while the sidebar still lists what "pie" found.
  EXPECT_TRUE(w.key("Up"));
  EXPECT_EQ(w.title(), "Pinned Apps");
  EXPECT_THAT(sidebar(), HasSubstr("Pie Look & Feel — Pie Look & Feel"));
}

TEST_F(SettingsWindow, CtrlFFocusesTheSearchFieldFromAnywhere) {
  auto& w = open();
  // The caret starts in a text field, because Ctrl+F has to work there too, unlike the arrow keys.
  // Adding Shift makes it another chord, which the window doesn't take.
  w.focusText();
  EXPECT_TRUE(w.key("F", Ev::kCtrl));
  EXPECT_TRUE(w.searchFocused());
  w.clearFocus();
  EXPECT_FALSE(w.key("F", Ev::kCtrl | Ev::kShift));
  EXPECT_FALSE(w.searchFocused());
}

TEST_F(SettingsWindow, GuideButtonOpensThePagesGuide) {
  auto& w = open(P::about);
  EXPECT_TRUE(w.click("toolbar"));
  // Up from About leads to Keyboard, so the same button must now open another address. About opens
  // the guide's root and Keyboard a page of its own.
  w.key("Up");
  EXPECT_TRUE(w.click("toolbar"));
  auto opened = world().journal().matching({"launch", "openURL", ""});
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_THAT(opened[0].args, ::testing::EndsWith("guide/"));
  EXPECT_THAT(opened[1].args, ::testing::EndsWith("guide/keyboard"));
}

// The whole way of a shortcut: the click arms the chip, the chord comes through the simulated
// keyboard, and the page redraws with the stored key. Labels use the desktop's names for
// modifiers, so a key stored with kOptKey reads "Ctrl" and one with kCtrlKey reads "Super".
TEST_F(SettingsWindow, RecordingAShortcutStoresAndShowsIt) {
  auto& w = open(P::keyboard);
  EXPECT_EQ(textsOf("chip:nextWorkspace"), "Super\n→\n");
  click("chip:nextWorkspace");
  EXPECT_TRUE(node("chip:nextWorkspace").on);
  EXPECT_EQ(textsOf("chip:nextWorkspace"), "Press keys…\n");
  EXPECT_EQ(node("chip:nextWorkspace").help, "Press the new shortcut. Esc cancels, ⌫ turns it off");
  keys("⌥+ K ⌥-");
  advance(0.1);
  EXPECT_EQ(shortcut(A::nextWorkspace), (Shortcut{40, kOptKey}));
  EXPECT_FALSE(node("chip:nextWorkspace").on);
  EXPECT_EQ(textsOf("chip:nextWorkspace"), "Ctrl\nK\n");
  // The way back names the default, Super+→, and not the key just recorded.
  EXPECT_EQ(node("reset:nextWorkspace").help, "Back to Super+→");
  (void)w;
}

TEST_F(SettingsWindow, ATakenShortcutIsRefusedWithItsOwnersName) {
  open(P::keyboard);
  click("chip:previousWorkspace");
  // This chord is Super+→, the default of Next workspace. The refusal leaves the old shortcut in
  // place and writes the owner's name under the row.
  keys("⌃+ → ⌃-");
  advance(0.1);
  EXPECT_EQ(shortcut(A::previousWorkspace), Shortcut::builtInDefault(A::previousWorkspace));
  EXPECT_THAT(page(), HasSubstr("Previous workspace\nAlready used by Next workspace\n"));
  EXPECT_TRUE(node("chip:previousWorkspace").on);
  // Still recording: the next key is taken.
  keys("⌥+ J ⌥-");
  advance(0.1);
  EXPECT_EQ(shortcut(A::previousWorkspace), (Shortcut{38, kOptKey}));
  // A key that is accepted also takes away the message of the refusal before it.
  EXPECT_THAT(page(), Not(HasSubstr("Already used by")));
}

TEST_F(SettingsWindow, RecordingAPieKey) {
  open(P::keyboard);
  click("pie:quit:add");
  EXPECT_EQ(textsOf("pie:quit:new"), "Press a key…\n");
  // Del is one of the keys that close an app's windows in the same pie, so it is refused and the
  // recording goes on. Shift+Z is then taken without another click on the add button.
  keys("Del");
  advance(0.1);
  EXPECT_THAT(page(), HasSubstr("Quit the selected app (if it's open in other workspaces, only "
                                "closes it here)\nAlready used to close an app's windows in "
                                "this pie\n"));
  keys("⇧+ Z ⇧-");
  advance(0.1);
  EXPECT_EQ(settings().pieKeyMap().bindings(PieCommand::quit).back(),
            (PieKeyBinding{6, kShiftKey}));
  // Chips are numbered by their place in the command's list, so the key just added is at the size
  // less one.
  const plat::FormNode* added = plat::sim::SimFormWindow::find(
      win().page(),
      "pie:quit:chip:" +
          std::to_string(settings().pieKeyMap().bindings(PieCommand::quit).size() - 1));
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(plat::sim::SimFormWindow::texts(*added), "Shift\nZ\n");
  EXPECT_EQ(rec().pieKey(), std::nullopt);
}

TEST_F(SettingsWindow, ResettingARowToItsDefault) {
  // An empty list stores "off", which differs from having nothing stored: the action has no key at
  // all instead of its default.
  settings().store(std::vector<int64_t>{}, A::previousWorkspace);
  open(P::keyboard);
  EXPECT_EQ(textsOf("chip:previousWorkspace"), "Off\n");
  // With no key to turn off, the button stays in the page but is hidden, and a hidden node refuses
  // a click. The reset button, in contrast, is gone from the page once the default is back.
  EXPECT_TRUE(node("off:previousWorkspace").hidden);
  EXPECT_FALSE(win().click("off:previousWorkspace"));
  EXPECT_EQ(node("reset:previousWorkspace").help, "Back to Super+←");
  click("reset:previousWorkspace");
  EXPECT_EQ(shortcut(A::previousWorkspace), Shortcut::builtInDefault(A::previousWorkspace));
  EXPECT_EQ(plat::sim::SimFormWindow::find(win().page(), "reset:previousWorkspace"), nullptr);
  // The pie keys' back button, and a command left without keys.
  click("pie:close:remove:0");
  // The default has two keys, W and Backspace. Removing index 0 moves the second key up to 0, so
  // the same id is clicked again to empty the list.
  click("pie:close:remove:0");
  // The row's id contains the recorder's version, which goes up with each change, so the id has to
  // be built after the removals.
  EXPECT_THAT(textsOf("close-" + std::to_string(rec().version())), HasSubstr("No key\n"));
  EXPECT_EQ(node("pie:close:reset").help, "Back to W, Backspace");
  click("pie:close:reset");
  EXPECT_TRUE(settings().pieKeyMap().isDefault(PieCommand::close));
}

TEST_F(SettingsWindow, ClosingTheWindowWhileRecordingStopsTheRecording) {
  auto& w = open(P::keyboard);
  click("chip:nextWorkspace");
  ASSERT_EQ(rec().active(), A::nextWorkspace);
  w.userClose();
  EXPECT_EQ(rec().active(), std::nullopt);
  // The chord is typed after the close to show that the keyboard was let go: had the recorder
  // stayed armed, ⌥K would now be stored.
  keys("⌥+ K ⌥-");
  advance(0.1);
  EXPECT_EQ(shortcut(A::nextWorkspace), Shortcut::builtInDefault(A::nextWorkspace));
}

// Ctrl+W, the desktop's Command+W, closes the window as its close button does: wherever the
// keyboard is, and ending a recording with it.
TEST_F(SettingsWindow, CtrlWClosesTheWindowAndEndsARecording) {
  // The second pass opens the window that the first one closed and arms the same chip again, which
  // also shows that closing left nothing behind that blocks a new recording.
  for (bool inField : {false, true}) {
    SCOPED_TRACE(inField ? "in a text field" : "nothing focused");
    auto& w = open(P::keyboard);
    click("chip:nextWorkspace");
    ASSERT_EQ(rec().active(), A::nextWorkspace);
    if (inField) w.focusText(true);
    EXPECT_FALSE(w.key("W", Ev::kShift | Ev::kCtrl)) << "only Ctrl+W closes";
    EXPECT_TRUE(w.visible());
    EXPECT_TRUE(w.key("W", Ev::kCtrl));
    EXPECT_FALSE(w.visible());
    EXPECT_FALSE(SettingsWindowController::isOpen());
    EXPECT_EQ(rec().active(), std::nullopt);
  }
  keys("⌥+ K ⌥-");
  advance(0.1);
  EXPECT_EQ(shortcut(A::nextWorkspace), Shortcut::builtInDefault(A::nextWorkspace));
}

// The window takes the desktop's light or dark look when it is made and follows it while it is
// open or closed.
TEST_F(SettingsWindow, TheLookFollowsTheDesktopsColourScheme) {
  desk().look().setPrefersDark(true);
  auto& w = open(P::general);
  EXPECT_TRUE(w.dark());
  desk().look().setPrefersDark(false);
  EXPECT_FALSE(w.dark());
  w.userClose();
  // Changed while the window is closed and read only after it opens again.
  desk().look().setPrefersDark(true);
  open();
  EXPECT_TRUE(w.dark());
}

TEST_F(SettingsWindow, ChangingThePageStopsTheRecording) {
  auto& w = open(P::keyboard);
  click("pie:rename:chip:0");
  ASSERT_TRUE(rec().isRecording(PieCommand::rename, 0));
  // key() hands the press to the window itself, not to the simulated keyboard that the recorder
  // listens to. Down therefore moves from Keyboard to About, and the page change ends the
  // recording.
  w.key("Down");
  EXPECT_EQ(rec().pieKey(), std::nullopt);
}

TEST_F(SettingsWindow, WorkspaceAndOpenKeysRows) {
  open(P::keyboard);
  // The workspace pie at its default: one chip, an add button, no back button.
  EXPECT_EQ(textsOf("ws:chip:0"), "Alt\nCaps Lock\n");
  EXPECT_EQ(node("ws:remove:0").help, "Turn off");
  EXPECT_EQ(plat::sim::SimFormWindow::find(win().page(), "ws:reset"), nullptr);
  click("ws:add");
  // Slots count from 0 and the default key holds slot 0, so slot 1, one past the end, stands for a
  // key being added. The pending chip replaces the add button until the recording ends, and a
  // second click on it ends it without a change.
  EXPECT_EQ(rec().workspaceSlot(), 1);
  EXPECT_EQ(textsOf("ws:new"), "Press keys…\n");
  EXPECT_EQ(plat::sim::SimFormWindow::find(win().page(), "ws:add"), nullptr);
  click("ws:new");
  EXPECT_EQ(rec().active(), std::nullopt);
  // Three keys are all the workspace pie takes: no way to a fourth until one goes.
  settings().setWorkspacePieKeys({{Shortcut::kCapsLock, 0x100000}, {40, kOptKey}, {38, kOptKey}});
  // The keys were written straight to the settings, and opening the page on display doesn't
  // rebuild it. Going to About and back makes the page show them.
  open(P::about);
  open(P::keyboard);
  EXPECT_EQ(textsOf("ws:chip:2"), "Ctrl\nJ\n");
  EXPECT_EQ(plat::sim::SimFormWindow::find(win().page(), "ws:add"), nullptr);
  click("ws:remove:1");
  EXPECT_EQ(ShortcutRecording::workspaceKeys().size(), 2u);
  EXPECT_NE(plat::sim::SimFormWindow::find(win().page(), "ws:add"), nullptr);
  // The app pie at its default: the switcher chip and an add button.
  EXPECT_EQ(node("open:appPie:switcher").help, "Remove: Super+Tab goes back to the desktop");
  // Removing the chip turns the switcher setting off instead of deleting a stored shortcut. The
  // reset button turns it on again.
  click("open:appPie:switcher");
  EXPECT_FALSE(settings().cmdTabAppPie());
  EXPECT_THAT(textsOf("open-appPie-" + std::to_string(rec().version())), HasSubstr("None\n"));
  EXPECT_EQ(node("open:appPie:reset").help, "Back to Super+Tab alone");
  click("open:appPie:reset");
  EXPECT_TRUE(settings().cmdTabAppPie());
}

}  // namespace
}  // namespace vemble::test
