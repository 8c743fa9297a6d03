// The General page on the simulated desktop: each control changes its stored setting and the
// running system at once, and the footers follow the settings they explain.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "covers/ParkCover.h"
#include "input/Gestures.h"
#include "platform/LoginItems.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/SimInputDevices.h"
#include "platform/sim/SimShell.h"
#include "platform/sim/SimSound.h"
#include "platform/sim/SimWeb.h"
#include "services/LinkRouter.h"
#include "settings/SettingsFixture.h"

namespace vemble::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using P = SettingsPane;

// Operates the General page's controls and checks that each change reaches the stored settings,
// the running services and the page's own text. Tests prepare the simulated system first, open the
// page, then act through the window and advance simulated time before looking at results. Changes
// made outside the page, such as a new wallpaper, another default browser or a granted permission,
// are picked up by a poll, so those tests wait 1.1 seconds. The settings and the workspace manager
// are shared objects, also read directly to confirm what the page shows.
class GeneralPage : public SettingsTest {
 public:
  // Reads the raw stored entry, so a test can tell a written false from a setting that was never
  // stored.
  std::optional<Value> stored(const char* key) { return settings().defaults().get(key); }
  // Seeds the system's trackpad preferences, which are separate from the program's own settings
  // read by stored().
  void flag(const char* key, int64_t v) {
    world().prefs().seed("com.apple.AppleMultitouchTrackpad", key, v);
  }
  // Advances by zero after the click so that the store and the page have caught up when the caller
  // checks them. The result says only whether the control accepted the click; a disabled one gives
  // false.
  bool toggle(const std::string& id) {
    const bool ok = win().toggle(id);
    advance(0);
    return ok;
  }
  // A section is recognised by the text of its first child, so the header must match exactly.
  std::string captions(const std::string& sectionHeader) {
    // The texts of the section whose header is given.
    for (const plat::FormNode& s : win().page().children.at(1).children)
      if (!s.children.empty() && s.children.front().text == sectionHeader)
        return plat::sim::SimFormWindow::texts(s);
    // Without this failure, an absent section would return an empty string and satisfy every check
    // that some text is not there.
    ADD_FAILURE() << "no section " << sectionHeader;
    return {};
  }
};

TEST_F(GeneralPage, LaunchAtLoginRegistersAndReadsTheLoginItem) {
  // The status is set before the page opens, since the switch takes its first state from the login
  // item.
  world().loginItems().setStatus(plat::LoginItems::Status::Enabled);
  open(P::general);
  EXPECT_TRUE(node("general.launchAtLogin").on);
  EXPECT_TRUE(toggle("general.launchAtLogin"));
  // Exactly one request was made, and it asked for the item to be removed.
  EXPECT_THAT(world().loginItems().requests(), ::testing::ElementsAre(false));
  EXPECT_FALSE(node("general.launchAtLogin").on);
}

TEST_F(GeneralPage, HidingTheTrayIconDisablesItsLookAndExplainsTheWayBack) {
  int posted = 0;
  plat::Token t = plat::notes().observe(std::string(SettingsManager::menuBarItemVisibilityChanged),
                                        [&](const plat::Note&) { ++posted; });
  // Turned on beforehand so that the disabled switch has a stored value to keep showing.
  settings().setColoredMenuBarIcon(true);
  open(P::general);
  const std::string back =
      "To get back here, open Vemble again from Spotlight or the Applications folder.";
  EXPECT_THAT(page(), Not(HasSubstr(back)));
  EXPECT_TRUE(toggle("general.showMenuBar"));
  EXPECT_EQ(stored("showMenuBarItem"), Value(false));
  // Hiding the icon posts one notice, not one for each control that depends on it.
  EXPECT_EQ(posted, 1);
  EXPECT_THAT(page(), HasSubstr(back));
  EXPECT_FALSE(node("general.menuBarColor").enabled);
  EXPECT_TRUE(node("general.menuBarColor").on);  // keeps showing the stored value
  // Calls the window directly because a refusal is expected: the name switch is locked while the
  // icon is hidden.
  EXPECT_FALSE(win().toggle("general.menuBarName"));
  EXPECT_TRUE(toggle("general.showMenuBar"));
  EXPECT_THAT(page(), Not(HasSubstr(back)));
  EXPECT_TRUE(toggle("general.menuBarName"));
  EXPECT_TRUE(settings().showWorkspaceNameInMenuBar());
}

