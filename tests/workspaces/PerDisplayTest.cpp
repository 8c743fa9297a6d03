// Per-display switching on a desktop of three displays, and the window queries that depend on it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/sim/Desktop.h"
#include "store/Engine.h"
#include "store/SettingsManager.h"
#include "support/Parking.h"
#include "tracking/WindowTracker.h"
#include "visibility/WindowVisibility.h"
#include "workspaces/Displays.h"
#include "workspaces/SwitchFixture.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Left (primary, main), middle and right, side by side.
const std::string D1 = "D1000000-0000-4000-8000-000000000001";
const std::string D2 = "D2000000-0000-4000-8000-000000000002";
const std::string D3 = "D3000000-0000-4000-8000-000000000003";
const plat::sim::DisplaySpec kLeft{1, {0, 0, 1440, 900}, D1};
const plat::sim::DisplaySpec kMiddle{2, {1440, 0, 1440, 900}, D2};
const plat::sim::DisplaySpec kRight{3, {2880, 0, 1440, 900}, D3};

class PerDisplayTest : public test::SwitchFixture {
 protected:
  PerDisplayTest() {
    world().defaults().seed("perDisplaySwitching", true);
    world().desktop().setDisplays({kLeft, kMiddle, kRight});
  }
  // Starts with workspaces A and B besides Main; each display shows Main.
  void startWithTwo() {
    start();
    a_ = wm().createWorkspace("A");
    b_ = wm().createWorkspace("B");
    wm().syncDisplays();
    advance(1);
    clearRecords();
  }
  Uuid main() { return *wm().mainWorkspaceID(); }
  void pointAt(const plat::sim::DisplaySpec& d) {
    world().desktop().setPointer({d.bounds.x + 200, d.bounds.y + 200});
  }
  // What each display shows, by the first letter of its workspace (D1, D2, D3).
  std::string shows() {
    std::string out;
    for (const std::string& d : {D1, D2, D3}) out += nameOf(wm().currentWorkspace(d));
    return out;
  }
  std::set<std::string> onScreen() {
    std::set<std::string> out;
    for (const Uuid& id : wm().currentWorkspaceIDs()) out.insert(nameOf(id));
    return out;
  }
  // A window of a new application at a place, in a workspace.
  WindowID windowAt(Rect frame, const Uuid& in) {
    plat::sim::AppSpec spec;
    spec.bundleID = "com.example.app" + std::to_string(++apps_);
    plat::sim::WindowSpec w;
    w.frame = frame;
    WindowID wid = launchKnown(spec, {w}).windows[0];
    wm().assignWindow(wid, in);
    return wid;
  }
  std::string layoutOn(const std::string& target, const std::string& claim, bool focus,
                       const std::string& display) {
    return "target=" + target + " claim=" + claim + " focus=" + (focus ? "true" : "false") +
           " switching=true display=" + display;
  }

  Workspace a_, b_;
  int apps_ = 0;
};

