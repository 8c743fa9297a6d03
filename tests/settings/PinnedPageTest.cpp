// The Pinned Apps page on the simulated desktop: the stored pins, unpinning from a row, pinning a
// running app from "Add App", and the reloads on the model's notices.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/sim/Desktop.h"
#include "settings/PageModels.h"
#include "settings/SettingsFixture.h"
#include "tracking/MenuBarApps.h"
#include "tracking/WindowTracker.h"

namespace vemble::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using P = SettingsPane;

class PinnedPage : public SettingsTest {
 public:
  // The running list is watched as the program watches it.
  PinnedPage() { MenuBarApps::shared().watchRunningApps(); }
  Pid run(const std::string& id, const std::string& name) {
    plat::sim::AppSpec spec = appSpec(id);
    spec.name = name;
    Pid pid = launchReady(spec);
    advance(0.1);
    return pid;
  }
  // The titles of the "Add App" menu's items, but the desktop's own file manager, which always
  // runs.
  std::vector<std::string> menu() {
    std::vector<std::string> out;
    for (const plat::FormNode& c : node("pinned.add").children)
      if (c.text != "Finder") out.push_back(c.text);
    return out;
  }
  const std::string footer =
      "Pinned apps belong to no workspace: switching never hides or shows them, they stay as you "
      "left them. They're never paused.";
};

TEST_F(PinnedPage, WithoutAStoredListTheDefaultPinsShowEvenWhenNotInstalled) {
  open(P::pinned);
  EXPECT_EQ(page(), "Pinned Apps\ncom.spotify.client\ncom.apple.Music\nAdd App\n" + footer + "\n");
  const plat::FormNode& unpin = node("pinned.unpin:com.spotify.client");
  EXPECT_EQ(unpin.help, "Unpin: com.spotify.client");
  EXPECT_EQ(unpin.symbol, "minus.circle.fill");
  // No icon: the tile with the name's initial, 20 points.
  const plat::FormNode& row = win().page().children.at(1).children.at(0).children.at(0);
  ASSERT_EQ(row.kind, plat::FormNode::Kind::row);
  EXPECT_EQ(row.children.at(0).kind, plat::FormNode::Kind::icon);
  EXPECT_EQ(row.children.at(0).value, 20);
  EXPECT_EQ(row.children.at(0).image, nullptr);
  EXPECT_EQ(row.children.at(0).text, "com.spotify.client");
}

// A row shows the app's own icon, running or not, and the picture read once is the one every
// redraw shows (the window draws it again only when it is another).
TEST_F(PinnedPage, RowsShowEachAppsOwnIconReadOnce) {
  settings().writePinned({"com.example.notes"});
  Pid notes = run("com.example.notes", "Notes");
  open(P::pinned);
  auto icon = [this] {
    return win().page().children.at(1).children.at(0).children.at(0).children.at(0).image;
  };
  ASSERT_NE(icon(), nullptr);
  EXPECT_EQ(icon()->tag, "icon:com.example.notes");
  const auto shown = icon();
  run("com.example.other", "Other");  // the page reloads
  EXPECT_THAT(menu(), ElementsAre("Other"));
  EXPECT_EQ(icon(), shown);
  desk().quit(notes);
  advance(0.5);
  // From its application file now.
  ASSERT_NE(icon(), nullptr);
  EXPECT_EQ(icon()->tag, "icon:com.example.notes");
}

TEST_F(PinnedPage, AnEmptyListShowsNoneAndTheMenu) {
  settings().writePinned({});
  run("com.example.notes", "Notes");
  open(P::pinned);
  EXPECT_EQ(page(), "Pinned Apps\nNone\nAdd App\n" + footer + "\n");
  EXPECT_THAT(menu(), ElementsAre("Notes"));
}

TEST_F(PinnedPage, PinningARunningAppShowsItInEveryWorkspace) {
  settings().writePinned({});
  auto notes = launchWith(appSpec("com.example.notes"), {windowSpec("Note")});
  run("com.example.zed", "zed");
  run("com.example.alpha", "Alpha");
  advance(0.5);
  open(P::pinned);
  EXPECT_THAT(menu(), ElementsAre("Alpha", "notes", "zed"));
  click("pinned.pin:com.example.notes");
  advance(0.5);
  EXPECT_TRUE(settings().isPinned("com.example.notes"));
  EXPECT_THAT(page(), HasSubstr("Pinned Apps\nnotes\nAdd App"));
  EXPECT_THAT(menu(), ElementsAre("Alpha", "zed"));
  // Pinned: its window stays on screen across a switch.
  auto& wm = WorkspaceManager::shared();
  wm.switchToWorkspace(wm.workspaces().at(1).id, true, std::nullopt);
  advance(1);
  EXPECT_TRUE(desk().isOnScreen(notes.windows.at(0)));

  click("pinned.unpin:com.example.notes");
  advance(0.5);
  EXPECT_FALSE(settings().isPinned("com.example.notes"));
  EXPECT_EQ(page(), "Pinned Apps\nNone\nAdd App\n" + footer + "\n");
}

TEST_F(PinnedPage, WhenEveryCandidateIsPinnedTheMenuIsDisabled) {
  settings().writePinned({"com.example.notes", "com.apple.finder"});
  run("com.example.notes", "Notes");
  open(P::pinned);
  EXPECT_TRUE(node("pinned.add").children.empty());
  EXPECT_FALSE(node("pinned.add").enabled);
  EXPECT_FALSE(win().click("Add App"));
}

TEST_F(PinnedPage, ReloadsWhenAppsStartAndQuitAndWhenPinsChangeElsewhere) {
  settings().writePinned({});
  open(P::pinned);
  EXPECT_TRUE(menu().empty());
  Pid notes = run("com.example.notes", "Notes");
  EXPECT_THAT(menu(), ElementsAre("Notes"));
  WorkspaceManager::shared().setPinned("com.example.notes", true);
  advance(0.1);
  EXPECT_THAT(page(), HasSubstr("Pinned Apps\nNotes\n"));
  desk().quit(notes);
  advance(0.5);
  // Still pinned; no longer running, so named from its application file.
  EXPECT_THAT(page(), HasSubstr("Pinned Apps\nNotes\n"));
  EXPECT_TRUE(menu().empty());
}

TEST_F(PinnedPage, NamesEqualIgnoringCaseKeepTheSystemsOrderInTheMenu) {
  settings().writePinned({});
  run("com.example.second", "beta");
  run("com.example.first", "Beta");
  run("com.example.third", "alpha");
  open(P::pinned);
  EXPECT_THAT(menu(), ElementsAre("alpha", "beta", "Beta"));
  EXPECT_EQ(node("pinned.add").children.at(1).id, "pinned.pin:com.example.second");
  EXPECT_EQ(node("pinned.add").children.at(2).id, "pinned.pin:com.example.first");
}

}  // namespace
}  // namespace vemble::test
