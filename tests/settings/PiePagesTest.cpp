// The Workspace Pie, App Pie and Window Pie pages on the simulated desktop: the "Shortcut" row
// that leads to the Keyboard page, the delay sliders that the keys use at their next press, the
// switches the pies read at their next click, and the footers' texts.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pies/Pies.h"
#include "platform/sim/Desktop.h"
#include "settings/PageModels.h"
#include "settings/SettingsFixture.h"
#include "tracking/WindowTracker.h"

namespace vemble::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using A = HotkeyAction;
using P = SettingsPane;

// Adds short forms for the three pie pages, which use the same row ids, such as "pie.shortcut",
// for their own settings.
class PiePages : public SettingsTest {
 public:
  std::optional<Value> stored(const char* key) { return settings().defaults().get(key); }
  // The App Pie and Window Pie pages both call their slider "pie.delay", so the page that is open
  // decides which setting this writes.
  void slide(double v) {
    win().slide("pie.delay", v);
    advance(0);
  }
  // Hands back whether the toggle was accepted, after the page has had its turn to update, so
  // callers can check the row and then its effects.
  bool toggle(const std::string& id) {
    const bool ok = win().toggle(id);
    advance(0);
    return ok;
  }
  // What the pie was asked, joined.
  std::string pieGot() {
    // The recorder is shared, so clear its requests before the keys whose effect is to be read.
    std::string out;
    for (const std::string& r : RecordingPie::shared().requests()) out += r + "\n";
    return out;
  }
};

// The delay is rounded to hundredths first: 0.004 would come out as zero and reads "At once",
// while 0.005 rounds up to "0.01s".
TEST(PieDelayText, AtOnceThenSecondsWithTwoDecimals) {
  const std::pair<double, const char*> cases[] = {
      {0, "At once"}, {0.004, "At once"}, {0.005, "0.01s"}, {0.08, "0.08s"}, {0.3, "0.30s"}};
  for (const auto& [delay, text] : cases) EXPECT_EQ(PageModels::delayText(delay), text) << delay;
}

