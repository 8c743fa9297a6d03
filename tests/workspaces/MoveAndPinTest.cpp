// Moving one window to another workspace, and pinning and unpinning an application.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/sim/Desktop.h"
#include "store/SettingsManager.h"
#include "visibility/WindowVisibility.h"
#include "workspaces/SwitchFixture.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Moves windows and changes pins through the workspace manager on a simulated desktop, then checks
// the traces left behind: owners, stored defaults, log lines, layouts and notifications. The
// records are cleared just before the call under test, so whatever is counted afterwards belongs
// to that call. The parameterised test runs one move in four modes, to the active workspace or
// another, following or staying. Applications are launched with windows the tracker already knows,
// which lets the manager tell whose window it moves.
class MoveAndPinTest : public test::SwitchFixture {
 protected:
  // An application with `count` windows side by side, known to the window tracker's registry.
  Launched launchWithWindows(const std::string& bundle, int count) {
    std::vector<plat::sim::WindowSpec> windows;
    for (int i = 0; i < count; ++i)
      windows.push_back(
          windowSpec(bundle + " " + std::to_string(i), {100.0 + 10 * i, 100, 600, 400}));
    return launchKnown(appSpec(bundle), windows);
  }
};

// ---- Moving a window ----

struct MoveCase {
  const char* name;
  bool toActive;  // the target is the active workspace (Main) rather than A
  bool follow;
  const char* layout;  // the one layout the move causes
  bool switches;       // the move is a switch (its log line), not a re-layout
  const char* active;  // active afterwards
};

// GoogleTest finds this overload by the argument's type and prints the name for a failing case
// instead of the raw bytes of the struct.
void PrintTo(const MoveCase& move, std::ostream* os) {
  *os << move.name;
}

class MoveWindowTest : public MoveAndPinTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveWindowTest, FollowsItsMode) {
  const MoveCase& c = GetParam();
  start();
  Workspace a = wm().createWorkspace("A");
  Launched app = launchWithWindows("com.example.mail", 1);
  const WindowID wid = app.windows[0];
  const Uuid main = *wm().mainWorkspaceID();
  const Uuid target = c.toActive ? main : a.id;
  // The window starts in whichever of the two workspaces is not the target, so every mode is a
  // real move.
  wm().assignWindow(wid, c.toActive ? a.id : main);
  // The user had hidden the application in the target workspace.
  WindowVisibility::shared().markHiddenHere(target, "com.example.mail");
  // The second mark shows that the move unhides only the application of the moved window: this one
  // is still stored afterwards.
  WindowVisibility::shared().markHiddenHere(target, "com.example.other");
  advance(1);
  clearRecords();

  wm().moveWindow(wid, target, c.follow, true);
  EXPECT_EQ(wm().owner(wid), target);
  EXPECT_TRUE(wm().userPlaced().contains(wid));
  EXPECT_EQ(stored("hiddenHereV1"), Value(Dict{{target.string(), Array{"com.example.other"}}}));
  // One layout and one notification in each mode: a move that follows does not lay out once for
  // the move and again for the switch.
  EXPECT_EQ(layouts().size(), 1u);
  EXPECT_EQ(posts(activeWorkspaceChanged), 1u);
  EXPECT_EQ(logged("switched to workspace"), c.switches ? 1u : 0u);
  EXPECT_EQ(nameOf(wm().activeWorkspaceID()), c.active);
  // The hidden mark goes before the layout runs, so the layout already sees the application as
  // shown in the target. Listeners are told last, when the windows are in place.
  EXPECT_TRUE(test::inOrder(world().journal(),
                            {{"log", "Workspaces",
                              "moving window " + std::to_string(wid) +
                                  " to <private> (follow: " + (c.follow ? "yes" : "no") + ")"},
                             {"defaults", "set", "hiddenHereV1="},
                             {"log", "Visibility", "applyLayout: "},
                             {"notes", "post", "activeWorkspaceChanged"}}));
  // The file line is looked for a moment later, and it names the target that the log above gives
  // as <private>.
  advance(0.1);
  EXPECT_THAT(fileLines(),
              ::testing::Contains("window " + std::to_string(wid) + " (com.example.mail) -> \"" +
                                  nameOf(target) + "\""));
}

