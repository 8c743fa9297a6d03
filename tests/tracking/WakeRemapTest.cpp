// Sleep, wake, display changes and unlocks: windows an application renumbered during the sleep are
// found again by title, else by a frame within 8 points, closest first, and keep their workspace,
// park record and place in the focus order; what finds no match is forgotten; the workspace is laid
// out again after a wake, a display change and an unlock.

#include <gtest/gtest.h>

#include <sstream>

#include "platform/Platform.h"
#include "store/Engine.h"
#include "support/Parking.h"
#include "tracking/TrackerFixture.h"
#include "visibility/WindowVisibility.h"

namespace vemble {
namespace {

using plat::sim::WindowSpec;
using test::TrackerTest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class WakeRemapTest : public TrackerTest {
 protected:
  void SetUp() override {
    Engine::setRunning(true);
    // A layout ends with its closing line while its target is the active workspace.
    world().journal().beforeEffect("log", "Visibility", [this](const auto& e) {
      if (e.args.starts_with("applyLayout: ")) {
        auto active = wm().activeWorkspaceID();
        layouts_.push_back(active == mainID() ? "Main" : active == work_ ? "Work" : "other");
      }
      return std::string();
    });
  }
  // Starts the tracker with Work created; the listed windows join Work.
  void start(const std::vector<WindowID>& intoWork) {
    startTracker();
    work_ = createWorkspace("Work");
    for (WindowID wid : intoWork) wm().assignWindow(wid, work_);
    advance(1);
    layouts_.clear();
    world().log().clear();
  }
  // The window of the application with that title now.
  WindowID find(Pid pid, const std::string& title) {
    for (WindowID wid : desk().windowsOf(pid))
      if (desk().window(wid)->title == title) return wid;
    ADD_FAILURE() << "no window \"" << title << "\"";
    return 0;
  }
  // The number the desktop gave this window at the wake: the remap must find exactly that one.
  // (A window of another workspace is parked again right after the remap, so its frame no longer
  // tells which one it was.)
  WindowID renumbered(WindowID old) {
    const std::string from = std::to_string(old) + ">";
    for (const auto& e : world().journal().matching({"desktop", "renumber", ""})) {
      std::istringstream pairs(e.args);
      for (std::string pair; pairs >> pair;)
        if (pair.starts_with(from))
          return static_cast<WindowID>(std::stoul(pair.substr(from.size())));
    }
    ADD_FAILURE() << "window " << old << " was not renumbered";
    return 0;
  }
  // Moves a window by (dx, dy) from where it is now (parked or not).
  void nudge(WindowID wid, double dx, double dy) {
    Rect f = desk().window(wid)->frame;
    desk().setWindowFrame(wid, {f.minX() + dx, f.minY() + dy, f.width(), f.height()});
  }
  // Sleep; `meanwhile` changes the desktop before the wake, which renumbers every window.
  void sleepAndWake(const std::function<void()>& meanwhile, bool renumber = true) {
    desk().willSleep();
    advance(0);
    if (meanwhile) meanwhile();
    advance(0);
    if (renumber) desk().setRenumberOnWake(plat::sim::WakeRenumber{});
    desk().didWake();
    desk().setRenumberOnWake(std::nullopt);
    advance(1.49);
    ASSERT_TRUE(lines("Wake remap: window %{public}u -> %{public}u").empty()) << "not before 1.5 s";
    advance(0.02);
  }
  std::vector<std::string> remaps() {
    std::vector<std::string> out;
    for (const auto& l : lines("Wake remap: window %{public}u -> %{public}u"))
      out.push_back(l.text);
    return out;
  }
  std::string remap(WindowID from, WindowID to) {
    return "Wake remap: window " + std::to_string(from) + " -> " + std::to_string(to);
  }
  std::vector<std::string> forgotten(const std::string& why) {
    std::vector<std::string> out;
    for (const auto& l : world().log().lines())
      if (l.category == "WindowTracker" && l.text.rfind("forgot window", 0) == 0 &&
          l.text.find("(" + why + ")") != std::string::npos)
        out.push_back(l.text);
    return out;
  }

  Uuid work_;
  std::vector<std::string> layouts_;
};

TEST_F(WakeRemapTest, AWindowThatKeepsItsNumberIsLeftAloneAndTheWorkspaceIsLaidOutAgain) {
  Pid editor = launchReady("com.example.editor");
  WindowID doc = open(editor, "Doc");
  start({doc});
  sleepAndWake(nullptr, false);
  EXPECT_THAT(remaps(), IsEmpty());
  EXPECT_EQ(workspaceOf(doc), work_);
  EXPECT_THAT(layouts_, ElementsAre("Main"));
}

TEST_F(WakeRemapTest, TitledWindowsAreFoundByTitleAndKeepEverythingTheyHad) {
  Pid editor = launchReady("com.example.editor");
  WindowID plans = open(editor, "Plans", {100, 100, 800, 600});
  WindowID notes = open(editor, "Notes", {150, 120, 800, 600});
  start({plans});
  tracker().noteFocused(plans, editor);
  tracker().noteFocused(notes, editor);
  const std::vector<WindowID> mru = tracker().windowMRU();
  test::parkFrom(plans, editor, {100, 100, 800, 600});

  // Plans comes back somewhere else entirely: its title finds it.
  sleepAndWake([&] { desk().setWindowFrame(plans, {600, 300, 500, 400}); });
  WindowID plans2 = find(editor, "Plans"), notes2 = find(editor, "Notes");
  ASSERT_NE(plans2, plans);
  EXPECT_THAT(remaps(), testing::UnorderedElementsAre(remap(plans, plans2), remap(notes, notes2)));
  EXPECT_EQ(workspaceOf(plans2), work_);
  EXPECT_EQ(workspaceOf(notes2), mainID());
  EXPECT_EQ(workspaceOf(plans), std::nullopt);
  EXPECT_EQ(tracker().pid(plans2), editor);
  EXPECT_FALSE(tracker().pid(plans));
  EXPECT_EQ(tracker().title(plans2), "Plans");
  // The focus order keeps each window's place.
  std::vector<WindowID> expected = mru;
  for (WindowID& w : expected) w = w == plans ? plans2 : w == notes ? notes2 : w;
  EXPECT_EQ(tracker().windowMRU(), expected);
  // The park record follows the window.
  const WindowVisibility& visibility = WindowVisibility::shared();
  EXPECT_FALSE(visibility.isParked(plans));
  ASSERT_TRUE(visibility.isParked(plans2));
  EXPECT_EQ(visibility.parkRecord(plans2).value().windowID, plans2);
  EXPECT_THAT(forgotten("stale after wake"), IsEmpty());

  // Notices of the new number reach the tracker: a retitle is seen.
  desk().retitle(plans2, "Plans v2");
  advance(0.1);
  EXPECT_EQ(tracker().title(plans2), "Plans v2");
}

TEST_F(WakeRemapTest, WindowsWithOneTitleGoToTheClosestNewWindowsOneEach) {
  Pid editor = launchReady("com.example.editor");
  WindowID left = open(editor, "Doc", {100, 100, 600, 400});
  WindowID right = open(editor, "Doc", {700, 100, 600, 400});
  start({right});  // Work's window is parked: its last frame is the parked one
  sleepAndWake([&] {
    nudge(left, 3, 0);
    nudge(right, -10, 4);
  });
  WindowID left2 = renumbered(left), right2 = renumbered(right);
  EXPECT_THAT(remaps(), testing::UnorderedElementsAre(remap(left, left2), remap(right, right2)));
  EXPECT_EQ(workspaceOf(left2), mainID());
  EXPECT_EQ(workspaceOf(right2), work_);
}

TEST_F(WakeRemapTest, UntitledWindowsMatchWithinEightPointsElseTheyAreForgotten) {
  Pid paint = launchReady("com.example.paint");
  WindowID a = open(paint, "", {100, 100, 400, 300});
  WindowID b = open(paint, "", {110, 100, 400, 300});
  WindowID kept = open(paint, "", {300, 300, 350, 250});
  WindowID far = open(paint, "", {500, 400, 300, 200});
  start({kept, far});  // both parked
  sleepAndWake([&] {
    nudge(a, 2, 1);
    nudge(b, 3, -1);
    nudge(kept, -7, 7);
    nudge(far, 8, 0);  // 8 points: too far
  });
  WindowID a2 = renumbered(a), b2 = renumbered(b), kept2 = renumbered(kept);
  WindowID far2 = renumbered(far);
  EXPECT_THAT(remaps(),
              testing::UnorderedElementsAre(remap(a, a2), remap(b, b2), remap(kept, kept2)));
  EXPECT_EQ(workspaceOf(a2), mainID());
  EXPECT_EQ(workspaceOf(b2), mainID());
  EXPECT_EQ(workspaceOf(kept2), work_);
  EXPECT_EQ(workspaceOf(far), std::nullopt);
  EXPECT_EQ(forgotten("stale after wake").size(), 1u);
  // The window itself still exists; its old membership went, and the layout after the wake claims
  // it for the workspace on screen as a new window.
  ASSERT_TRUE(desk().window(far2));
  EXPECT_EQ(workspaceOf(far2), mainID());
}

TEST_F(WakeRemapTest, AWindowThatAlreadyHasAWorkspaceIsNeverACandidate) {
  Pid editor = launchReady("com.example.editor");
  WindowID doc = open(editor, "Doc", {100, 100, 600, 400});
  start({doc});
  const Rect parkedAt = desk().window(doc)->frame;
  desk().willSleep();
  advance(0);
  nudge(doc, 3, 0);
  desk().setRenumberOnWake(plat::sim::WakeRenumber{});
  desk().didWake();
  desk().setRenumberOnWake(std::nullopt);
  // Right after the wake a second instance of the editor opens another "Doc" exactly where the
  // old one was; it joins the workspace on screen. (A window the first instance opened would
  // have its look at the editor's windows claim the renumbered one here as well.)
  advance(0.5);
  Pid second = launchReady("com.example.editor");
  WindowID fresh = open(second, "Doc", parkedAt);
  advance(0.1);
  ASSERT_EQ(workspaceOf(fresh), mainID());
  advance(1);
  WindowID doc2 = renumbered(doc);
  EXPECT_THAT(remaps(), ElementsAre(remap(doc, doc2)));
  EXPECT_EQ(workspaceOf(doc2), work_);
  EXPECT_EQ(workspaceOf(fresh), mainID());
}

TEST_F(WakeRemapTest, ANewNumberFocusedBeforeTheRemapIsListedOnceInTheOldPlace) {
  Pid editor = launchReady("com.example.editor");
  WindowID doc = open(editor, "Doc");
  WindowID other = open(editor, "Other", {300, 100, 600, 400});
  start({doc});
  tracker().noteFocused(doc, editor);
  tracker().noteFocused(other, editor);
  desk().willSleep();
  advance(0);
  desk().setRenumberOnWake(plat::sim::WakeRenumber{});
  desk().didWake();
  desk().setRenumberOnWake(std::nullopt);
  // The user focuses the renumbered Doc before the wake's look at the windows.
  WindowID doc2 = find(editor, "Doc"), other2 = find(editor, "Other");
  tracker().noteFocused(doc2, editor);
  advance(1.6);
  ASSERT_EQ(workspaceOf(doc2), work_);
  std::vector<WindowID> mru = tracker().windowMRU();
  EXPECT_EQ(std::count(mru.begin(), mru.end(), doc2), 1);
  ASSERT_GE(mru.size(), 2u);
  EXPECT_EQ(mru[0], other2);
  EXPECT_EQ(mru[1], doc2);
}

TEST_F(WakeRemapTest, DisplayChangesAndUnlocksLayTheWorkspaceOutAgain) {
  Pid editor = launchReady("com.example.editor");
  open(editor, "Doc");
  start({});
  plat::sim::DisplaySpec second;
  second.id = 2;
  second.bounds = {1440, 0, 1280, 800};
  desk().addDisplay(second);
  advance(0.49);
  EXPECT_THAT(layouts_, IsEmpty());
  advance(0.02);
  EXPECT_THAT(layouts_, ElementsAre("Main"));

  // Two changes 0.2 s apart: a re-layout 0.5 s after each.
  layouts_.clear();
  desk().removeDisplay(2);
  advance(0.2);
  desk().addDisplay(second);
  advance(0.6);
  EXPECT_EQ(layouts_.size(), 2u);

  layouts_.clear();
  desk().lockScreen();
  advance(0.1);
  desk().unlockScreen();
  advance(0.99);
  EXPECT_THAT(layouts_, IsEmpty());
  advance(0.02);
  EXPECT_THAT(layouts_, ElementsAre("Main"));
}

TEST_F(WakeRemapTest, BeforeTheStartAWakeNeitherRemapsNorLaysOut) {
  Pid editor = launchReady("com.example.editor");
  open(editor, "Doc");
  desk().setRenumberOnWake(plat::sim::WakeRenumber{});
  world().systemSleep(60);
  advance(2);
  EXPECT_THAT(remaps(), IsEmpty());
  EXPECT_THAT(forgotten("stale after wake"), IsEmpty());
  EXPECT_THAT(layouts_, IsEmpty());
}

}  // namespace
}  // namespace vemble