TEST_F(PerDisplayTest, TheDisplayDirectoryAsksOncePerScreenChange) {
  auto ids = [] {
    std::vector<std::string> out;
    for (const auto& d : Displays::load().all) out.push_back(d.id);
    return out;
  };
  EXPECT_THAT(ids(), ElementsAre(D1, D2, D3));
  EXPECT_EQ(Displays::load().main, D1);
  ASSERT_EQ(Displays::load().all.size(), 3u);
  EXPECT_EQ(Displays::load().all[1].bounds, kMiddle.bounds);
  // Until the screen change is handled, the cached list answers.
  world().desktop().removeDisplay(3);
  EXPECT_THAT(ids(), ElementsAre(D1, D2, D3));
  advance(0);
  EXPECT_THAT(ids(), ElementsAre(D1, D2));
  // A display without a UUID does not exist for per-display switching.
  world().desktop().addDisplay({4, {2880, 0, 1440, 900}, std::nullopt});
  advance(0);
  EXPECT_THAT(ids(), ElementsAre(D1, D2));
  EXPECT_EQ(Displays::uuid(2), D2);
  EXPECT_EQ(Displays::uuid(4), std::nullopt);

  struct Pointer {
    const char* what;
    Point at;
    std::optional<std::string> display;
  };
  const Pointer pointers[] = {
      {"on the middle display", {1600, 300}, D2},
      {"on the left display", {10, 10}, D1},
      {"on the display without a UUID: the main display", {3000, 300}, D1},
      {"on no display: the main display", {9000, 300}, D1},
  };
  for (const Pointer& p : pointers) {
    world().desktop().setPointer(p.at);
    EXPECT_EQ(Displays::underPointer(), p.display) << p.what;
  }
  ASSERT_TRUE(Displays::screen(D2));
  EXPECT_EQ(Displays::id(*Displays::screen(D2)), D2);
  EXPECT_FALSE(Displays::screen("nothing"));

  // A failed list is not kept: the next load asks again.
  world().desktop().setDisplayListFails(true);
  world().desktop().moveDisplay(2, {1440, 0, 1920, 1080});
  advance(0);
  EXPECT_THAT(ids(), IsEmpty());
  EXPECT_EQ(Displays::load().main, std::nullopt);
  world().desktop().setDisplayListFails(false);
  EXPECT_THAT(ids(), ElementsAre(D1, D2));
  ASSERT_EQ(Displays::load().all.size(), 2u);
  EXPECT_EQ(Displays::load().all[1].bounds, (Rect{1440, 0, 1920, 1080}));
}

TEST_F(PerDisplayTest, EachDisplayKeepsItsOwnWorkspace) {
  world().processes().setTool("/usr/bin/shortcuts", {});
  startWithTwo();
  wm().setShortcut(a_.id, std::string("Focus"));
  EXPECT_EQ(shows(), "MainMainMain");

  // A switch changes only the display under the pointer.
  pointAt(kMiddle);
  wm().switchToWorkspace(a_.id, true, std::nullopt);
  EXPECT_EQ(shows(), "MainAMain");
  EXPECT_EQ(wm().activeWorkspaceID(), a_.id);
  EXPECT_EQ(wm().switchSerial(), 1);
  EXPECT_EQ(wm().lastSwitchDisplay(), D2);
  EXPECT_EQ(wm().lastSwitchFrom(), main());
  EXPECT_EQ(wm().switchingDisplay(), std::nullopt);

  // A display named by the caller, whatever the pointer says.
  wm().switchToWorkspace(b_.id, false, D3);
  EXPECT_EQ(shows(), "MainAB");
  EXPECT_EQ(onScreen(), (std::set<std::string>{"Main", "A", "B"}));
  EXPECT_EQ(wm().activeWorkspaceID(), b_.id);

  // Another display may show the same workspace.
  pointAt(kLeft);
  wm().switchToWorkspace(a_.id, true, std::nullopt);
  EXPECT_EQ(shows(), "AAB");
  EXPECT_EQ(onScreen(), (std::set<std::string>{"A", "B"}));

  // What the pointer's display already shows: nothing, though it is not the active workspace.
  pointAt(kRight);
  wm().switchToWorkspace(b_.id, true, std::nullopt);
  EXPECT_EQ(wm().activeWorkspaceID(), a_.id);

  EXPECT_EQ(layouts().size(), 3u);
  EXPECT_EQ(wm().switchSerial(), 3);
  EXPECT_EQ(posts(activeWorkspaceChanged), 3u);
  EXPECT_EQ(logged("switched display D2000000 to workspace A"), 1u);
  EXPECT_EQ(logged("switched display D3000000 to workspace B"), 1u);
  advance(0.6);
  EXPECT_THAT(fileLines(),
              ElementsAre("switch display D2000000 to \"A\" (0 ms on main, focus true)",
                          "switch display D3000000 to \"B\" (0 ms on main, focus false)",
                          "switch display D1000000 to \"A\" (0 ms on main, focus true)"));
  // No macOS shortcut and no Safari step in this mode.
  EXPECT_EQ(world().journal().countOf({"proc", "run", ""}), 0u);
  for (const auto& p : world().mainLoop().pending()) EXPECT_NE(p.what, "rememberSafariProfile");
  Session s = storedSession();
  EXPECT_EQ(s.displayCurrent, (std::map<std::string, Uuid>{{D1, a_.id}, {D2, a_.id}, {D3, b_.id}}));
  EXPECT_EQ(s.activeID, a_.id);
}