// The switcher being on adds the sentence about tapping in front. The key's name is put in
// wherever the text mentions it, and the window pie keeps its closing sentence about going back in
// both states.
TEST(OpenKeysFooter, Texts) {
  struct Case {
    A action;
    bool switcherOn;
    const char* name;
    const char* text;
  };
  const Case cases[] = {
      {A::appPie, true, "Super+Tab",
       "Tap Super+Tab to flip to your last app as usual (this workspace's apps); hold it for the "
       "pie. Any key but Super+Tab opens the pie at once."},
      {A::appPie, false, "Super+Tab", "Any key but Super+Tab opens the pie at once."},
      {A::windowPie, true, "Super+`",
       "Tap Super+` for the next window as usual (this workspace only); hold it for the pie. Any "
       "key but Super+` opens the pie at once. Shift+Super+` goes back."},
      {A::windowPie, false, "Super+`",
       "Any key but Super+` opens the pie at once. Shift+Super+` goes back."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PageModels::openKeysFooter(c.action, c.name, c.switcherOn), c.text) << c.text;
}

// The flag swaps what the plain X and Ctrl+X do, so the text must name both actions each time.
TEST(DeleteFooter, Texts) {
  EXPECT_EQ(PageModels::deleteFooter(true),
            "The X closes the workspace's windows, then deletes it. Apps still ask about "
            "anything unsaved, and a window left open moves to Main. Ctrl+X deletes it and moves "
            "its windows to Main instead.");
  EXPECT_EQ(PageModels::deleteFooter(false),
            "The X deletes the workspace and moves its windows to Main. Ctrl+X closes them first.");
}

// Each key is listed as its modifier and then its name, with "or" between keys, and "Off" when
// there are none. The cases run on one desktop without a reset, so a change made by one is still
// in force for those after it.
TEST_F(PiePages, ShortcutRowListsTheKeysThatOpenThePie) {
  struct Case {
    P pane;
    std::function<void()> setUp;
    const char* texts;
  };
  SettingsManager& s = settings();
  const Case cases[] = {
      {P::workspacePie, [] {}, "Alt\nCaps Lock\n"},
      {P::workspacePie,
       [&] {
         // The modifiers appear under this desktop's names: kCmdKey reads "Alt" and kOptKey reads
         // "Ctrl". Key codes 40 and 38 read K and J.
         s.setWorkspacePieKeys({{Shortcut::kCapsLock, kCmdKey}, {40, kOptKey}, {38, kOptKey}});
       },
       "Alt\nCaps Lock\nor\nCtrl\nK\nor\nCtrl\nJ\n"},
      {P::workspacePie, [&] { s.setWorkspacePieKeys({}); }, "Off\n"},
      {P::appPie, [] {}, "Super\nTab\n"},
      {P::appPie,
       [&] {
         // A stored key is a pair of code and modifiers. Code 0 is the A key, not a mark for "no
         // key"; an empty list is what clears it, as in the next case.
         s.store(std::vector<int64_t>{0, static_cast<int64_t>(kOptKey)}, A::appPie);
       },
       "Super\nTab\nor\nCtrl\nA\n"},
      {P::appPie,
       [&] {
         // The app pie opens from two sources, the Super+Tab switcher and its own recorded key,
         // which the case before has set. Both have to go before the row reads "Off".
         s.setCmdTabAppPie(false);
         s.store(std::vector<int64_t>{}, A::appPie);
       },
       "Off\n"},
      {P::windowPie, [] {}, "Super\n`\n"},
      {P::windowPie, [&] { s.setWindowPieSwitcher(false); }, "Off\n"},
  };
  for (const Case& c : cases) {
    c.setUp();
    // Neighbouring cases often use the same page, so passing through About makes it be shown anew
    // with the settings just changed.
    open(P::about);
    open(c.pane);
    EXPECT_EQ(
        textsOf("pie.shortcut"),
        std::string("Shortcut\nChange it, and the keys inside the pie, in Keyboard\n") + c.texts)
        << SettingsPanes::rawValue(c.pane) << " " << c.texts;
    // The chevron after the keys is drawn, not a character a font may lack.
    EXPECT_EQ(node("pie.shortcut").children.back().children.back().symbol, "chevron.right");
    EXPECT_EQ(node("pie.shortcut").help, "Open Keyboard");
  }
}

// The same window is kept: the reference taken before the click must carry the new title
// afterwards, and the controller must agree on the page.
TEST_F(PiePages, TheShortcutRowOpensTheKeyboardPage) {
  for (P pane : {P::workspacePie, P::appPie, P::windowPie}) {
    auto& w = open(pane);
    click("pie.shortcut");
    EXPECT_EQ(w.title(), "Keyboard") << SettingsPanes::rawValue(pane);
    EXPECT_EQ(controller().pane(), P::keyboard);
  }
}

// Follows the delay from slider to setting to pie. Zero is stored as a real value, not as a
// missing entry, and positions off the steps are rounded before storing, so 0.2049 becomes 0.2.
TEST_F(PiePages, AppPieDelayIsWhatTheNextHoldOfTheSwitcherWaits) {
  open(P::appPie);
  EXPECT_EQ(node("pie.delay").detail, "0.08s");
  slide(0);
  EXPECT_EQ(node("pie.delay").detail, "At once");
  EXPECT_EQ(stored("cmdTabPieDelay"), Value(0.0));
  slide(0.3);
  EXPECT_EQ(node("pie.delay").detail, "0.30s");
  // Between the slider's steps: the nearest hundredth.
  slide(0.2049);
  EXPECT_EQ(node("pie.delay").detail, "0.20s");
  EXPECT_DOUBLE_EQ(settings().cmdTabPieDelay(), 0.2);
  // Drops earlier requests, so the one found below comes from this hold.
  RecordingPie::shared().clearRequests();
  keys("⌃+ Tab");
  // The space after the number is part of the check: without it "0.25" would match as well.
  EXPECT_THAT(pieGot(), HasSubstr("begin app drawAfter=0.2 "));
  // Ends the pie and lets go of the modifier, leaving nothing held.
  keys("Esc ⌃-");
}

// The same row id as on the App Pie page, but here it must write the window pie's own delay and
// reach the hold of the other switcher key.
TEST_F(PiePages, WindowPieDelayIsWhatTheNextHoldOfTheSwitcherWaits) {
  open(P::windowPie);
  EXPECT_EQ(node("pie.delay").detail, "0.08s");
  slide(0.15);
  EXPECT_EQ(stored("windowPieDelay"), Value(0.15));
  EXPECT_EQ(node("pie.delay").detail, "0.15s");
  RecordingPie::shared().clearRequests();
  keys("⌃+ `");
  EXPECT_THAT(pieGot(), HasSubstr("drawAfter=0.15 "));
  keys("Esc ⌃-");
}

// The delay concerns only the switcher key, so with that off the row stays visible with its value,
// 0.08s, but is disabled and gains a line saying which key it is for.
TEST_F(PiePages, WithTheSwitcherOffTheDelayRowIsDisabledAndTheFooterShort) {
  settings().setCmdTabAppPie(false);
  open(P::appPie);
  EXPECT_FALSE(node("pie.delayRow").enabled);
  EXPECT_EQ(textsOf("pie.delayRow"), "Show the pie after\nOnly for Super+Tab\n 0.08s\n");
  EXPECT_THAT(page(), HasSubstr("\nAny key but Super+Tab opens the pie at once.\n"));
  EXPECT_THAT(page(), Not(HasSubstr("Tap ")));
  // Turned on: the row is usable, the footer begins with the tap.
  settings().setCmdTabAppPie(true);
  // The setting was changed from outside the page, so the page is left and shown again before it
  // is read.
  open(P::about);
  open(P::appPie);
  EXPECT_TRUE(node("pie.delayRow").enabled);
  EXPECT_EQ(textsOf("pie.delayRow"), "Show the pie after\n 0.08s\n");
  EXPECT_THAT(page(), HasSubstr("\nTap Super+Tab to flip to your last app as usual"));
  // The window pie's footer ends with the way back either way.
  for (bool on : {true, false}) {
    settings().setWindowPieSwitcher(on);
    open(P::about);
    open(P::windowPie);
    // This ending is common to both footer texts, which lets one check serve the switcher on and
    // off.
    EXPECT_THAT(page(), HasSubstr("opens the pie at once. Shift+Super+` goes back.\n")) << on;
    EXPECT_EQ(node("pie.delayRow").enabled, on);
  }
}

// The recorded key is added to the switcher's and listed after it, not put in its place.
TEST_F(PiePages, AKeyRecordedOnTheKeyboardPageShowsOnThePiePage) {
  open(P::keyboard);
  click("open:windowPie:add");
  keys("⌥+ W ⌥-");
  // Stops here if the recording itself failed, so that a failure below can only concern the pie
  // page.
  ASSERT_TRUE(shortcut(A::windowPie).has_value());
  open(P::windowPie);
  EXPECT_THAT(textsOf("pie.shortcut"), HasSubstr("Super\n`\nor\nCtrl\nW\n"));
}

// The expected footers come from deleteFooter(), whose wording is checked on its own above. Here
// it matters that the open page swaps them without being shown again, and that switching back
// stores true instead of removing the entry.
TEST_F(PiePages, DeletingClosesWindowsSwitchStoresAndSwapsTheFooter) {
  open(P::workspacePie);
  EXPECT_TRUE(node("pie.deleteCloses").on);
  EXPECT_THAT(page(), HasSubstr(PageModels::deleteFooter(true)));
  EXPECT_TRUE(toggle("pie.deleteCloses"));
  EXPECT_EQ(stored("deleteClosesWindows"), Value(false));
  EXPECT_FALSE(settings().deleteClosesWindows());
  EXPECT_THAT(page(), HasSubstr(PageModels::deleteFooter(false)));
  EXPECT_TRUE(toggle("pie.deleteCloses"));
  EXPECT_EQ(stored("deleteClosesWindows"), Value(true));
}

// Needs two running apps with a known one in front, because only the front app's label changes
// with the switch, from "front" to "Hide front".
TEST_F(PiePages, ClickHidesStartsOffAndChangesTheNextAppPie) {
  settings().writePinned({});
  WindowTracker::shared().start();
  advance(0.1);
  launchWith(appSpec("com.example.back"), {windowSpec("B")});
  Launched front = launchWith(appSpec("com.example.front"), {windowSpec("F")});
  desk().activate(front.pid);
  advance(0.5);
  // The app in front, as the next app pie labels it.
  auto frontLabel = [] {
    // The app list is cached, so it is dropped before building to get a pie made with the current
    // setting, and again afterwards so that this one isn't reused.
    Pies::appsCache.reset();
    const PieContent c = Pies::appPie();
    Pies::appsCache.reset();
    for (const PieItem& i : c.items)
      if (i.key == "com.example.front") return i.label.string();
    // An app missing from the pie gives a plain word that no expectation matches.
    return std::string("none");
  };
  // Off is the default, with nothing stored until the first toggle.
  EXPECT_EQ(stored("clickFrontAppHides"), std::nullopt);
  open(P::appPie);
  EXPECT_FALSE(node("pie.clickHides").on);
  EXPECT_EQ(frontLabel(), "front");
  EXPECT_TRUE(toggle("pie.clickHides"));
  EXPECT_EQ(stored("clickFrontAppHides"), Value(true));
  EXPECT_TRUE(node("pie.clickHides").on);
  EXPECT_EQ(frontLabel(), "Hide front");
  EXPECT_THAT(page(), HasSubstr("Clicking the app you're already in hides it, so whatever was "
                                "behind it comes forward, as Alt+H does."));
}

// The values are written straight to the defaults while the page is already built, then the page
// is left and reopened. The delay of 0.5 reads 0.30s, the top of its range.
TEST_F(PiePages, ThePagesReadTheirSettingsAgainWhenShown) {
  open(P::appPie);
  settings().defaults().set("cmdTabPieDelay", 0.5);  // beyond the range: read clamped
  settings().defaults().set("clickFrontAppHides", true);
  open(P::about);
  open(P::appPie);
  EXPECT_EQ(node("pie.delay").detail, "0.30s");
  EXPECT_TRUE(node("pie.clickHides").on);
}

// The recording is started directly, for an action belonging to neither pie, since these pages
// have to end whatever is being recorded when the window closes.
TEST_F(PiePages, LeavingTheAppOrWindowPiePageEndsARecording) {
  for (P pane : {P::appPie, P::windowPie}) {
    open(pane);
    rec().start(A::nextWorkspace, false, std::nullopt);
    // Without this, the check after closing would also pass if no recording had ever begun.
    ASSERT_EQ(rec().active(), A::nextWorkspace);
    win().userClose();
    advance(0);
    EXPECT_EQ(rec().active(), std::nullopt) << SettingsPanes::rawValue(pane);
  }
}

}  // namespace
}  // namespace vemble::test
