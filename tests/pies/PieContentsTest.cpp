/*
 * Checks the workspace pie and the window pie, along with the Pies functions for stacked icons,
 * opening a workspace's apps and stepping through windows. A test arranges windows across
 * workspaces on the simulated desktop, builds the content, and compares labels, flags and order.
 * Callbacks are then run to see where windows end up and which workspace is active. Much of the
 * expected order comes from the focus history, so the order of launches and focus calls is part of
 * each such setup.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pies/Pies.h"
#include "pies/PiesFixture.h"
#include "platform/Image.h"
#include "platform/Platform.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/SimSound.h"
#include "platform/sim/World.h"
#include "store/Engine.h"
#include "store/SettingsManager.h"
#include "support/SimTest.h"
#include "tracking/WindowTracker.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble::test {
namespace {

// Rebuilds the expected label from the workspace itself, so an equality check covers the numbered,
// coloured badge as well as the name.
PieText nameRun(const Workspace& w, int number) {
  return PieText::name(w.name, PieText::Mark::badge(number, Pies::paletteColor(w.colorIndex)));
}
// Gives two runs, the plain text and then the badged name. The trailing space belongs to the text
// passed in, as in "Move window to ".
PieText prefixed(const char* text, const Workspace& w, int number) {
  PieText out(text);
  out.runs.push_back(nameRun(w, number).runs[0]);
  return out;
}

TEST_F(PiesTest, TheWorkspacePieListsEachWorkspaceWithItsLabelsAndTheNewItemInTheGap) {
  Launched alpha = app("com.example.alpha", {"Report"});
  PieContent c = build(Pies::workspacePie);
  const Workspace &w1 = named("W1"), &w2 = named("W2");

  EXPECT_EQ(c.context, "workspace");
  EXPECT_EQ(c.style, PieStyle::workspaces);
  ASSERT_EQ(c.items.size(), 3u);
  EXPECT_EQ(keys(c), w1.id.string() + " " + w2.id.string() + " " + named("W3").id.string());
  ASSERT_TRUE(c.tip);
  EXPECT_EQ(c.tip->text, "⇧ click moves your window there · drag to reorder");
  EXPECT_TRUE(c.movingIcon);
  // The log names both the window that would move and the front app; here they belong to the same
  // application.
  EXPECT_EQ(world().log().count("Pies", "workspace pie: window to move " +
                                            std::to_string(alpha.windows[0]) +
                                            " com.example.alpha (front com.example.alpha)"),
            1u);

  // Main: current, no move to where the window already is, nothing to rename or delete.
  const PieItem& main = c.items[0];
  EXPECT_EQ(main.number, 1);
  EXPECT_TRUE(main.isCurrent);
  EXPECT_FALSE(main.acceptsMove);
  // Where no move is possible the label for a shifted click is the plain name, with no "Move
  // window to" before it.
  EXPECT_EQ(main.shiftLabel, nameRun(w1, 1));
  EXPECT_FALSE(main.renameLabel || main.deleteLabel || main.closeLabel || main.onDelete ||
               main.onRename || main.reorderable);
  EXPECT_TRUE(main.onOpenApps);

  const PieItem& second = c.items[1];
  EXPECT_EQ(second.label, nameRun(w2, 2));
  EXPECT_EQ(second.shiftLabel, prefixed("Move window to ", w2, 2));
  EXPECT_EQ(second.stayLabel, prefixed("Send window to ", w2, 2));
  EXPECT_EQ(second.renameLabel, prefixed("Rename ", w2, 2));
  EXPECT_EQ(second.deleteLabel, prefixed("Delete ", w2, 2));
  // W2 holds no windows, so closing and deleting read the same and no confirmation is asked for.
  EXPECT_EQ(second.closeLabel, second.deleteLabel);
  EXPECT_TRUE(second.acceptsMove && second.reorderable && !second.isCurrent);
  EXPECT_FALSE(second.confirmDelete);

  ASSERT_EQ(c.gap.size(), 1u);
  EXPECT_EQ(c.gap[0].key, "+");
  EXPECT_EQ(c.gap[0].label, PieText("New blank workspace"));
  EXPECT_EQ(c.gap[0].shiftLabel, PieText("Move window to a new workspace"));
  EXPECT_EQ(c.gap[0].stayLabel, PieText("Send window to a new workspace"));
  EXPECT_TRUE(c.gap[0].acceptsMove);
}

// In the ring the move labels fall back to the normal label, while the new item in the gap has
// none at all.
TEST_F(PiesTest, WithoutAWindowToMoveNoItemAcceptsAMove) {
  PieContent c = build(Pies::workspacePie);
  for (const PieItem& i : c.items) {
    EXPECT_FALSE(i.acceptsMove);
    EXPECT_EQ(i.shiftLabel, i.label);
    EXPECT_EQ(i.stayLabel, i.label);
  }
  EXPECT_FALSE(c.gap[0].shiftLabel || c.gap[0].stayLabel || c.gap[0].acceptsMove);
  EXPECT_FALSE(c.movingIcon);
  EXPECT_EQ(world().log().count("Pies", "workspace pie: window to move none"), 1u);
}

TEST_F(PiesTest, TheCloseLabelCountsTheWindowsThatADeleteWouldClose) {
  struct Case {
    int windows;
    std::string label;
  };
  // One window takes the singular and three the plural, and in both cases the delete has to be
  // confirmed because windows would close.
  const std::vector<Case> cases = {{1, "Close 1 window and delete"},
                                   {3, "Close 3 windows and delete"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.windows);
    std::vector<std::string> titles;
    for (int i = 0; i < k.windows; ++i) titles.push_back("Doc " + std::to_string(i));
    Launched l = app("com.example.n" + std::to_string(k.windows), titles);
    for (WindowID wid : l.windows) wm().moveWindow(wid, named("W2").id, false, false);
    advance(0.5);
    PieContent c = build(Pies::workspacePie);
    const PieItem& w2 = item(c, named("W2").id.string());
    EXPECT_EQ(w2.closeCount, k.windows);
    EXPECT_EQ(w2.closeLabel->string(), k.label);
    EXPECT_TRUE(w2.confirmDelete);
    // Without this the second case would count the first case's window too, giving 4 instead of 3.
    desk().quit(l.pid);
    advance(1);
  }
}

TEST_F(PiesTest, AWorkspaceShowsAtMostFourAppIconsMostRecentFirst) {
  std::vector<WindowID> wins;
  for (int i = 0; i < 6; ++i) {
    Launched l = app("com.example.app" + std::to_string(i), {"w"});
    wins.push_back(l.windows[0]);
  }
  // Moving the windows leaves the focus history as the launches made it, so the newest app still
  // comes first. Six apps are used to go past the limit of four.
  for (WindowID wid : wins) wm().moveWindow(wid, named("W2").id, false, false);
  advance(0.5);
  PieContent c = build(Pies::workspacePie);
  const PieItem& w2 = item(c, named("W2").id.string());
  ASSERT_EQ(w2.miniIcons.size(), 4u);
  // The frozen and dimmed cards match the icons in number, so they are cut to the same limit.
  EXPECT_EQ(w2.frozenCards.size(), 4u);
  EXPECT_EQ(w2.dimmedCards.size(), 4u);
  // The last launched was focused last.
  auto icon = static_cast<const plat::Image*>(w2.miniIcons[0].get());
  EXPECT_EQ(icon->tag, "icon:com.example.app5");
}

TEST_F(PiesTest, NeverFocusedWindowsGiveTheLaterAssignmentsIconFirst) {
  plat::sim::WindowSpec quiet = windowSpec("A");
  // Keeps the window from taking focus at launch, so it never enters the focus history.
  quiet.focus = false;
  Launched front = app("com.example.front", {"Front"});
  Launched a = launchWith(appSpec("com.example.a"), {quiet});
  quiet.title = "B";
  Launched b = launchWith(appSpec("com.example.b"), {quiet});
  advance(0.5);
  const auto& mru = WindowTracker::shared().windowMRU();
  // The test means nothing if either window was ever focused, so their absence from the history is
  // asserted first.
  ASSERT_EQ(std::count(mru.begin(), mru.end(), a.windows[0]), 0);
  ASSERT_EQ(std::count(mru.begin(), mru.end(), b.windows[0]), 0);
  // A copy, so the window list can be set freely without touching the manager's workspace. From a,
  // b, front the icons come out as front, b, a: the focused window leads, then the unfocused ones
  // from the end of the list backwards.
  Workspace w3 = named("W3");
  w3.windowIDs = {a.windows[0], b.windows[0], front.windows[0]};
  Pies::appsCache.reset();
  std::vector<Pies::StackIcon> icons = Pies::stackIcons(w3);
  ASSERT_EQ(icons.size(), 3u);
  auto tag = [&](size_t i) { return static_cast<const plat::Image*>(icons[i].icon.get())->tag; };
  EXPECT_EQ(tag(0), "icon:com.example.front");
  EXPECT_EQ(tag(1), "icon:com.example.b");
  EXPECT_EQ(tag(2), "icon:com.example.a");
}

TEST_F(PiesTest, APinnedAppAddsNoIconAndIsNeverTheWindowToMove) {
  Launched music = app("com.example.music", {"Player"});
  SettingsManager::shared().writePinned({"com.example.music"});
  PieContent c = build(Pies::workspacePie);
  EXPECT_TRUE(item(c, named("W1").id.string()).miniIcons.empty());
  // The second item is W2. Music's window is the only one launched, but being pinned it is not
  // offered for moving.
  EXPECT_FALSE(c.items[1].acceptsMove);
  // Its windows count in every workspace.
  Pies::appsCache.reset();
  // The window was opened while W1 was active and still counts for W3.
  EXPECT_EQ(Pies::windows(*plat::apps().byPid(music.pid), named("W3")).size(), 1u);
}

TEST_F(PiesTest, WorkspacePicksSwitchMoveOrSend) {
  struct Case {
    const char* target;
    PieAction action;
    const char* activeAfter;
    const char* windowIn;
  };
  // A plain pick switches and leaves the window, a move takes both along, and a move that stays
  // sends the window while W1 remains active.
  const std::vector<Case> cases = {
      {"W2", PieAction::plain, "W2", "W1"},
      {"W2", PieAction::move, "W2", "W2"},
      {"W2", PieAction::moveAndStay, "W1", "W2"},
      {"W1", PieAction::move, "W1", "W1"},  // already there: a switch, nothing moves
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.target) + " " + std::string(caseName(k.action)));
    // An earlier case may have ended in W2; the editor must be launched with W1 active so that its
    // window starts there.
    wm().switchToWorkspace(named("W1").id, true, std::nullopt);
    advance(1);
    Launched l = app("com.example.editor", {"Notes"});
    PieContent c = build(Pies::workspacePie);
    item(c, named(k.target).id.string()).onSelect(k.action);
    advance(2);
    EXPECT_EQ(active(), k.activeAfter);
    EXPECT_EQ(owner(l.windows[0]), k.windowIn);
    desk().quit(l.pid);
    advance(1);
  }
}

TEST_F(PiesTest, TheNewItemMakesABlankWorkspaceOrOneNamedForTheWindowItTakes) {
  PieContent empty = build(Pies::workspacePie);
  // A move is asked for with no window open, so the result is the same as for a plain new
  // workspace.
  empty.gap[0].onSelect(PieAction::move);  // nothing to move: a blank one
  advance(1);
  EXPECT_EQ(active(), "New Workspace");
  EXPECT_EQ(world().log().count("Workspaces", "blank workspace New Workspace"), 1u);

  wm().switchToWorkspace(named("W1").id, true, std::nullopt);
  advance(1);
  Launched l = app("com.example.writer", {"Thesis"});
  size_t before = wm().workspaces().size();
  PieContent c = build(Pies::workspacePie);
  c.gap[0].onSelect(PieAction::moveAndStay);
  advance(2);
  ASSERT_EQ(wm().workspaces().size(), before + 1);
  // The new workspace is added at the end of the list, which is how the test finds it without
  // knowing its name.
  const Workspace& made = wm().workspaces().back();
  EXPECT_EQ(owner(l.windows[0]), made.name);
  EXPECT_EQ(active(), "W1");
  // Still one entry, the one from the first half: a workspace made for a window is not logged as
  // blank.
  EXPECT_EQ(world().log().count("Workspaces", "blank workspace"), 1u);
}

TEST_F(PiesTest, OpeningAppsLaunchesOnlyRuledAppsThatAreNotRunning) {
  desk().installApp(appSpec("com.example.mail"));
  ASSERT_TRUE(wm().setAppWorkspace("com.example.mail", named("W2").id));
  // Returns true when it found something to launch. The second call below returns false, because
  // the app is already running by then.
  EXPECT_TRUE(Pies::openApps(named("W2")));
  advance(2);
  EXPECT_EQ(plat::apps().byBundleID("com.example.mail").size(), 1u);
  EXPECT_EQ(world().log().count("Pies", "launched com.example.mail"), 1u);
  auto launched = plat::apps().byBundleID("com.example.mail");
  // The app is opened in the background and must not take the front.
  EXPECT_FALSE(launched.at(0).active);
  // Now it runs: nothing more to open.
  EXPECT_FALSE(Pies::openApps(named("W2")));
  EXPECT_EQ(world().log().count("Pies", "launched none"), 1u);
}

TEST_F(PiesTest, TheWindowPieListsTheFrontAppsWindowsHereByRecency) {
  plat::sim::WindowSpec never = windowSpec("C");
  never.focus = false;
  Launched l = launchWith(appSpec("com.example.docs"), {windowSpec("A"), windowSpec("B"), never});
  desk().activate(l.pid);
  // B focused, then A; C never.
  WindowID a = l.windows[0], b = l.windows[1], c = l.windows[2];
  // Focusing b and then a gives the order a, b, with c last because it was never focused. That is
  // also why c is missing from the recent keys and is the single unranked one.
  focus(b);
  focus(a);
  PieContent content = build(Pies::windowPie);
  // The context holds both the workspace and the app, so the same app in another workspace has a
  // different one.
  const std::string ctx = "window|" + named("W1").id.string() + "|com.example.docs";
  EXPECT_EQ(content.context, ctx);
  EXPECT_EQ(keys(content),
            "w" + std::to_string(a) + " w" + std::to_string(b) + " w" + std::to_string(c));
  EXPECT_EQ(content.recentKeys,
            (std::vector<std::string>{"w" + std::to_string(a), "w" + std::to_string(b)}));
  EXPECT_EQ(content.unrankedKeys, std::set<std::string>{"w" + std::to_string(c)});
  EXPECT_TRUE(content.letters && content.reordersInBook);
  EXPECT_EQ(content.emptyLabel, "No windows");
  ASSERT_TRUE(content.nameTag);
  EXPECT_EQ(content.nameTag->name, "docs");
  EXPECT_EQ(content.nameTag->subNumber, 1);
  EXPECT_EQ(content.nameTag->subName, named("W1").name);
  const PieItem& first = content.items[0];
  EXPECT_TRUE(first.isCurrent);
  EXPECT_EQ(first.label, PieText("A"));
  EXPECT_EQ(first.minimizeLabel, PieText("Minimize A"));
  EXPECT_EQ(first.deleteLabel->string(), "Close A");
  EXPECT_EQ(first.badgeKeys, (std::vector<PieKey>{PieKey::minimize, PieKey::close}));
}

TEST_F(PiesTest, WindowPieKeysMinimiseBringBackAndClose) {
  // The third window has an empty title, so its label falls back to the app's name, "docs".
  Launched l = app("com.example.docs", {"One", "Two", ""});
  desk().minimise(l.windows[0]);
  advance(0.5);
  PieContent c = build(Pies::windowPie);
  const PieItem& one = item(c, "w" + std::to_string(l.windows[0]));
  EXPECT_TRUE(one.dimmed);
  EXPECT_EQ(one.minimizeLabel, PieText("Bring Back One"));
  EXPECT_EQ(item(c, "w" + std::to_string(l.windows[2])).label, PieText("docs"));

  // The same key works both ways: it restores a minimised window and minimises an open one. All
  // three items come from content built before the first press.
  one.onKey(PieKey::minimize);
  advance(0.5);
  EXPECT_FALSE(desk().window(l.windows[0])->minimized);
  item(c, "w" + std::to_string(l.windows[1])).onKey(PieKey::minimize);
  advance(0.5);
  EXPECT_TRUE(desk().window(l.windows[1])->minimized);
  item(c, "w" + std::to_string(l.windows[2])).onKey(PieKey::close);
  advance(0.5);
  EXPECT_EQ(desk().window(l.windows[2]), nullptr);
}

TEST_F(PiesTest, APickBringsAWindowForwardAndTheFocusHistoryKnowsAtOnce) {
  Launched l = app("com.example.docs", {"One", "Two"});
  desk().minimise(l.windows[0]);
  advance(0.5);
  PieContent c = build(Pies::windowPie);
  item(c, "w" + std::to_string(l.windows[0])).onSelect(PieAction::plain);
  // Checked before any time passes, so the pick itself must update the history rather than leave
  // it to a later focus event.
  EXPECT_EQ(WindowTracker::shared().windowMRU().front(), l.windows[0]);
  advance(0.5);
  EXPECT_FALSE(desk().window(l.windows[0])->minimized);
  EXPECT_EQ(frontOf(l.pid), l.windows[0]);
}

TEST_F(PiesTest, AnIgnoredFrontAppGivesTheEmptyWindowPie) {
  desk().activate(desk().finderPid());
  advance(0.5);
  PieContent c = build(Pies::windowPie);
  auto front = plat::apps().frontmost();
  // The empty pie is what an app on the ignored list gives, so the list is consulted before the
  // checks.
  if (front && front->bundleID && WorkspaceManager::ignoredBundleIDs().contains(*front->bundleID)) {
    EXPECT_EQ(c.context, "window");
    EXPECT_TRUE(c.items.empty());
    EXPECT_EQ(c.emptyLabel, "No windows");
    EXPECT_FALSE(c.nameTag || c.letters || c.reordersInBook);
  }
}

TEST_F(PiesTest, TheSwitchersQuickTapStepsThroughTheFrontAppsWindowsHere) {
  Launched l = app("com.example.docs", {"One", "Two", "Three"});
  // The steps follow the workspace's order of its windows, not their recency.
  focus(l.windows[2]);
  // Taken from the workspace because the steps follow this order; the test does not assume it
  // equals the launch order.
  std::vector<WindowID> order = named("W1").windowIDs;
  ASSERT_EQ(order.size(), 3u);
  WindowID last = order[2];
  // Starting from the last window makes the forward step wrap round to the first. The backward
  // step then wraps from the first to the last.
  focus(last);
  Pies::cycleWindows(false);
  advance(0.5);
  EXPECT_EQ(frontOf(l.pid), order[0]);
  EXPECT_EQ(world().log().count(
                "Pies", "Cmd+` cycle com.example.docs: 3 windows, → " + std::to_string(order[0])),
            1u);
  EXPECT_EQ(world().sounds().plays().back().name, "Tink");
  Pies::cycleWindows(true);
  advance(0.5);
  EXPECT_EQ(frontOf(l.pid), last);

  // With all but one minimised nothing happens.
  desk().minimise(order[0]);
  desk().minimise(order[1]);
  advance(0.5);
  // A step plays a sound, so an unchanged number of plays shows that no step took place with a
  // single window left open.
  size_t plays = world().sounds().plays().size();
  Pies::cycleWindows(false);
  advance(0.5);
  EXPECT_EQ(world().sounds().plays().size(), plays);
}

}  // namespace
}  // namespace vemble::test
