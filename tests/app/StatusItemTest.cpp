// The status item on the simulated menu bar: the button's look, the menu of each click and what
// its items do, the new-workspace alerts and the update dot.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/ShellFixture.h"
#include "onboarding/Onboarding.h"
#include "services/FeedbackWindowController.h"
#include "services/Updates.h"
#include "settings/SettingsWindowController.h"
#include "store/SettingsManager.h"

namespace vemble {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class StatusItemTest : public test::ShellTest {
 protected:
  void SetUp() override {
    launchProgram();
    // The tests compare the button's image, which the check mark would otherwise still cover.
    advance(2.1);  // past the check mark the tracker shows for 2 s at its start
    // Drops what the launch recorded, so that a test sees the entries of its own actions.
    world().journal().clear();
  }
  // Clicks the item and picks the item titled `title` (none: closes the menu); answers the menu
  // shown as text.
  std::string clickAndChoose(std::optional<std::string> title) {
    // The answer is set before the click, so that it is ready when the click brings up the menu.
    if (title)
      status().chooseNext(*title);
    else
      status().dismissNext();
    status().click();
    advance(1);
    // A fatal assertion cannot be used in a function that returns a string. The check therefore
    // only records the failure, and the return below avoids calling back() on an empty list.
    EXPECT_FALSE(status().menusShown().empty());
    return status().menusShown().empty()
               ? std::string()
               : plat::sim::SimStatusItem::render(status().menusShown().back());
  }
};

TEST_F(StatusItemTest, EachClickShowsTheStateOfThatMoment) {
  std::string first = clickAndChoose(std::nullopt);
  EXPECT_EQ(first,
            // Super (⌃) and a digit is the default workspace-number shortcut; Finder is in front.
            "[vemble-badge:1:-1:1:1:0] Main  Super+1\n"
            "-\n"
            "New Workspace…\n"
            "Manage Workspaces…\n"
            "-\n"
            "Pin Finder to All Workspaces\n"
            "Always Open Finder in Main\n"
            "-\n"
            "Check for Updates…  (off)\n"
            "Send Feedback…\n"
            "Vemble Guide\n"
            "Settings…  Alt+,\n"
            "Quit Vemble  Alt+Q\n");
  wm().createWorkspace("Mail");
  Pid safari = launchReady("com.apple.Safari");
  desk().activate(safari);
  advance(0.5);
  // Safari has replaced Finder in the items, while the rule item still says Main: creating a
  // workspace this way does not make it the active one.
  std::string second = clickAndChoose(std::nullopt);
  EXPECT_THAT(second, HasSubstr("[vemble-badge:2:0:0:1:0] Mail  Super+2\n"));
  EXPECT_THAT(second, HasSubstr("Pin Safari to All Workspaces\nAlways Open Safari in Main\n"));
}

TEST_F(StatusItemTest, ChoosingAWorkspaceSwitchesAndRedraws) {
  wm().createWorkspace("Mail");
  advance(0.5);
  clickAndChoose("Mail");
  EXPECT_EQ(activeName(), "Mail");
  // The tag ends in the workspace's place in the list, so Mail, created after Main, gives 2.
  EXPECT_EQ(status().image().tag, "vemble-glyph:2");
  EXPECT_EQ(status().accessibilityLabel(), "Vemble, workspace 2: Mail");
}

TEST_F(StatusItemTest, NewWorkspaceAlert) {
  // The reply is queued before the menu opens the alert. Its outer blanks and tabs are there to be
  // trimmed: the list below holds plain "Projects".
  world().alerts().answerNext("Create", std::string(" \tProjects \t"));
  clickAndChoose("New Workspace…");
  // Fatal, because the next line takes a reference to the first alert.
  ASSERT_EQ(world().alerts().shown().size(), 1u);
  const plat::AlertSpec& ask = world().alerts().shown()[0];
  EXPECT_EQ(ask.message, "New Workspace");
  EXPECT_EQ(ask.info, "Enter a name:");
  ASSERT_EQ(ask.buttons.size(), 2u);
  EXPECT_EQ(ask.buttons[0].title, "Create");
  EXPECT_EQ(ask.buttons[1].title, "Cancel");
  ASSERT_TRUE(ask.accessory.has_value());
  EXPECT_EQ(ask.accessory->initialText, "New Workspace");
  EXPECT_EQ(ask.accessory->placeholder, "Workspace name");
  EXPECT_EQ(ask.accessory->size, (Size{240, 24}));
  EXPECT_THAT(names(), ElementsAre("Main", "Projects"));
  // Creating through the menu also switches to the new workspace.
  EXPECT_EQ(activeName(), "Projects");
  EXPECT_EQ(status().image().tag, "vemble-glyph:2");
}

TEST_F(StatusItemTest, NewWorkspaceRefusals) {
  wm().createWorkspace("Mail");
  advance(0.5);
  // Trimming leaves nothing of this name, so no workspace is made, and no further alert explains
  // why.
  world().alerts().answerNext("Create", std::string(" \t "));  // blanks only
  clickAndChoose("New Workspace…");
  world().alerts().answerNext("Cancel", std::string("Music"));
  clickAndChoose("New Workspace…");
  // This attempt needs two replies, one for the name prompt and one for the alert that reports the
  // duplicate.
  world().alerts().answerNext("Create", std::string("mail"));  // another case of "Mail"
  world().alerts().answerNext("OK");
  clickAndChoose("New Workspace…");
  EXPECT_THAT(names(), ElementsAre("Main", "Mail"));
  // Two single prompts, then a prompt and its duplicate alert, make 1 + 1 + 2 = 4, so index 3 is
  // the duplicate alert.
  ASSERT_EQ(world().alerts().shown().size(), 4u);
  EXPECT_EQ(world().alerts().shown()[3].message, "Duplicate Name");
  EXPECT_EQ(world().alerts().shown()[3].info, "A workspace named \"mail\" already exists.");
  // None of the three attempts switches, not even the one that names an existing workspace. The
  // URL command "new" differs here: it goes to the existing one.
  EXPECT_EQ(activeName(), "Main");
}

TEST_F(StatusItemTest, PinAndAlwaysOpenToggle) {
  Pid safari = launchReady("com.apple.Safari");
  desk().activate(safari);
  advance(0.5);
  clickAndChoose("Always Open Safari in Main");
  // The rule is stored under the bundle id and holds the workspace's id as text, not its name.
  EXPECT_EQ(storedAppRules()["com.apple.Safari"], wm().mainWorkspaceID()->string());
  // The returned text is the menu as it was shown, before the chosen item took effect. It still
  // carries the tick from the first choice, while the stored rule is already gone on the next
  // line.
  EXPECT_THAT(clickAndChoose("Always Open Safari in Main"),
              HasSubstr("Always Open Safari in Main  ✓\n"));
  EXPECT_FALSE(storedAppRules().contains("com.apple.Safari"));

  clickAndChoose("Pin Safari to All Workspaces");
  auto pinned = storedList("pinnedBundleIDs");
  ASSERT_TRUE(pinned.has_value());
  EXPECT_THAT(*pinned, ::testing::Contains("com.apple.Safari"));
  std::string menu = clickAndChoose("Pin Safari to All Workspaces");
  EXPECT_THAT(menu, HasSubstr("Pin Safari to All Workspaces  ✓\n"));
  // A pinned application belongs to all workspaces, so the menu offers no rule item for it.
  EXPECT_THAT(menu, ::testing::Not(HasSubstr("Always Open")));
  // The list is read again here, because the copy in pinned dates from before the second choice.
  EXPECT_THAT(*storedList("pinnedBundleIDs"),
              ::testing::Not(::testing::Contains("com.apple.Safari")));
}

TEST_F(StatusItemTest, PagesAndWindowsTheMenuOpens) {
  clickAndChoose("Manage Workspaces…");
  clickAndChoose("Settings…");
  clickAndChoose("Send Feedback…");
  clickAndChoose("Vemble Guide");
  // An empty entry is a request that names no page, as from Settings…, whereas Manage Workspaces…
  // asks for its own page.
  EXPECT_THAT(SettingsWindowController::shared().shown(),
              ElementsAre(SettingsPane::workspaces, std::nullopt));
  ASSERT_NE(world().feedbackWindows().window(), nullptr);
  EXPECT_TRUE(world().feedbackWindows().window()->visible());
  EXPECT_THAT(world().launchServices().opened(), ElementsAre("https://vemble.app/guide/"));
  // The main menu's own actions.
  app().perform({"openAboutFromMenu", {}});
  // The record keeps growing, so the check below expects the two earlier requests ahead of these
  // two.
  app().perform({"openSettingsFromMenu", {}});
  EXPECT_THAT(
      SettingsWindowController::shared().shown(),
      ElementsAre(SettingsPane::workspaces, std::nullopt, SettingsPane::about, std::nullopt));
}

TEST_F(StatusItemTest, ARepresentedObjectOfTheWrongKindDoesNothing) {
  wm().createWorkspace("Mail");
  advance(0.5);
  // Each action gets something it cannot use: a name where the id of a workspace is needed, an id
  // where a bundle id is needed, and nothing at all. The active workspace must stay, and neither
  // stored setting may even be written.
  app().perform({"switchWorkspace:", std::string("Mail")});
  app().perform({"togglePinned:", named("Mail").id});
  app().perform({"toggleAppRule:", {}});
  EXPECT_EQ(activeName(), "Main");
  EXPECT_EQ(writes("pinnedBundleIDs"), 0u);
  EXPECT_EQ(writes("appWorkspaceRulesV1"), 0u);
}

TEST_F(StatusItemTest, WithoutThePermissionTheMenuLeadsToItsStep) {
  desk().setTrusted(false);
  // A pending update is set as well, to show that its item stays above the warning and that the
  // missing permission alone keeps the dot away at the end.
  Updates::shared().setPendingVersion("2.1");
  std::string menu = clickAndChoose("⚠ Grant Accessibility Access…");
  EXPECT_THAT(menu, ::testing::StartsWith("Update to Vemble 2.1…  (off)\n-\n"
                                          "⚠ Grant Accessibility Access…\n-\n"));
  // After the launch's own tour check: the permission step alone.
  EXPECT_THAT(Onboarding::shared().started(),
              ElementsAre(std::pair{Onboarding::Step::welcome, false},
                          std::pair{Onboarding::Step::permission, true}));
  // The warning item is orange.
  const auto& items = status().menusShown().back().items;
  // The update item and a separator come first, which puts the warning at index 2.
  ASSERT_GE(items.size(), 3u);
  ASSERT_TRUE(items[2].attributed.has_value());
  // Read as alpha FF, red FF, green 95 and blue 00: a fully opaque orange.
  EXPECT_EQ(items[2].attributed->argb, 0xFFFF9500u);
  // No dot while the permission is missing.
  app().refreshMenu();
  advance(0.1);
  EXPECT_FALSE(status().dot().has_value());
}

TEST_F(StatusItemTest, TheUpdateDotSitsAtTheImagesCorner) {
  Updates::shared().setPendingVersion("2.1");
  EXPECT_FALSE(status().dot().has_value());  // placed on the next turn
  advance(0.01);
  ASSERT_TRUE(status().dot().has_value());
  // The simulated image rectangle is (6, 3, 18, 18).
  EXPECT_EQ(*status().dot(), (Rect{20.5, 15.5, 5, 5}));
  EXPECT_EQ(status().accessibilityLabel(), "Vemble, workspace 1: Main, update 2.1 available");
  Updates::shared().setPendingVersion(std::nullopt);
  // Taking the dot away works at once, unlike placing it, which waits for the next turn.
  EXPECT_FALSE(status().dot().has_value());
  // A dot removed before its placement is not placed.
  Updates::shared().setPendingVersion("2.2");
  // No time passes between the two calls, so the placement is still waiting when the version is
  // withdrawn.
  Updates::shared().setPendingVersion(std::nullopt);
  advance(0.01);
  EXPECT_FALSE(status().dot().has_value());
}

TEST_F(StatusItemTest, NameBesideTheIconAndTheGlyphCentre) {
  // Without a name beside it, the centre reported is that of the whole item.
  EXPECT_EQ(app().statusGlyphCenter(), (ScreenPoint{1230, 888}));  // the window's centre
  Workspace long_ = wm().createWorkspace("Projects and more 2025 Q1");
  wm().switchToWorkspace(long_.id, true, std::nullopt);
  SettingsManager::shared().setShowWorkspaceNameInMenuBar(true);
  // The name has 25 characters and is cut to 19 plus the ellipsis, 20 in all. The space in front
  // comes on top and keeps the text off the icon.
  EXPECT_EQ(status().title().text, " Projects and more 2…");
  EXPECT_EQ(status().imagePosition(), plat::ImagePosition::Leading);
  EXPECT_EQ(app().statusGlyphCenter(), (ScreenPoint{1215, 888}));  // the image's centre
  // Main and the long name hold places 1 and 2, so counting from 3 makes W10 the tenth workspace
  // and its tag end in 10.
  for (int i = 3; i <= 10; ++i) wm().createWorkspace("W" + std::to_string(i));
  wm().switchToWorkspace(named("W10").id, true, std::nullopt);
  EXPECT_EQ(status().image().tag, "vemble-glyph:10");
}

}  // namespace
}  // namespace vemble
