// The pausing page on the simulated desktop: the switch, a mode per running application that the
// next pass follows, and the "Paused" captions that follow the pauses.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "freeze/SmartFreeze.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/SimProcesses.h"
#include "settings/PageModels.h"
#include "settings/SettingsFixture.h"
#include "tracking/MenuBarApps.h"

namespace vemble::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using P = SettingsPane;

// Exercises the app-pausing settings page against the real pausing engine on the simulated
// desktop. The constructor sets SmartFreeze running, and a helper launches applications that
// qualify for a pause. Tests then pick modes through the window's controls or the settings, let
// simulated time pass, and compare three views: the text on the page, the stored modes and what
// SmartFreeze reports as frozen. Simulated time has to be advanced between a choice and its check,
// because the effects are looked for only after that.
class FreezePage : public SettingsTest {
 public:
  FreezePage() {
    SmartFreeze::shared().start();
    advance(0.5);
  }
  // An application whose window lives in the other workspace, hidden, using 600 MB.
  Pid outOfSight(const std::string& bundleID, const std::string& name) {
    // The name doubles as the window title and the row label, so tests can find the application in
    // the page's text.
    plat::sim::AppSpec spec = appSpec(bundleID);
    spec.name = name;
    Launched app = launchWith(spec, {windowSpec(name)});
    // Index 1 is the second workspace. at() throws if there are fewer than two, so a changed
    // default setup fails here and not later as a missing pause.
    for (WindowID w : app.windows)
      WorkspaceManager::shared().assignWindow(w, WorkspaceManager::shared().workspaces().at(1).id);
    desk().hide(app.pid);
    // The size can be set only once the process is in the table, hence after the launch. It comes
    // to 629,145,600 bytes, above the 500 MB the page names as the lower limit.
    world().processTable().find(app.pid)->footprintBytes = 600ull * 1048576;
    advance(0);
    return app.pid;
  }
  std::optional<Value> modes() { return settings().defaults().get("freezeModes"); }
  const std::string footer =
      "Smart pauses only when idle. Always skips the idle checks. Never keeps the app running; "
      "chat, mail, music, sync and VPN apps start as Never.";
};

TEST_F(FreezePage, AModeChosenHereDecidesTheNextPassAndTheCaptionFollows) {
  Pid editor = outOfSight("com.example.editor", "Editor");
  // Ten seconds brings the pause well within the 60 simulated seconds allowed below; the 2 minutes
  // named on the page would not fit.
  world().defaults().seed("smartFreezeDelay", 10.0);
  open(P::smartFreeze);
  // The row's picker has no label, so its line begins with the colon. Matching name and mode on
  // adjoining lines also proves that no caption stands between them.
  EXPECT_THAT(textsOf("freeze.apps"), HasSubstr("Editor\n: Smart\n"));
  EXPECT_TRUE(win().choose("freeze.mode:com.example.editor", "always"));
  advance(0);
  EXPECT_EQ(settings().freezeMode("com.example.editor"), SettingsManager::FreezeMode::always);
  world().runUntil([&] { return SmartFreeze::shared().isFrozen(editor); }, 60);
  // The wait above can also end by running out of time. Stopping here keeps the later check for a
  // resumed application from passing on one that was never paused.
  ASSERT_TRUE(SmartFreeze::shared().isFrozen(editor));
  EXPECT_THAT(textsOf("freeze.apps"), HasSubstr("Editor\nPaused\n: Always\n"));
  // Never resumes it at once, and the caption goes.
  EXPECT_TRUE(win().choose("freeze.mode:com.example.editor", "never"));
  advance(0.1);
  EXPECT_FALSE(SmartFreeze::shared().isFrozen(editor));
  EXPECT_THAT(textsOf("freeze.apps"), HasSubstr("Editor\n: Never\n"));
  EXPECT_THAT(textsOf("freeze.apps"), Not(HasSubstr("Paused")));
}