TEST_F(PerDisplayTest, AWindowJoinsTheWorkspaceOfTheDisplayItIsOn) {
  startWithTwo();
  pointAt(kMiddle);
  WindowID onMiddle = windowAt({1600, 100, 600, 400}, a_.id);
  WindowID onRight = windowAt({3000, 100, 600, 400}, a_.id);
  WindowID parkedFromMiddle = windowAt({1600, 100, 600, 400}, a_.id);
  wm().switchToWorkspace(a_.id, true, std::nullopt);
  wm().switchToWorkspace(b_.id, true, D3);
  advance(0);
  // A parked window counts by the display it was parked from.
  test::parkFrom(parkedFromMiddle, world().desktop().window(parkedFromMiddle)->owner,
                 {1600, 100, 600, 400});
  world().desktop().setWindowFrame(parkedFromMiddle, {4319, 899, 600, 400});
  advance(0);
  EXPECT_TRUE(wm().isShown(onMiddle));
  EXPECT_FALSE(wm().isShown(onRight));
  EXPECT_TRUE(wm().isShown(parkedFromMiddle));
  EXPECT_TRUE(wm().isShown(999));  // in no workspace

  // A window the window server does not know is judged by the main display's workspace.
  wm().assignWindow(998, main());
  EXPECT_TRUE(wm().isShown(998));
  // While a switch lays its display out, windows there join the caller's choice.
  std::optional<Uuid> claimed;
  world().journal().beforeEffect("log", "Visibility", [&](const auto& e) {
    if (e.args.starts_with("applyLayout: ")) claimed = wm().claimWorkspace(onMiddle, main());
    return std::string();
  });
  wm().switchToWorkspace(b_.id, true, D2);
  EXPECT_EQ(claimed, main());
  EXPECT_EQ(wm().claimWorkspace(onRight, main()), b_.id);
}

TEST_F(PerDisplayTest, RemovingADisplayHandsTheActiveWorkspaceToTheMainDisplay) {
  startWithTwo();
  wm().switchToWorkspace(a_.id, true, D1);
  wm().switchToWorkspace(b_.id, true, D3);
  advance(1);
  clearRecords();

  world().desktop().removeDisplay(3);
  advance(0);  // the screen change empties the display cache
  EXPECT_EQ(onScreen(), (std::set<std::string>{"A", "Main"}));
  // The tracker lays the desktop out again after a screen change.
  wm().reapplyLayout(false);
  EXPECT_EQ(wm().activeWorkspaceID(), a_.id);
  EXPECT_EQ(layouts().size(), 1u);
  EXPECT_EQ(posts(activeWorkspaceChanged), 0u);
  Session s = saved();
  EXPECT_EQ(s.activeID, a_.id);
  // The gone display keeps its entry, so it shows B again when it comes back.
  EXPECT_EQ(s.displayCurrent,
            (std::map<std::string, Uuid>{{D1, a_.id}, {D2, main()}, {D3, b_.id}}));
  world().desktop().addDisplay(kRight);
  advance(0);
  EXPECT_EQ(shows(), "AMainB");

  // A new display shows the main display's workspace.
  world().desktop().addDisplay({4, {4320, 0, 1440, 900}, "D4000000-0000-4000-8000-000000000004"});
  advance(0);
  wm().syncDisplays();
  EXPECT_EQ(nameOf(wm().currentWorkspace("D4000000-0000-4000-8000-000000000004")), "A");
  std::optional<std::map<std::string, Uuid>> shown = saved().displayCurrent;
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->size(), 4u);
}

