// Clicks on the Dock: which clicks count as on the Dock's tiles and as asking for an application,
// and the Shift-click that brings an application's only window here.

#include <gtest/gtest.h>

#include "base/Value.h"
#include "platform/Platform.h"
#include "tracking/JumpFixture.h"

namespace vemble {
namespace {

using test::JumpTest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::string_view kClickLine =
    "click on the Dock's icons at %.0f,%.0f: hit %d (%{public}@), dock=%d, %.0f ms";
constexpr std::string_view kAskedLine =
    "asked for %{public}@? click %.2fs ago (dock %{public}@), Return %.2fs ago";

class DockClickTest : public JumpTest {
 protected:
  Rect tile(Pid pid) {
    auto tiles = desk().dockTiles();
    if (tiles)
      for (const auto& t : tiles->tiles)
        if (t.pid == pid) return t.frame;
    ADD_FAILURE() << "no Dock tile for " << pid;
    return {};
  }
  Rect list() { return desk().dockTiles().value().frame; }
  // A click on the tile, and the application coming forward as the Dock makes it.
  void clickTile(Pid pid, bool shift = false) {
    tracker().noteClick(tile(pid).center(), shift);
    desk().activate(pid);
  }
};

TEST_F(DockClickTest, AClickOnATileAsksForItsApplication) {
  // The editor has no window here any more; the click asked for it, so it is judged at once.
  wm().assignWindow(here_, work_);
  clickTile(editor_);
  advance(0.2);
  auto clicks = lines(kClickLine);
  ASSERT_EQ(clicks.size(), 1u);
  Point c = tile(editor_).center();
  EXPECT_EQ(clicks[0].text, "click on the Dock's icons at " + std::to_string(int(c.x)) + "," +
                                std::to_string(int(c.y)) +
                                ": hit 0 (com.apple.dock), dock=1, 0 ms");
  EXPECT_THAT(texts(kAskedLine),
              ElementsAre("asked for com.example.editor? click 0.00s ago (dock yes), Return "
                          "-1.00s ago"));
  EXPECT_EQ(active(), "Work");
}

TEST_F(DockClickTest, AClickOnAnotherApplicationsTileDoesNotAskForTheOneThatComesForward) {
  // The editor's key window is the one in Work; it has one here too.
  desk().clickWindow(there_);
  advance(1);
  wm().switchToWorkspace(mainID(), false, std::nullopt);
  desk().activate(desk().finderPid());
  advance(1);
  ASSERT_EQ(active(), "Main");
  world().log().clear();
  // The click lands on the mail's tile, and the editor comes forward: it was handed the front.
  tracker().noteClick(tile(mail_).center(), false);
  desk().activate(editor_);
  advance(0.2);
  EXPECT_EQ(active(), "Main");
  EXPECT_THAT(
      texts("%{public}@ was handed the front on its window elsewhere; its window %u here instead"),
      ElementsAre("com.example.editor was handed the front on its window elsewhere; its window " +
                  std::to_string(here_) + " here instead"));
}

TEST_F(DockClickTest, ClicksBesideTheTilesAreExaminedOnlyWithin14Points) {
  Rect l = list();
  struct Case {
    const char* name;
    Point at;
    bool examined;
  };
  const std::vector<Case> cases = {
      {"10 pt left of the list", {l.minX() - 10, l.midY()}, true},
      {"20 pt left of the list", {l.minX() - 20, l.midY()}, false},
      {"on the desktop", {700, 400}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world().log().clear();
    tracker().noteClick(c.at, false);
    EXPECT_EQ(lines(kClickLine).size(), c.examined ? 1u : 0u);
    EXPECT_EQ(lines("click at %.0f,%.0f: not on the Dock").size(), c.examined ? 0u : 1u);
    // Not on the tiles: an application coming forward now was not asked for.
    EXPECT_FALSE(tracker().hasLaunchIntent());
  }
}

TEST_F(DockClickTest, ALaunchIntentLastsTwoSecondsAfterADockClickAndNoneAfterAnotherClick) {
  tracker().noteClick(tile(mail_).center(), false);
  advance(1.9);
  EXPECT_TRUE(tracker().hasLaunchIntent());
  advance(0.2);
  EXPECT_FALSE(tracker().hasLaunchIntent());

  // The Return key counts for one second.
  tracker().noteLaunchKey();
  advance(0.5);
  EXPECT_TRUE(tracker().hasLaunchIntent());
  advance(1.0);
  EXPECT_FALSE(tracker().hasLaunchIntent());
  // A click clears it.
  tracker().noteLaunchKey();
  tracker().noteClick({700, 400}, false);
  EXPECT_FALSE(tracker().hasLaunchIntent());
}

TEST_F(DockClickTest, ShiftClickBringsTheOnlyWindowHere) {
  Pid notes = launchReady("com.example.notes");
  WindowID note = open(notes, "Note");
  advance(1);
  wm().assignWindow(note, work_);
  world().log().clear();
  clickTile(notes, true);
  advance(0.2);
  EXPECT_EQ(workspaceOf(note), mainID());
  EXPECT_EQ(active(), "Main");
  EXPECT_THAT(texts("Shift-click on the Dock: bringing %{public}@'s only window %u here"),
              ElementsAre("Shift-click on the Dock: bringing com.example.notes's only window " +
                          std::to_string(note) + " here"));
  EXPECT_THAT(jumps(), IsEmpty());
}

TEST_F(DockClickTest, AShiftClickIsAPlainClickUnlessExactlyOneWindowLivesElsewhere) {
  struct Case {
    const char* name;
    std::string bundle;
    int windows;
    bool firstHere;
  };
  world().defaults().seed("pinnedBundleIDs", Array{Value(std::string("com.example.radio"))});
  const std::vector<Case> cases = {
      {"two windows elsewhere", "com.example.two", 2, false},
      {"its one window already here", "com.example.one", 1, true},
      {"a pinned application", "com.example.radio", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pid pid = launchReady(c.bundle);
    std::vector<WindowID> wins;
    for (int i = 0; i < c.windows; ++i) wins.push_back(open(pid, "W" + std::to_string(i)));
    advance(1);
    if (!c.firstHere)
      for (WindowID w : wins) wm().assignWindow(w, work_);
    world().log().clear();
    tracker().noteClick(tile(pid).center(), true);
    advance(0.1);
    EXPECT_TRUE(
        lines("Shift-click on the Dock: bringing %{public}@'s only window %u here").empty());
    for (WindowID w : wins) EXPECT_EQ(workspaceOf(w), c.firstHere ? mainID() : work_);
  }
}

}  // namespace
}  // namespace vemble