// Each tray-icon look switch stores its own setting and tells the tray to draw itself again.
TEST_F(GeneralPage, TheTrayLookSwitchesStoreAndRedrawTheTray) {
  int posted = 0;
  plat::Token t = plat::notes().observe(std::string(SettingsManager::menuBarLookChanged),
                                        [&](const plat::Note&) { ++posted; });
  open(P::general);
  struct Case {
    const char* id;
    // A pointer to the getter lets one loop check both switches against their own settings.
    bool (SettingsManager::*read)() const;
  };
  for (const Case& c :
       {Case{"general.menuBarColor", &SettingsManager::coloredMenuBarIcon},
        Case{"general.menuBarName", &SettingsManager::showWorkspaceNameInMenuBar}}) {
    SCOPED_TRACE(c.id);
    // Both cases share the counter, so it starts again from zero for each.
    posted = 0;
    // The checks below take the first click as turning the setting on, which holds only if it
    // starts off.
    ASSERT_FALSE((settings().*c.read)());
    EXPECT_TRUE(toggle(c.id));
    EXPECT_TRUE((settings().*c.read)());
    EXPECT_TRUE(node(c.id).on);
    EXPECT_EQ(posted, 1);
    EXPECT_TRUE(toggle(c.id));
    EXPECT_FALSE((settings().*c.read)());
    // The count is not reset between the clicks: one notice for on and one for off make 2.
    EXPECT_EQ(posted, 2);
  }
}

TEST_F(GeneralPage, PerDisplaySwitchingChangesTheNextSwitch) {
  open(P::general);
  EXPECT_FALSE(WorkspaceManager::shared().perDisplay());
  EXPECT_TRUE(toggle("general.perDisplay"));
  EXPECT_TRUE(settings().perDisplaySwitching());
  // The workspace manager must follow without a restart; the stored setting alone would not prove
  // that.
  EXPECT_TRUE(WorkspaceManager::shared().perDisplay());
  EXPECT_TRUE(node("general.perDisplay").on);
}

TEST_F(GeneralPage, TheFingerCountChangesTheSwipe) {
  auto& touch = desk().touch();
  auto pad = touch.addDevice(0);
  // The recogniser has to be running before the swipes are sent, or neither of them could switch a
  // workspace.
  Gestures::shared().start();
  advance(0.01);
  open(P::general);
  // Gives 2 when the second workspace is active and 1 for any other.
  auto active = [] {
    auto& wm = WorkspaceManager::shared();
    return wm.activeWorkspaceID() == wm.workspaces().at(1).id ? 2 : 1;
  };
  EXPECT_TRUE(win().choose("general.fingers", "4"));
  advance(0);
  EXPECT_EQ(settings().swipeFingers(), 4);
  // Both swipes have the same distance and duration, so the finger count alone decides: three
  // fingers leave workspace 1 active, four move to workspace 2.
  touch.swipe(pad, 3, -0.2f, 0.2);
  advance(0.5);
  EXPECT_EQ(active(), 1);
  touch.swipe(pad, 4, -0.2f, 0.2);
  advance(0.5);
  EXPECT_EQ(active(), 2);

  // Off: the picker cannot be used, and the swipe does nothing.
  EXPECT_TRUE(toggle("general.swipe"));
  EXPECT_EQ(stored("swipeEnabled"), Value(false));
  EXPECT_FALSE(node("general.fingers").enabled);
  // The locked picker refuses the choice, so the finger count cannot change while the swipe is
  // off.
  EXPECT_FALSE(win().choose("general.fingers", "3"));
}