TEST_F(PerDisplayTest, FocusAndDraggedWindowsMoveTheActiveWorkspace) {
  startWithTwo();
  wm().switchToWorkspace(a_.id, true, D2);
  wm().switchToWorkspace(b_.id, true, D3);
  clearRecords();

  // The focus moving to a display makes its workspace active; nothing moves, nothing is stamped.
  const auto stamps = wm().lastActivated();
  wm().focusMoved(D2);
  EXPECT_EQ(wm().activeWorkspaceID(), a_.id);
  wm().focusMoved(D2);  // shows the active workspace already
  EXPECT_EQ(posts(activeWorkspaceChanged), 1u);
  EXPECT_EQ(wm().lastActivated(), stamps);
  EXPECT_THAT(layouts(), IsEmpty());

  // A window dragged to another display joins its workspace.
  WindowID dragged = windowAt({3000, 100, 600, 400}, main());
  clearRecords();
  wm().windowChangedDisplay(dragged, D3);
  EXPECT_EQ(wm().owner(dragged), b_.id);
  EXPECT_TRUE(wm().userPlaced().contains(dragged));
  EXPECT_EQ(logged("window " + std::to_string(dragged) +
                   " moved to display D3000000: joins its workspace"),
            1u);
  EXPECT_EQ(posts(activeWorkspaceChanged), 1u);
  EXPECT_EQ(wm().activeWorkspaceID(), a_.id);  // its application is not frontmost

  // Dragged where its workspace is shown already: nothing, no line.
  clearRecords();
  wm().windowChangedDisplay(dragged, D3);
  EXPECT_EQ(posts(activeWorkspaceChanged), 0u);
  EXPECT_EQ(logged("moved to display"), 0u);

  // The frontmost application's window: the focus follows it.
  world().desktop().clickWindow(dragged);
  advance(0.1);
  wm().windowChangedDisplay(dragged, D1);
  EXPECT_EQ(wm().owner(dragged), main());
  EXPECT_EQ(wm().activeWorkspaceID(), main());
  EXPECT_EQ(posts(activeWorkspaceChanged), 2u);
  EXPECT_EQ(logged("moved to display D1000000"), 1u);
}

TEST_F(PerDisplayTest, TurningTheModeOffKeepsTheFocusedDisplaysWorkspace) {
  startWithTwo();
  WindowID front = windowAt({1600, 100, 600, 400}, a_.id);
  wm().switchToWorkspace(a_.id, true, D2);
  wm().switchToWorkspace(b_.id, true, D1);
  // The frontmost application's last focused window is on the middle display, which shows A.
  world().desktop().clickWindow(front);
  advance(0.1);
  ASSERT_TRUE(world().desktop().frontmostPid());
  WindowTracker::shared().noteFocused(front, *world().desktop().frontmostPid());
  advance(1);
  clearRecords();

  SettingsManager::shared().setPerDisplaySwitching(false);
  EXPECT_FALSE(wm().perDisplay());
  EXPECT_EQ(wm().activeWorkspaceID(), a_.id);
  EXPECT_EQ(shows(), "AAA");
  EXPECT_EQ(layouts().size(), 1u);
  EXPECT_EQ(logged("each display switches on its own: off"), 1u);
  EXPECT_TRUE(test::inOrder(world().journal(), {{"log", "Visibility", "applyLayout: "},
                                                {"log", "Workspaces", "each display"},
                                                {"notes", "post", "activeWorkspaceChanged"}}));
  EXPECT_FALSE(saved().displayCurrent);

  // On again: every display shows the active workspace, and nothing is laid out.
  clearRecords();
  SettingsManager::shared().setPerDisplaySwitching(true);
  EXPECT_EQ(shows(), "AAA");
  EXPECT_THAT(layouts(), IsEmpty());
  EXPECT_EQ(logged("each display switches on its own: on"), 1u);
  EXPECT_EQ(posts(activeWorkspaceChanged), 1u);
  EXPECT_EQ(saved().displayCurrent,
            (std::map<std::string, Uuid>{{D1, a_.id}, {D2, a_.id}, {D3, a_.id}}));
}