// The names become part of the test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Modes, MoveWindowTest,
    ::testing::Values(
        // The window leaves the screen: the active workspace is laid out again.
        MoveCase{"ElsewhereStaying", false, false,
                 "target=Main claim=Main focus=true switching=true display=-", false, "Main"},
        MoveCase{"ElsewhereFollowing", false, true,
                 "target=A claim=Main focus=true switching=true display=-", true, "A"},
        // The target is on screen already: no switch, a re-layout that hands focus over.
        MoveCase{"HereStaying", true, false,
                 "target=Main claim=Main focus=true switching=true display=-", false, "Main"},
        MoveCase{"HereFollowing", true, true,
                 "target=Main claim=Main focus=true switching=true display=-", false, "Main"}),
    [](const auto& move) { return std::string(move.param.name); });

TEST_F(MoveAndPinTest, MovingToNoWorkspaceDoesNothing) {
  start();
  Launched app = launchWithWindows("com.example.mail", 1);
  wm().assignWindow(app.windows[0], *wm().mainWorkspaceID());
  advance(1);
  clearRecords();
  // No workspace has this id. The move asks to follow, and even so nothing is switched, logged or
  // marked.
  wm().moveWindow(app.windows[0], *Uuid::parse("00000000-0000-4000-8000-000000000001"), true, true);
  // Gives a delayed save time to show up before its absence is checked.
  advance(1);
  EXPECT_EQ(wm().owner(app.windows[0]), wm().mainWorkspaceID());
  EXPECT_THAT(layouts(), IsEmpty());
  EXPECT_EQ(posts(activeWorkspaceChanged), 0u);
  EXPECT_EQ(writes("sessionV1"), 0u);
  EXPECT_EQ(logged("moving window"), 0u);
  EXPECT_FALSE(wm().userPlaced().contains(app.windows[0]));
}

TEST_F(MoveAndPinTest, AWindowOfAnUnknownProcessStillMoves) {
  start();
  Workspace a = wm().createWorkspace("A");
  WindowVisibility::shared().markHiddenHere(a.id, "com.example.mail");
  advance(1);
  clearRecords();
  // No window with this id was opened, so the manager cannot tell its application. The mark for
  // mail therefore stays and hiddenHereV1 is not written, but the window still gets its owner.
  wm().moveWindow(4242, a.id, false, false);
  EXPECT_EQ(wm().owner(WindowID{4242}), a.id);
  EXPECT_EQ(world().journal().countOf({"defaults", "set", "hiddenHereV1="}), 0u);
  EXPECT_EQ(posts(activeWorkspaceChanged), 1u);
}

// ---- Pins ----

TEST_F(MoveAndPinTest, PinningStoresTheDefaultsPlusTheAppAndClearsItsRule) {
  start();
  Workspace a = wm().createWorkspace("A");
  ASSERT_TRUE(wm().setAppWorkspace("com.example.notes", a.id));
  ASSERT_TRUE(wm().setAppWorkspace("com.example.other", a.id));
  WindowVisibility::shared().markHiddenHere(a.id, "com.example.notes");
  advance(1);
  clearRecords();

  wm().setPinned("com.example.notes", true);
  // No list was stored before, so the new one starts with the two defaults and the application is
  // added at the end.
  EXPECT_EQ(
      storedList("pinnedBundleIDs"),
      (std::vector<std::string>{"com.spotify.client", "com.apple.Music", "com.example.notes"}));
  EXPECT_EQ(storedAppRules(),
            (std::map<std::string, std::string>{{"com.example.other", a.id.string()}}));
  // This was the only mark, so the key is removed rather than stored as an empty dictionary.
  EXPECT_FALSE(stored("hiddenHereV1"));
  EXPECT_TRUE(test::inOrder(world().journal(), {{"defaults", "remove", "hiddenHereV1"},
                                                {"defaults", "set", "pinnedBundleIDs="},
                                                {"notes", "post", "appRulesChanged"},
                                                {"log", "Visibility", "applyLayout: "},
                                                {"notes", "post", "pinnedChanged"}}));
  EXPECT_EQ(posts(activeWorkspaceChanged), 0u);

  // Pinned already: nothing at all.
  clearRecords();
  wm().setPinned("com.example.notes", true);
  wm().setPinned("com.example.never", false);
  advance(1);
  // The journal was cleared above, so an entry of these families could only come from the two
  // calls that change nothing.
  for (const char* family : {"defaults", "notes", "visibility"})
    for (const auto& e : world().journal().all()) EXPECT_NE(e.family, family) << journalText();
}