// One row of the footer table: the trackpad state and the chosen count go in, and the expected
// picker label, finger wording and drag note come out.
struct SwipeFooterCase {
  const char* name;
  bool three, four, drag;
  // 0 stands for the "Same as macOS" choice; 3 and 4 are explicit counts.
  int chosen;
  const char* firstChoice;
  const char* range;
  bool dragNote;
};

// Joins the page helpers with the table's parameter, so each row runs as a test of its own.
class SwipeFooters : public GeneralPage, public ::testing::WithParamInterface<SwipeFooterCase> {};

TEST_P(SwipeFooters, NameTheFingersTheSwipeReallyUses) {
  const SwipeFooterCase& c = GetParam();
  // A false flag leaves the preference absent, so the rows also cover a system where it was never
  // written.
  if (c.three) flag("TrackpadThreeFingerHorizSwipeGesture", 2);
  if (c.four) flag("TrackpadFourFingerHorizSwipeGesture", 2);
  if (c.drag) flag("TrackpadThreeFingerDrag", 1);
  settings().setSwipeFingers(c.chosen);
  open(P::general);
  const plat::FormNode& picker = node("general.fingers");
  // Stops before the indexing below if the picker does not have its three choices.
  ASSERT_EQ(picker.children.size(), 3u);
  EXPECT_EQ(picker.children[0].text, c.firstChoice);
  EXPECT_EQ(picker.children[1].text, "Three");
  EXPECT_EQ(picker.children[2].text, "Four");
  // The picker holds the chosen number itself, so the automatic choice reads "0" and not the count
  // it works out to.
  EXPECT_EQ(picker.detail, std::to_string(c.chosen));
  const std::string trackpad = captions("Trackpad");
  EXPECT_THAT(trackpad, HasSubstr(std::string("Swipe left or right with ") + c.range +
                                  " fingers for the next or previous workspace. macOS's own "
                                  "“Swipe between full-screen apps” reacts to the same swipe; "
                                  "turn it off in Trackpad settings, under More Gestures.\n"));
  const std::string note =
      "Three-finger drag is on in macOS, so three fingers would also drag windows.";
  // Checked both ways, so a note that always shows fails as surely as one that never does.
  if (c.dragNote)
    EXPECT_THAT(trackpad, HasSubstr(note));
  else
    EXPECT_THAT(trackpad, Not(HasSubstr(note)));
  EXPECT_THAT(trackpad, HasSubstr("Open Trackpad Settings…"));
}