TEST_F(PerDisplayTest, WithoutAFocusedWindowTheMainDisplayDecides) {
  startWithTwo();
  wm().switchToWorkspace(a_.id, true, D2);
  wm().switchToWorkspace(b_.id, true, D1);
  wm().focusMoved(D2);
  clearRecords();
  SettingsManager::shared().setPerDisplaySwitching(false);
  EXPECT_EQ(wm().activeWorkspaceID(), b_.id);
}

TEST_F(PerDisplayTest, AMovedWindowFollowsOnItsOwnDisplay) {
  startWithTwo();
  pointAt(kLeft);
  WindowID onMiddle = windowAt({1600, 100, 600, 400}, main());
  clearRecords();
  wm().moveWindow(onMiddle, a_.id, true, false);
  EXPECT_EQ(shows(), "MainAMain");
  EXPECT_EQ(layouts().size(), 1u);

  // Its display shows the target already: laid out again, no switch.
  clearRecords();
  WindowID another = windowAt({1700, 100, 600, 400}, main());
  wm().moveWindow(another, a_.id, true, false);
  EXPECT_EQ(layouts().size(), 1u);
  EXPECT_EQ(wm().switchSerial(), 1);
  EXPECT_EQ(posts(activeWorkspaceChanged), 1u);
}

TEST_F(PerDisplayTest, RelativeSwitchesStartFromThePointersDisplay) {
  startWithTwo();
  wm().switchToWorkspace(b_.id, true, D3);  // active B, shown on the right display
  pointAt(kMiddle);                         // the middle display shows Main
  clearRecords();
  wm().switchRelative(+1);
  EXPECT_EQ(shows(), "MainAB");
  wm().switchRelative(-1);
  wm().switchRelative(-1);  // Main is first: nothing
  EXPECT_EQ(layouts().size(), 2u);
}

TEST_F(PerDisplayTest, UnpinnedWindowsJoinTheirDisplaysWorkspace) {
  world().defaults().seed("pinnedBundleIDs", Array{"com.example.app1"});
  startWithTwo();
  wm().switchToWorkspace(b_.id, true, D3);
  plat::sim::AppSpec spec;
  spec.bundleID = "com.example.app1";
  plat::sim::WindowSpec left, right;
  left.frame = {100, 100, 600, 400};
  right.frame = {3000, 100, 600, 400};
  Launched app = launchWith(spec, {left, right});
  WindowID onLeft = app.windows[0], onRight = app.windows[1];
  wm().setPinned("com.example.app1", false);
  EXPECT_EQ(wm().owner(onLeft), main());
  EXPECT_EQ(wm().owner(onRight), b_.id);
}

TEST_F(PerDisplayTest, BeforeTheEngineRunsAReLayoutOnlySyncsTheDisplays) {
  start();
  Engine::setRunning(false);
  clearRecords();
  EXPECT_TRUE(wm().displayCurrent().empty());
  wm().reapplyLayout(true);
  EXPECT_EQ(wm().displayCurrent(),
            (std::map<std::string, Uuid>{{D1, main()}, {D2, main()}, {D3, main()}}));
  EXPECT_THAT(layouts(), IsEmpty());
  // A switch syncs too, then refuses.
  Workspace a = wm().createWorkspace("A");
  wm().switchToWorkspace(a.id, true, D2);
  EXPECT_EQ(shows(), "MainMainMain");
  EXPECT_EQ(wm().switchSerial(), 0);
  EXPECT_FALSE(stored("usedSinceUpdateCheck"));
}

TEST_F(PerDisplayTest, WithoutDisplaysNoSwitchHappens) {
  startWithTwo();
  world().desktop().setDisplayListFails(true);
  world().desktop().addDisplay({4, {4320, 0, 1440, 900}, std::string()});  // empties the cache
  advance(0);
  wm().switchToWorkspace(a_.id, true, std::nullopt);
  EXPECT_THAT(layouts(), IsEmpty());
  EXPECT_EQ(wm().currentWorkspaceIDs(), std::set<Uuid>{main()});
  // Named by the caller, a display still switches.
  wm().switchToWorkspace(a_.id, true, D2);
  EXPECT_EQ(layouts().size(), 1u);
}

}  // namespace
}  // namespace vemble