TEST_F(FreezePage, ModesEqualToTheDefaultAreNotStored) {
  outOfSight("com.example.editor", "Editor");
  outOfSight("com.spotify.client", "Spotify");
  open(P::smartFreeze);
  // Nothing has been chosen yet: a music application begins as never, while the editor begins as
  // smart.
  EXPECT_EQ(node("freeze.mode:com.spotify.client").detail, "never");
  EXPECT_TRUE(win().choose("freeze.mode:com.spotify.client", "smart"));
  // Each choice now differs from that application's own default, so both are stored. For Spotify
  // it is "smart" that counts as the exception.
  EXPECT_TRUE(win().choose("freeze.mode:com.example.editor", "never"));
  advance(0);
  EXPECT_EQ(settings().freezeModes(),
            (std::map<std::string, std::string>{{"com.example.editor", "never"},
                                                {"com.spotify.client", "smart"}}));
  // Going back to the default must remove the entry, not store the default's name; the map has to
  // end up empty.
  EXPECT_TRUE(win().choose("freeze.mode:com.spotify.client", "never"));
  EXPECT_TRUE(win().choose("freeze.mode:com.example.editor", "smart"));
  advance(0);
  EXPECT_TRUE(settings().freezeModes().empty());
}

TEST_F(FreezePage, TheSwitchOffLocksTheListAndResumesEverything) {
  Pid editor = outOfSight("com.example.editor", "Editor");
  world().defaults().seed("smartFreezeDelay", 10.0);
  // The mode is set directly because the page opens only after the wait, to show an application
  // that is already paused.
  settings().setFreezeMode(SettingsManager::FreezeMode::always, "com.example.editor");
  world().runUntil([&] { return SmartFreeze::shared().isFrozen(editor); }, 60);
  open(P::smartFreeze);
  EXPECT_THAT(page(), HasSubstr("Pause idle apps in other workspaces\n"
                                "An app hidden in another workspace for 2 minutes, using 500 MB "
                                "or more and doing nothing (no sound, camera, running command or "
                                "work in progress) is paused. It resumes instantly when you go "
                                "back to it.\nRunning Apps\n"));
  EXPECT_THAT(page(), HasSubstr(footer));
  EXPECT_TRUE(win().toggle("freeze.enabled"));
  advance(0.1);
  EXPECT_FALSE(settings().smartFreezeEnabled());
  EXPECT_FALSE(SmartFreeze::shared().isFrozen(editor));
  EXPECT_FALSE(node("freeze.apps").enabled);
  // The row is still there, but a choice inside the disabled list is refused and choose() returns
  // false.
  EXPECT_FALSE(win().choose("freeze.mode:com.example.editor", "smart"));
  EXPECT_THAT(textsOf("freeze.apps"), Not(HasSubstr("Paused")));
}

TEST_F(FreezePage, RowsListEachRunningAppOnceSortedByName) {
  // Launched in reverse order of name, so a list in launch order would fail.
  launchReady(appSpec("com.example.zeta"));
  launchReady(appSpec("com.example.alpha"));
  // A second process with the same bundle ID must not add a second row.
  launchReady(appSpec("com.example.alpha"));
  plat::sim::AppSpec system = appSpec("com.example.systemthing");
  // The path under /System/ is what keeps this one out of the list; its policy is left as it was.
  system.bundlePath = "/System/Applications/Thing.app";
  launchReady(system);
  plat::sim::AppSpec agent = appSpec("com.example.agent");
  // An accessory application is left out because of its policy, even though it is running.
  agent.policy = plat::Policy::Accessory;
  launchReady(agent);
  std::vector<std::string> ids, icons;
  for (const FreezeAppRow& r : FreezeAppRow::running()) {
    ids.push_back(r.id);
    // A missing icon becomes an empty tag, which fails the comparison below without dereferencing
    // null.
    icons.push_back(r.icon ? r.icon->tag : "");
  }
  // The file manager lives under /System/ too.
  EXPECT_THAT(ids, ElementsAre("com.example.alpha", "com.example.zeta"));
  EXPECT_THAT(icons, ElementsAre("icon:com.example.alpha", "icon:com.example.zeta"));
  // The page's rows draw those icons.
  open(P::smartFreeze);
  // The first application's row is child 1, not child 0.
  const plat::FormNode& first = node("freeze.apps").children.at(1);
  ASSERT_EQ(first.children.at(0).kind, plat::FormNode::Kind::icon);
  ASSERT_NE(first.children.at(0).image, nullptr);
  EXPECT_EQ(first.children.at(0).image->tag, "icon:com.example.alpha");
}

}  // namespace
}  // namespace vemble::test