TEST_F(MoveAndPinTest, UnpinningGivesTheRunningWindowsAHomeInTheActiveWorkspace) {
  world().defaults().seed("pinnedBundleIDs", Array{"com.example.music", "com.example.keep"});
  world().defaults().seed("menuBarAppsV1", Array{"com.example.music"});
  start();
  Workspace a = wm().createWorkspace("A");
  Launched music = launchWithWindows("com.example.music", 2);
  Launched other = launchWithWindows("com.example.other", 1);
  // An older assignment: one window in Main, the application whole in Main.
  wm().assignWindow(music.windows[1], *wm().mainWorkspaceID());
  wm().assignApp("com.example.music", *wm().mainWorkspaceID());
  // A is active when the application is unpinned while its older assignments name Main, so a home
  // in A can only come from the unpinning.
  wm().switchToWorkspace(a.id, false, std::nullopt);
  advance(1);
  clearRecords();

  wm().setPinned("com.example.music", false);
  // With a list stored the defaults are not added: of the two seeded entries one remains.
  EXPECT_EQ(storedList("pinnedBundleIDs"), (std::vector<std::string>{"com.example.keep"}));
  EXPECT_EQ(storedList("menuBarUnpinnedV1"), (std::vector<std::string>{"com.example.music"}));
  Session s = saved();
  // The checks below index the list, Main at 0 and A at 1.
  ASSERT_EQ(s.workspaces.size(), 2u);
  // In the application's window order, front first.
  std::vector<WindowID> front = world().desktop().windowsOf(music.pid);
  ASSERT_EQ(front.size(), 2u);
  EXPECT_EQ(s.workspaces[1].windowIDs, front);
  // The application lists its windows, so the layout that follows tracks it per window again.
  EXPECT_THAT(s.workspaces[1].bundleIDs, IsEmpty());
  // The switch's layout claimed the other application's window into Main; unpinning leaves it.
  EXPECT_THAT(s.workspaces[0].windowIDs, ElementsAre(other.windows[0]));
  EXPECT_THAT(s.workspaces[0].bundleIDs, IsEmpty());
  // The same mark that a move by the user leaves on a window.
  for (WindowID w : music.windows) EXPECT_TRUE(wm().userPlaced().contains(w)) << w;
  EXPECT_EQ(wm().owner(other.windows[0]), wm().mainWorkspaceID());
  EXPECT_TRUE(test::inOrder(world().journal(), {{"defaults", "set", "pinnedBundleIDs="},
                                                {"log", "Visibility", "applyLayout: "},
                                                {"notes", "post", "pinnedChanged"}}));
  // Exactly these two lines, in front order: the window of the other application was not
  // reassigned and has none.
  EXPECT_THAT(fileLines(),
              ElementsAre("window " + std::to_string(front[0]) + " (com.example.music) -> \"A\"",
                          "window " + std::to_string(front[1]) + " (com.example.music) -> \"A\""));
}

TEST_F(MoveAndPinTest, UnpinningAnAppThatDoesNotRunOnlyChangesTheList) {
  world().defaults().seed("pinnedBundleIDs", Array{"com.example.music"});
  start();
  clearRecords();
  wm().setPinned("com.example.music", false);
  EXPECT_EQ(storedList("pinnedBundleIDs"), std::vector<std::string>{});
  // The layout and the notification come even with no window to place, because the list itself
  // changed.
  EXPECT_EQ(layouts().size(), 1u);
  EXPECT_EQ(posts(pinnedChanged), 1u);
  advance(1);
  // No window got a new home, so the session has nothing new to save, even after a second.
  EXPECT_EQ(writes("sessionV1"), 0u);
}

}  // namespace
}  // namespace vemble