// With 0 chosen, the footer names the counts whose macOS swipe is on. If none is, it says three,
// or four when three-finger drag is on. An explicit choice replaces that range but not the first
// label: drag alone with 3 chosen still reads "Same as macOS (four)" while the footer says
// "three". The note needs both drag and three in the range, so the last row, with drag on and 4
// chosen, has none.
INSTANTIATE_TEST_SUITE_P(
    Table, SwipeFooters,
    ::testing::Values(SwipeFooterCase{"NothingOn", false, false, false, 0, "Same as macOS (three)",
                                      "three", false},
                      SwipeFooterCase{"ThreeAndFour", true, true, false, 0,
                                      "Same as macOS (three or four)", "three or four", false},
                      SwipeFooterCase{"DragAloneMeansFour", false, false, true, 0,
                                      "Same as macOS (four)", "four", false},
                      SwipeFooterCase{"DragWithThreeChosen", false, false, true, 3,
                                      "Same as macOS (four)", "three", true},
                      SwipeFooterCase{"DragWithThreeAndFourAutomatic", true, true, true, 0,
                                      "Same as macOS (three or four)", "three or four", true},
                      SwipeFooterCase{"FourChosen", true, false, true, 4, "Same as macOS (three)",
                                      "four", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GeneralPage, TheDesktopsWarningShowsOnlyWhileTheSwipeIsOn) {
  // Puts the macOS swipe on three fingers, the count the program also uses by default, so the two
  // collide.
  flag("TrackpadThreeFingerHorizSwipeGesture", 2);
  // With this space added the warning counts 2 desktops; it is about the swipe moving between
  // them.
  desk().addSpace(1);
  open(P::general);
  const std::string warning =
      "You have 2 desktops, so this swipe moves between them. Use one desktop (Mission Control) "
      "or pick a different finger count.";
  EXPECT_THAT(captions("Trackpad"), HasSubstr(warning));
  const plat::FormNode* w = plat::sim::SimFormWindow::find(win().page(), warning);
  EXPECT_TRUE(w == nullptr || w->style == plat::FormNode::Style::warning);
  // Four fingers are the program's own: the warning goes with the next settings notice.
  EXPECT_TRUE(win().choose("general.fingers", "4"));
  advance(0);
  EXPECT_THAT(captions("Trackpad"), Not(HasSubstr("desktops")));
  // Choosing three outright brings the warning back: the clash depends on the finger count, not on
  // whether it was picked automatically.
  EXPECT_TRUE(win().choose("general.fingers", "3"));
  advance(0);
  EXPECT_THAT(captions("Trackpad"), HasSubstr(warning));
  EXPECT_TRUE(toggle("general.swipe"));
  EXPECT_THAT(captions("Trackpad"), Not(HasSubstr("desktops")));
  // Switching the swipe off removes the warning but keeps the explanation, which still names the
  // three fingers chosen before.
  EXPECT_THAT(captions("Trackpad"), HasSubstr("Swipe left or right with three fingers"));
}

TEST_F(GeneralPage, LinksTurnOnThroughTheDesktopAndTheBrowserPickerFollows) {
  auto& web = world().browsers();
  // The program must itself be listed as a browser before it can be made the default one.
  web.add(plat::apps().self().bundleID(), plat::apps().self().bundlePath());
  for (auto [id, name] : {std::pair{"org.mozilla.firefox", "Firefox"},
                          std::pair{"org.chromium.Chromium", "Chromium"}}) {
    plat::sim::AppSpec spec = appSpec(id);
    spec.name = name;
    desk().installApp(spec);
    // The path is looked up after the installation because the simulated desktop assigns it.
    web.add(id, plat::apps().locate(id).value_or(""));
  }
  // The browser that is default before the switch is the one the picker must offer first.
  web.setDefaultOpener("org.mozilla.firefox");
  open(P::general);
  EXPECT_FALSE(node("general.links").on);
  // The browser picker is absent, not just disabled, while links are off.
  EXPECT_EQ(plat::sim::SimFormWindow::find(win().page(), "general.browser"), nullptr);

  // Refused: the switch goes back when the answer comes.
  web.refuseDefault("not allowed");
  // The click itself is accepted; the refusal arrives later, which is why 0.1 seconds pass before
  // the switch is read again.
  EXPECT_TRUE(toggle("general.links"));
  advance(0.1);
  EXPECT_FALSE(node("general.links").on);
  EXPECT_FALSE(LinkRouter::isOn());

  // Clears the refusal so that the same click can now succeed.
  web.refuseDefault(std::nullopt);
  EXPECT_TRUE(toggle("general.links"));
  advance(0.1);
  EXPECT_TRUE(LinkRouter::isOn());
  EXPECT_TRUE(node("general.links").on);
  const plat::FormNode& picker = node("general.browser");
  // The previous default browser is taken over as the target, so links keep opening where they did
  // before.
  EXPECT_EQ(picker.detail, "org.mozilla.firefox");
  EXPECT_EQ(plat::sim::SimFormWindow::texts(picker), "Browser: Firefox\n");
  EXPECT_TRUE(win().choose("general.browser", "org.chromium.Chromium"));
  advance(0);
  EXPECT_EQ(stored("linkBrowser"), Value("org.chromium.Chromium"));
  EXPECT_EQ(LinkRouter::browserID(), "org.chromium.Chromium");

  // Another program takes the links back: the poll shows it within a second.
  web.setDefaultOpener("org.mozilla.firefox");
  // The poll runs once a second, so 1.1 seconds leaves room for one round.
  advance(1.1);
  EXPECT_FALSE(node("general.links").on);
}

TEST_F(GeneralPage, CoversAndPerfectCornerFollowTheWallpaper) {
  open(P::general);
  const std::string picture =
      "Your wallpaper is a picture, so it already matches. Perfect corner only matters for live, "
      "video and dynamic wallpapers.";
  EXPECT_TRUE(node("general.covers").on);
  EXPECT_THAT(captions("Wallpaper"), HasSubstr(picture));
  EXPECT_FALSE(node("general.exactCorner").enabled);

  // A desktop that draws its own wallpaper: the poll enables Perfect corner.
  auto displays = plat::screens().activeDisplays();
  // front() below needs a list that was both obtained and not empty.
  ASSERT_TRUE(displays && !displays->empty());
  plat::DesktopPicture drawn;
  drawn.kind = plat::DesktopPicture::Kind::Drawn;
  drawn.path = "pixmap 1";
  // The page is already open and is not told of the change, so only the poll can bring it in.
  world().wallpapers().setPicture(displays->front().id, drawn);
  advance(1.1);
  EXPECT_TRUE(node("general.exactCorner").enabled);
  EXPECT_THAT(captions("Wallpaper"),
              HasSubstr("macOS draws your wallpaper live, so a faint patch can show there. Perfect "
                        "corner uses Screen Recording to match it exactly. It only looks at the "
                        "wallpaper."));
  EXPECT_TRUE(toggle("general.exactCorner"));
  EXPECT_FALSE(ParkCover::exactWanted());

  EXPECT_TRUE(toggle("general.covers"));
  EXPECT_FALSE(ParkCover::enabled());
  EXPECT_EQ(stored("parkCoverOn"), Value(false));
  // The wallpaper is still drawn live here. Perfect corner is locked because the covers it refines
  // are off, and its explanation goes with it.
  EXPECT_FALSE(node("general.exactCorner").enabled);
  EXPECT_THAT(captions("Wallpaper"), Not(HasSubstr("wallpaper live")));
}

TEST_F(GeneralPage, AccessibilityGrantedWhileOpenShowsWithinASecond) {
  desk().setTrusted(false);
  open(P::general);
  EXPECT_THAT(captions("Permissions"), HasSubstr("Open System Settings…"));
  EXPECT_TRUE(win().click("general.accessibility"));
  // The simulated launch services record what was opened, so the test can check that the button
  // leads to the Accessibility settings.
  EXPECT_THAT(world().launchServices().opened(),
              ::testing::Contains(
                  "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"));
  desk().setTrusted(true);
  advance(1.1);
  EXPECT_THAT(captions("Permissions"), HasSubstr("Granted"));
  // Revoked while open: unchanged until the page shows again.
  desk().setTrusted(false);
  // Two seconds would cover two polls, so the unchanged text shows that a grant, once seen, is not
  // checked again on the open page.
  advance(2);
  EXPECT_THAT(captions("Permissions"), HasSubstr("Granted"));
  // Going to another page and back makes the General page read the permission afresh.
  click("pane:keyboard");
  advance(0);
  click("pane:general");
  advance(0);
  EXPECT_THAT(captions("Permissions"), HasSubstr("Open System Settings…"));
}

TEST_F(GeneralPage, ThePollStopsWithTheWindow) {
  // Permission is withheld so that the poll still has something to wait for when the window
  // closes.
  desk().setTrusted(false);
  open(P::general);
  const int pages = win().pagesShown();
  win().userClose();
  // On an open page this grant would bring a redraw. With the window closed, the count of pages
  // shown must stay the same through three seconds of possible polls.
  desk().setTrusted(true);
  advance(3);
  EXPECT_EQ(win().pagesShown(), pages);
}

}  // namespace
}  // namespace vemble::test
