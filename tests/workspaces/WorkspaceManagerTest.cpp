/*
 * Drives the workspace manager in a simulated world and compares its answers in memory with the
 * session, the app rules and the notifications it produces. Edits change the model and the hotkey
 * count at once, while the session is written half a second after the last edit and not before
 * restoreSession has run. Tests of stored state therefore call loaded() first and saved() after
 * their edits, and clear the journal between setup and the action they count. Switching also needs
 * the engine marked as running; otherwise the request is refused.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/Json.h"
#include "base/Value.h"
#include "input/HotkeyManager.h"
#include "platform/Notifications.h"
#include "platform/Platform.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/World.h"
#include "store/Engine.h"
#include "store/SettingsManager.h"
#include "support/Parking.h"
#include "visibility/WindowVisibility.h"
#include "workspaces/WorkspaceFixture.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;

// The helpers read a Session decoded from the defaults, not the manager's list, so they check what
// would be there for the next launch.
class WorkspaceManagerTest : public test::WorkspaceTest {
 protected:
  static std::vector<std::string> names(const Session& s) {
    std::vector<std::string> out;
    for (const Workspace& w : s.workspaces) out.push_back(w.name);
    return out;
  }
  // The workspace of that name; a failure and an empty workspace when there is none.
  static const Workspace* named(const Session& s, std::string_view name) {
    // The result points into the session passed in. A temporary such as saved() therefore serves
    // only within the same full expression; keep a local Session to use the pointer for longer.
    for (const Workspace& w : s.workspaces)
      if (w.name == name) return &w;
    ADD_FAILURE() << "no workspace named " << name;
    // Static, so the pointer stays valid after the failure is recorded and the test can go on to
    // its other checks instead of dereferencing null.
    static const Workspace none;
    return &none;
  }
  int hotkeyCount() { return HotkeyManager::shared().workspaceCount(); }
};

// ---- The model and its lookups ----

TEST_F(WorkspaceManagerTest, AFreshManagerHoldsMainAlone) {
  // Values under the two V8 keys are not read as a session: the manager still starts with Main
  // alone, and both keys are gone after the restore.
  world().defaults().seed("workspacesV8", Value("old"));
  world().defaults().seed("activeWorkspaceIDV8", Value("old"));
  loaded();
  Session s = storedSession();
  ASSERT_EQ(s.workspaces.size(), 1u);
  const Workspace& main = s.workspaces[0];
  EXPECT_EQ(main.name, "Main");
  // Main's colour lies outside the palette and takes nothing from the colour counter, which is
  // still 0 below.
  EXPECT_EQ(main.colorIndex, -1);
  EXPECT_TRUE(main.windowIDs.empty());
  EXPECT_EQ(s.activeID, main.id);
  EXPECT_EQ(s.mainID, main.id);
  EXPECT_EQ(s.colorCounter, 0);
  EXPECT_FALSE(stored("workspacesV8"));
  EXPECT_FALSE(stored("activeWorkspaceIDV8"));
  EXPECT_EQ(hotkeyCount(), 1);
}

TEST_F(WorkspaceManagerTest, ThePaletteDrawsMainGreyAndCyclesTheEightColours) {
  using WorkspacePalette::color;
  EXPECT_EQ(color(-1), SystemColor::gray);
  EXPECT_EQ(color(-5), SystemColor::gray);
  EXPECT_EQ(color(0), SystemColor::blue);
  // Indexes wrap at eight: 8 % 8 is 0, blue again, and 15 % 8 is 7, the last colour. Both negative
  // indexes give grey.
  EXPECT_EQ(color(8), SystemColor::blue);
  EXPECT_EQ(color(15), SystemColor::indigo);
  EXPECT_THAT(WorkspacePalette::names(),
              ElementsAre("Blue", "Orange", "Green", "Purple", "Pink", "Teal", "Yellow", "Indigo"));
}

TEST_F(WorkspaceManagerTest, LookupsTakeTheFirstMatchInListOrder) {
  Workspace work = wm().createWorkspace("Work");
  // Differs from the first name only in case, so the lookup of "work" matches both and the earlier
  // one in the list wins.
  Workspace other = wm().createWorkspace("WORK");
  ASSERT_TRUE(wm().workspace("main"));
  ASSERT_TRUE(wm().workspace("work"));
  EXPECT_EQ(wm().workspace("main")->name, "Main");
  EXPECT_EQ(wm().workspace("work")->id, work.id);
  EXPECT_EQ(wm().workspace("nothing"), std::nullopt);

  wm().assignWindow(7, work.id);
  wm().assignApp("com.a", other.id);
  EXPECT_EQ(wm().owner(WindowID{7}), work.id);
  EXPECT_EQ(wm().workspaceID(7), work.id);
  EXPECT_EQ(wm().owner("com.a"), other.id);
  EXPECT_EQ(wm().owner("com.A"), std::nullopt);  // bundle identifiers compare exactly
  EXPECT_TRUE(wm().isWindowTracked(7));
  EXPECT_FALSE(wm().isWindowTracked(8));
  EXPECT_TRUE(wm().isAppTracked("com.a"));
  EXPECT_FALSE(wm().isAppTracked("com.b"));
}

TEST_F(WorkspaceManagerTest, TheIgnoredAppsAreBuiltOnceWithTheUsersList) {
  // Seeded before the first call, because that call builds the set which later calls return.
  world().defaults().seed("ignoredBundleIDs", Array{"com.example.mine", "com.example.yours"});
  const auto& ignored = WorkspaceManager::ignoredBundleIDs();
  for (const char* b : {"com.apple.dock", "com.apple.systemuiserver", "com.apple.WindowManager",
                        "com.apple.controlcenter", "com.apple.notificationcenterui",
                        "com.vemble.app", "com.example.mine", "com.example.yours"})
    EXPECT_TRUE(ignored.contains(b)) << b;
  // Six built-in identifiers and the two from the user's list.
  EXPECT_EQ(ignored.size(), 8u);
  // Later changes count from the next launch.
  world().defaults().seed("ignoredBundleIDs", Array{"com.example.late"});
  EXPECT_FALSE(WorkspaceManager::ignoredBundleIDs().contains("com.example.late"));
}

TEST_F(WorkspaceManagerTest, AnIgnoredListOfTheWrongKindIgnoresNothingMore) {
  // One entry that is not a string spoils the whole list: "com.example.mine" is dropped with it,
  // which leaves the six built-in identifiers.
  world().defaults().seed("ignoredBundleIDs", Array{"com.example.mine", int64_t{3}});
  EXPECT_EQ(WorkspaceManager::ignoredBundleIDs().size(), 6u);
}

TEST_F(WorkspaceManagerTest, WithOneLayoutEveryDisplayShowsTheActiveWorkspace) {
  auto active = wm().activeWorkspaceID();
  EXPECT_EQ(wm().currentWorkspace(std::nullopt), active);
  // Even a display identifier the world does not have gets the active workspace, because the
  // display plays no part with one layout.
  EXPECT_EQ(wm().currentWorkspace(std::string("5A1D0000-0000-4000-8000-000000000099")), active);
  EXPECT_EQ(wm().currentWorkspaceIDs(), std::set<Uuid>{*active});
}

// ---- Saving ----

TEST_F(WorkspaceManagerTest, NothingIsSavedBeforeTheSessionIsRestored) {
  // These edits change the model, but no save may start yet: writing before the restore could
  // replace the stored session with a fresh one.
  wm().createWorkspace("A");
  wm().createWorkspace("B");
  advance(2);
  EXPECT_EQ(writes("sessionV1"), 0u);
  // The restore starts the half-second delay: nothing is written at 0.49 s, and one write has
  // happened by 0.51 s. It carries the workspaces created before the restore.
  wm().restoreSession({});
  advance(0.49);
  EXPECT_EQ(writes("sessionV1"), 0u);
  advance(0.02);
  EXPECT_EQ(writes("sessionV1"), 1u);
  EXPECT_THAT(names(storedSession()), ElementsAre("Main", "A", "B"));
}

TEST_F(WorkspaceManagerTest, ABurstOfEditsIsSavedOnceHalfASecondAfterTheLast) {
  loaded();
  Workspace a = wm().createWorkspace("A");
  double last = 0;
  for (int i = 0; i < 10; ++i) {
    // Ten renames 0.04 s apart end 0.4 s after the creation. A delay counted from the first edit
    // would have saved at 0.5 s, before the check at 0.89 s that still finds no write.
    advance(0.04);
    wm().renameWorkspace(a.id, "A" + std::to_string(i));
    last = now();
  }
  advance(0.49);
  EXPECT_EQ(writes("sessionV1"), 0u);
  advance(0.02);
  auto saves = world().journal().matching({"defaults", "set", "sessionV1="});
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_NEAR(saves[0].time - last, 0.5, 1e-6);
  EXPECT_THAT(names(storedSession()), ElementsAre("Main", "A9"));
  // A long wait shows that the earlier edits left no timers of their own behind.
  advance(5);
  EXPECT_EQ(writes("sessionV1"), 1u);
}

TEST_F(WorkspaceManagerTest, AChangeThatKeepsTheCountLeavesTheHotkeyCountAlone) {
  loaded();
  Workspace a = wm().createWorkspace("A");
  // The hotkey count includes Main and follows a creation at once, without waiting for the save.
  EXPECT_EQ(hotkeyCount(), 2);
  wm().assignWindow(5, a.id);
  EXPECT_EQ(hotkeyCount(), 2);
  Session withA = saved();
  ASSERT_EQ(withA.workspaces.size(), 2u);
  EXPECT_THAT(withA.workspaces[1].windowIDs, ElementsAre(5u));
  wm().deleteWorkspace(a.id);
  EXPECT_EQ(hotkeyCount(), 1);
}

// The caller's id may live in the list the deletion replaces (a page deleting its row's workspace).
TEST_F(WorkspaceManagerTest, DeletingByAnIdReadFromTheListItselfDeletesThatWorkspace) {
  loaded();
  Workspace a = wm().createWorkspace("A");
  wm().assignWindow(5, a.id);
  wm().createWorkspace("B");
  // The argument may refer to an element of the manager's own list. Once A is removed, slot 1
  // holds B, so a deletion that read the id again later would act on the wrong workspace.
  wm().deleteWorkspace(wm().workspaces().at(1).id);
  EXPECT_THAT(names(saved()), ElementsAre("Main", "B"));
  EXPECT_THAT(saved().workspaces[0].windowIDs, Contains(5u));
}

// ---- Creating and naming ----

TEST_F(WorkspaceManagerTest, NewWorkspacesGetTheNextFreeDefaultName) {
  EXPECT_EQ(wm().nextNewWorkspaceName(), "New Workspace");
  // Case is ignored when looking for a free name, so the lower-case name already takes the
  // default. The first numbered name is (1), the next (2).
  wm().createWorkspace("new workspace");
  EXPECT_EQ(wm().nextNewWorkspaceName(), "New Workspace (1)");
  wm().createWorkspace("New Workspace (1)");
  EXPECT_EQ(wm().nextNewWorkspaceName(), "New Workspace (2)");
}

TEST_F(WorkspaceManagerTest, UniqueNamesCountFromTwo) {
  EXPECT_EQ(wm().uniqueName("Main"), "Main 2");
  EXPECT_EQ(wm().uniqueName("Mail"), "Mail");
  wm().createWorkspace("Mail");
  // Takes "Mail 2" in spite of its case, so the next free name is "Mail 3".
  wm().createWorkspace("mail 2");
  EXPECT_EQ(wm().uniqueName("Mail"), "Mail 3");
}

TEST_F(WorkspaceManagerTest, DuplicateNamesIgnoreCaseOnly) {
  Workspace work = wm().createWorkspace("Work");
  Workspace play = wm().createWorkspace("Play");
  EXPECT_TRUE(wm().isDuplicateName("WORK", std::nullopt));
  // The id passed is left out of the comparison, so a workspace can be renamed to its own name in
  // another case.
  EXPECT_FALSE(wm().isDuplicateName("WORK", work.id));  // keeping one's own name
  EXPECT_TRUE(wm().isDuplicateName("WORK", play.id));
  // Spaces count as part of the name; nothing is trimmed before comparing.
  EXPECT_FALSE(wm().isDuplicateName(" Work", std::nullopt));
  EXPECT_FALSE(wm().isDuplicateName("Work ", std::nullopt));
  EXPECT_FALSE(wm().isDuplicateName("ÉTÉ", std::nullopt));
  wm().createWorkspace("été");
  // Case folding goes beyond ASCII: the accented capitals match their small letters.
  EXPECT_TRUE(wm().isDuplicateName("ÉTÉ", std::nullopt));
}

TEST_F(WorkspaceManagerTest, CreatingAppendsWithTheNextColourAndTellsEveryone) {
  loaded();
  std::vector<int> colours;
  for (int i = 0; i < 8; ++i)
    colours.push_back(wm().createWorkspace("W" + std::to_string(i)).colorIndex);
  // With no colour freed yet, the eight creations take the palette in order, and the counter goes
  // from 0 to 8.
  EXPECT_THAT(colours, ElementsAre(0, 1, 2, 3, 4, 5, 6, 7));
  EXPECT_EQ(posts(activeWorkspaceChanged), 8u);
  EXPECT_EQ(hotkeyCount(), 9);

  Session s = saved();
  EXPECT_EQ(s.colorCounter, 8);
  EXPECT_EQ(named(s, "W3")->colorIndex, 3);
  EXPECT_TRUE(named(s, "W3")->windowIDs.empty());
  EXPECT_EQ(s.activeID, s.mainID);  // creating does not switch

  // A freed colour is used again; with all eight in use the counter picks.
  wm().deleteWorkspace(named(s, "W2")->id);
  // W2's colour 2 is the only free one, so it is taken although the counter points at 8 % 8 = 0.
  // The counter still goes up to 9.
  EXPECT_EQ(wm().createWorkspace("again").colorIndex, 2);  // counter 9
  // All eight colours are in use again, so the counter decides: 9 gives colour 1 and 10 gives
  // colour 2. After both creations it stands at 11.
  EXPECT_EQ(wm().createWorkspace("cycle").colorIndex, 9 % 8);
  EXPECT_EQ(wm().createWorkspace("cycle 2").colorIndex, 10 % 8);
  EXPECT_EQ(saved().colorCounter, 11);
}

TEST_F(WorkspaceManagerTest, CreatingTakesTheNameAsGiven) {
  loaded();
  // Creation neither refuses an empty name nor makes a duplicate unique; a caller that wants a
  // free name asks uniqueName or nextNewWorkspaceName first.
  wm().createWorkspace("");
  wm().createWorkspace("Main");
  EXPECT_THAT(names(saved()), ElementsAre("Main", "", "Main"));
}

// ---- Deleting ----

TEST_F(WorkspaceManagerTest, DeletingMainOrAnUnknownWorkspaceDoesNothing) {
  loaded();
  wm().createWorkspace("A");
  Session before = saved();
  world().journal().clear();
  wm().deleteWorkspace(before.mainID);
  wm().deleteWorkspace(*Uuid::parse("00000000-0000-4000-8000-000000000001"));
  // Runs past the save delay, so a save requested by mistake would be seen in the counts below.
  advance(1);
  EXPECT_EQ(posts(activeWorkspaceChanged), 0u);
  EXPECT_EQ(posts(appRulesChanged), 0u);
  EXPECT_EQ(writes("sessionV1"), 0u);
  EXPECT_EQ(names(storedSession()), names(before));
}

TEST_F(WorkspaceManagerTest, DeletingMovesWindowsAndAppsToMainAndDropsRulesAndHiddenHere) {
  loaded();
  Workspace work = wm().createWorkspace("Work");
  Workspace other = wm().createWorkspace("Other");
  Uuid main = *wm().mainWorkspaceID();
  // Main starts with a window of its own, so the result 1, 2, 3 shows that the moved windows are
  // appended after it in their old order.
  wm().assignWindow(1, main);
  wm().assignWindow(2, work.id);
  wm().assignWindow(3, work.id);
  wm().assignApp("com.main", main);
  // Belonging to a workspace and having an app rule are separate records. The deletion moves
  // com.work's membership to Main but drops its rule instead of pointing it at Main.
  wm().assignApp("com.work", work.id);
  ASSERT_TRUE(wm().setAppWorkspace("com.work", work.id));
  ASSERT_TRUE(wm().setAppWorkspace("com.other", other.id));
  WindowVisibility::shared().markHiddenHere(work.id, "com.hidden");
  // Entries for the other workspace, here and in the rules, show that the deletion removes only
  // what names the deleted one.
  WindowVisibility::shared().markHiddenHere(other.id, "com.kept");
  world().journal().clear();

  wm().deleteWorkspace(work.id);
  Session s = saved();
  EXPECT_THAT(names(s), ElementsAre("Main", "Other"));
  EXPECT_THAT(named(s, "Main")->windowIDs, ElementsAre(1u, 2u, 3u));
  EXPECT_THAT(named(s, "Main")->bundleIDs, ElementsAre("com.main", "com.work"));
  EXPECT_EQ(storedAppRules(),
            (std::map<std::string, std::string>{{"com.other", other.id.string()}}));
  EXPECT_EQ(posts(appRulesChanged), 1u);
  EXPECT_EQ(stored("hiddenHereV1"), Value(Dict{{other.id.string(), Value(Array{"com.kept"})}}));
  // Deleting a workspace that was not on screen keeps the active one and re-lays it out.
  EXPECT_EQ(s.activeID, main);
  EXPECT_EQ(posts(activeWorkspaceChanged), 1u);
  EXPECT_EQ(hotkeyCount(), 2);
}

TEST_F(WorkspaceManagerTest, DeletingRewritesTheRulesAndPostsEvenWithoutAny) {
  loaded();
  Workspace work = wm().createWorkspace("Work");
  wm().assignWindow(4, work.id);
  world().journal().clear();
  wm().deleteWorkspace(work.id);
  EXPECT_EQ(posts(appRulesChanged), 1u);
  // The rules are written and posted although there was none to drop, so observers of the rules
  // hear of each deletion that takes effect.
  EXPECT_EQ(world().journal().countOf({"defaults", "set", "appWorkspaceRulesV1="}), 1u);
  EXPECT_TRUE(storedAppRules().empty());
  EXPECT_THAT(named(saved(), "Main")->windowIDs, ElementsAre(4u));
}

TEST_F(WorkspaceManagerTest, DeletingTheActiveWorkspaceFallsBackToTheLastActiveOne) {
  loaded();
  // Without this the switches below would be refused and leave no stamps to choose the fallback
  // by.
  Engine::setRunning(true);
  Workspace a = wm().createWorkspace("A");
  Workspace b = wm().createWorkspace("B");
  Workspace c = wm().createWorkspace("C");
  // A switch stamps both the workspace it leaves and the one it enters. With a second between
  // switches, Main is stamped at t, A at t + 1, and B and C at t + 2. Without C the newest stamp
  // is B's; without B it is A's, since A's t + 1 is later than Main's t.
  wm().switchToWorkspace(a.id, true, std::nullopt);
  advance(1);
  wm().switchToWorkspace(b.id, true, std::nullopt);
  advance(1);
  wm().switchToWorkspace(c.id, true, std::nullopt);
  advance(1);
  wm().assignWindow(30, c.id);
  world().journal().clear();
  world().log().clear();

  wm().deleteWorkspace(c.id);
  Session s = saved();
  EXPECT_EQ(s.activeID, b.id);  // left last, so the newest stamp among those that remain
  EXPECT_THAT(named(s, "Main")->windowIDs, ElementsAre(30u));
  EXPECT_EQ(posts(activeWorkspaceChanged), 1u);
  EXPECT_EQ(logged("switched to workspace B"), 1u);
  // The deleted workspace's stamp goes with it, so it can't be picked as a later fallback.
  EXPECT_FALSE(s.lastActivated.contains(c.id));
  EXPECT_TRUE(s.lastActivated.contains(b.id));

  // Then the active B: A was left after Main, so A is the newest stamp left.
  wm().deleteWorkspace(b.id);
  EXPECT_EQ(saved().activeID, a.id);
  // With A gone Main alone is left, and it becomes active.
  wm().deleteWorkspace(a.id);
  EXPECT_EQ(saved().activeID, s.mainID);
}

TEST_F(WorkspaceManagerTest, BeforeTheEngineRunsTheSwitchRefusesAndChangesNothing) {
  loaded();
  Workspace a = wm().createWorkspace("A");
  world().journal().clear();
  // The refusal comes before any effect: no post, no usage flag and no change of the stored active
  // workspace.
  wm().switchToWorkspace(a.id, true, std::nullopt);
  EXPECT_EQ(posts(activeWorkspaceChanged), 0u);
  EXPECT_FALSE(stored("usedSinceUpdateCheck"));
  EXPECT_EQ(saved().activeID, saved().mainID);
}

// ---- Edits ----

struct Move {
  // Positions in the list [Main, A, B, C]; "to" is the index the workspace has after the move.
  // From 1 to 3, A is taken out, leaving [Main, B, C], and goes in at index 3: [Main, B, C, A].
  int from, to;
  std::vector<std::string> order;  // [Main, A, B, C] afterwards
};

class MoveWorkspaceTest : public WorkspaceManagerTest,
                          public ::testing::WithParamInterface<Move> {};

TEST_P(MoveWorkspaceTest, MainStaysFirst) {
  const Move& m = GetParam();
  loaded();
  for (const char* n : {"A", "B", "C"}) wm().createWorkspace(n);
  advance(1);
  world().journal().clear();
  wm().moveWorkspace(m.from, m.to);
  // Each refused move lists the starting order as its result, so this one comparison decides
  // whether a post and a save are expected.
  bool changed = m.order != std::vector<std::string>{"Main", "A", "B", "C"};
  EXPECT_EQ(posts(activeWorkspaceChanged), changed ? 1u : 0u);
  advance(1);
  EXPECT_EQ(writes("sessionV1"), changed ? 1u : 0u);
  EXPECT_EQ(names(storedSession()), m.order);
}

// The refused moves cover Main as source or target, a move onto itself, and indexes outside 0 to
// 3: -1 and 4, with four workspaces.
INSTANTIATE_TEST_SUITE_P(
    Moves, MoveWorkspaceTest,
    ::testing::Values(Move{3, 1, {"Main", "C", "A", "B"}}, Move{1, 3, {"Main", "B", "C", "A"}},
                      Move{1, 2, {"Main", "B", "A", "C"}}, Move{2, 1, {"Main", "B", "A", "C"}},
                      Move{2, 0, {"Main", "A", "B", "C"}}, Move{0, 2, {"Main", "A", "B", "C"}},
                      Move{2, 2, {"Main", "A", "B", "C"}}, Move{-1, 1, {"Main", "A", "B", "C"}},
                      Move{1, 4, {"Main", "A", "B", "C"}}),
    [](const ::testing::TestParamInfo<Move>& move) {
      // GoogleTest accepts only letters, digits and underscores in a parameter name, so -1 has to
      // be spelled "minus1".
      auto n = [](int i) { return i < 0 ? "minus" + std::to_string(-i) : std::to_string(i); };
      return "from" + n(move.param.from) + "to" + n(move.param.to);
    });

TEST_F(WorkspaceManagerTest, RenamingStoresTheNameAsGivenAndNeverRenamesMain) {
  loaded();
  Workspace a = wm().createWorkspace("A");
  Uuid main = *wm().mainWorkspaceID();
  world().journal().clear();
  // Neither Main nor an unknown id is renamed, and nothing is posted for either.
  wm().renameWorkspace(main, "Home");
  wm().renameWorkspace(*Uuid::parse("00000000-0000-4000-8000-000000000001"), "X");
  EXPECT_EQ(posts(activeWorkspaceChanged), 0u);
  wm().renameWorkspace(a.id, "");
  EXPECT_THAT(names(saved()), ElementsAre("Main", ""));
  wm().renameWorkspace(a.id, "  Spaced  ");
  wm().renameWorkspace(a.id, "  Spaced  ");  // the same name still stores and posts
  // One post for the empty name and two for the spaced one; the journal was not cleared in
  // between.
  EXPECT_EQ(posts(activeWorkspaceChanged), 3u);
  EXPECT_THAT(names(saved()), ElementsAre("Main", "  Spaced  "));
}

TEST_F(WorkspaceManagerTest, RecolouringTakesPaletteColoursOnly) {
  loaded();
  Workspace a = wm().createWorkspace("A");  // colour 0
  Uuid main = *wm().mainWorkspaceID();
  advance(1);
  world().journal().clear();
  // 8 is just past the palette, -1 is the grey kept for Main, and 0 is the colour A already has,
  // so none of them posts or saves.
  for (int refused : {8, -1, 0}) wm().setColor(a.id, refused);
  // A valid palette index is still refused for Main, which keeps its grey.
  wm().setColor(main, 3);
  advance(1);
  EXPECT_EQ(posts(activeWorkspaceChanged), 0u);
  EXPECT_EQ(writes("sessionV1"), 0u);
  wm().setColor(a.id, 7);
  EXPECT_EQ(posts(activeWorkspaceChanged), 1u);
  Session s = saved();
  EXPECT_EQ(named(s, "A")->colorIndex, 7);
  EXPECT_EQ(named(s, "Main")->colorIndex, -1);
}

TEST_F(WorkspaceManagerTest, ShortcutsAndSafariProfilesAreStoredQuietly) {
  loaded();
  Workspace a = wm().createWorkspace("A");
  Uuid main = *wm().mainWorkspaceID();
  advance(1);
  world().journal().clear();
  wm().setShortcut(main, std::string("Morning"));  // Main may have one
  wm().setShortcut(a.id, std::string("Focus"));
  wm().setSafariProfile(a.id, std::string("Work"));
  Session s = saved();
  EXPECT_EQ(named(s, "Main")->shortcutName, "Morning");
  EXPECT_EQ(named(s, "A")->shortcutName, "Focus");
  EXPECT_EQ(named(s, "A")->safariProfile, "Work");
  // These edits reach the stored session without a post, unlike a rename or a new colour.
  EXPECT_EQ(posts(activeWorkspaceChanged), 0u);

  // For a shortcut an empty name means none, just as nullopt does; the Safari profile below keeps
  // the difference.
  wm().setShortcut(a.id, std::string(""));
  wm().setShortcut(main, std::nullopt);
  wm().setSafariProfile(a.id, std::string(""));  // an empty profile stays empty
  s = saved();
  EXPECT_EQ(named(s, "A")->shortcutName, std::nullopt);
  EXPECT_EQ(named(s, "Main")->shortcutName, std::nullopt);
  EXPECT_EQ(named(s, "A")->safariProfile, "");
  json::Json raw = storedJson("sessionV1");
  // A cleared shortcut is left out of the JSON altogether rather than written as null or as empty
  // text. Index 1 is A, since Main comes first.
  EXPECT_FALSE(raw["workspaces"][1].contains("shortcutName"));

  // The profile already stored: nothing to save.
  world().journal().clear();
  wm().setSafariProfile(a.id, std::string(""));
  advance(1);
  EXPECT_EQ(writes("sessionV1"), 0u);
}

// ---- Assigning ----

TEST_F(WorkspaceManagerTest, AWindowBelongsToOneWorkspaceAndMovesToTheEndWhenAssignedAgain) {
  loaded();
  Workspace a = wm().createWorkspace("A");
  Workspace b = wm().createWorkspace("B");
  // A starts as [1, 2, 3]. Assigning 1 again moves it to the end, [2, 3, 1]; giving 2 to B leaves
  // [3, 1]. Window 3 leaves A although its new workspace does not exist, so A ends as [1] and 3
  // belongs nowhere.
  for (WindowID w : {1u, 2u, 3u}) wm().assignWindow(w, a.id);
  wm().assignWindow(1, a.id);
  wm().assignWindow(2, b.id);
  wm().assignWindow(3, *Uuid::parse("00000000-0000-4000-8000-000000000001"));  // no such workspace
  Session s = saved();
  EXPECT_THAT(named(s, "A")->windowIDs, ElementsAre(1u));
  EXPECT_THAT(named(s, "B")->windowIDs, ElementsAre(2u));
  EXPECT_FALSE(wm().isWindowTracked(3));

  wm().assignWindow(4, a.id);
  wm().assignWindow(1, a.id);
  EXPECT_THAT(named(saved(), "A")->windowIDs, ElementsAre(4u, 1u));

  // The new number takes the old one's place: [4, 1] becomes [40, 1], where removing and assigning
  // again would have put it last.
  wm().remapWindowID(4, 40);
  wm().assignWindow(50, b.id);
  wm().assignWindow(5, b.id);
  wm().remapWindowID(5, 50);  // B already lists 50: the old number goes
  s = saved();
  EXPECT_THAT(named(s, "A")->windowIDs, ElementsAre(40u, 1u));
  EXPECT_THAT(named(s, "B")->windowIDs, ElementsAre(2u, 50u));

  wm().removeWindow(40);
  // Removing a window that no workspace holds is harmless.
  wm().removeWindow(12345);
  wm().assignApp("com.a", a.id);
  // Apps follow the same rule as windows: the second assignment takes com.a out of A.
  wm().assignApp("com.a", b.id);
  s = saved();
  EXPECT_THAT(named(s, "A")->windowIDs, ElementsAre(1u));
  EXPECT_TRUE(named(s, "A")->bundleIDs.empty());
  EXPECT_THAT(named(s, "B")->bundleIDs, ElementsAre("com.a"));
  wm().removeApp("com.a");
  EXPECT_TRUE(named(saved(), "B")->bundleIDs.empty());
}

// ---- App rules and claims ----

TEST_F(WorkspaceManagerTest, AppRulesAreOnePerAppAndNeverForPinnedApps) {
  Workspace a = wm().createWorkspace("A");
  Workspace b = wm().createWorkspace("B");
  // One call in a sequence on the same manager. The rules field is the complete stored map after
  // the call, so each step builds on those before it and their order matters.
  struct Step {
    const char* what;
    std::string bundle;
    std::optional<Uuid> to;
    bool answer;
    std::map<std::string, std::string> rules;
    const char* logLine;  // nullptr: nothing logged
  };
  // A well-formed id that belongs to no workspace; a rule for it is refused without a log line,
  // whereas refusing a pinned app is logged.
  const Uuid nowhere = *Uuid::parse("00000000-0000-4000-8000-000000000001");
  const Step steps[] = {
      {"clearing without a rule still writes",
       "com.x",
       std::nullopt,
       true,
       {},
       "app rule: com.x -> none"},
      {"a rule", "com.x", a.id, true, {{"com.x", a.id.string()}}, "app rule: com.x -> A"},
      {"a second rule replaces the first",
       "com.x",
       b.id,
       true,
       {{"com.x", b.id.string()}},
       "app rule: com.x -> B"},
      {"another app",
       "com.y",
       a.id,
       true,
       {{"com.x", b.id.string()}, {"com.y", a.id.string()}},
       "app rule: com.y -> A"},
      {"a pinned app (default list) is refused",
       "com.spotify.client",
       a.id,
       false,
       {{"com.x", b.id.string()}, {"com.y", a.id.string()}},
       "app rule refused: com.spotify.client is pinned"},
      {"no such workspace",
       "com.z",
       nowhere,
       false,
       {{"com.x", b.id.string()}, {"com.y", a.id.string()}},
       nullptr},
      {"clearing a pinned app's rule works",
       "com.spotify.client",
       std::nullopt,
       true,
       {{"com.x", b.id.string()}, {"com.y", a.id.string()}},
       "app rule: com.spotify.client -> none"},
      {"clearing",
       "com.x",
       std::nullopt,
       true,
       {{"com.y", a.id.string()}},
       "app rule: com.x -> none"},
  };
  for (const Step& s : steps) {
    world().journal().clear();
    world().log().clear();
    EXPECT_EQ(wm().setAppWorkspace(s.bundle, s.to), s.answer) << s.what;
    EXPECT_EQ(storedAppRules(), s.rules) << s.what;
    // An accepted call writes and posts once, even when clearing finds no rule to remove; a
    // refused one does neither.
    EXPECT_EQ(world().journal().countOf({"defaults", "set", "appWorkspaceRulesV1="}),
              s.answer ? 1u : 0u)
        << s.what;
    EXPECT_EQ(posts(appRulesChanged), s.answer ? 1u : 0u) << s.what;
    if (s.logLine)
      EXPECT_EQ(logged(s.logLine), 1u) << s.what;
    else
      EXPECT_TRUE(world().log().find("Workspaces", "app rule").empty()) << s.what;
  }
  // The settings manager answers from the same rules, so the one left for com.y is visible there
  // too.
  EXPECT_EQ(SettingsManager::shared().appWorkspace("com.y"), a.id);
}

TEST_F(WorkspaceManagerTest, UnreadableRulesAreReplacedByTheNextWrite) {
  // A number where a workspace id is expected makes the stored rules unreadable. The next rule
  // starts from an empty map, so com.bad is gone after the write.
  world().defaults().seed("appWorkspaceRulesV1", Dict{{"com.bad", Value(int64_t{3})}});
  Workspace a = wm().createWorkspace("A");
  EXPECT_TRUE(wm().setAppWorkspace("com.x", a.id));
  EXPECT_EQ(storedAppRules(), (std::map<std::string, std::string>{{"com.x", a.id.string()}}));
}

TEST_F(WorkspaceManagerTest, PinningFollowsTheStoredPinnedList) {
  // A stored list replaces the default one instead of adding to it: the app pinned by default now
  // accepts a rule, and com.mine does not.
  world().defaults().seed("pinnedBundleIDs", Array{"com.mine"});
  Workspace a = wm().createWorkspace("A");
  EXPECT_TRUE(wm().setAppWorkspace("com.spotify.client", a.id));
  EXPECT_FALSE(wm().setAppWorkspace("com.mine", a.id));
}

TEST_F(WorkspaceManagerTest, WithOneLayoutANewWindowJoinsTheCallersWorkspace) {
  Workspace a = wm().createWorkspace("A");
  WindowID wid = launchWith(plat::sim::AppSpec{}, {plat::sim::WindowSpec{}}).windows[0];
  EXPECT_EQ(wm().claimWorkspace(wid, a.id), a.id);
  // With one layout the window's display doesn't matter, so even a number that no window has gets
  // the caller's workspace.
  EXPECT_EQ(wm().claimWorkspace(999, a.id), a.id);
}

TEST_F(WorkspaceManagerTest, InPerDisplayModeANewWindowJoinsItsDisplaysWorkspace) {
  world().defaults().seed("perDisplaySwitching", true);
  // Lies to the right of x = 1440, so the window opened at x = 1600 is on this second display.
  world().desktop().addDisplay({2, {1440, 0, 1440, 900}});
  Workspace a = wm().createWorkspace("A");
  plat::sim::WindowSpec onSecond;
  onSecond.frame = {1600, 100, 600, 400};
  WindowID wid = launchWith(plat::sim::AppSpec{}, {onSecond}).windows[0];
  // No display has a workspace of its own yet: the active workspace, not the caller's default.
  EXPECT_EQ(wm().claimWorkspace(wid, a.id), wm().activeWorkspaceID());
  // A window the window server does not know, or one on no display, keeps the default.
  EXPECT_EQ(wm().claimWorkspace(999, a.id), a.id);
  // The second display ends at x = 2880 and y = 900, so this frame is far outside it and the
  // window is on no display.
  world().desktop().setWindowFrame(wid, {5000, 5000, 100, 100});
  advance(0);  // the frame cache lives for one turn
  EXPECT_EQ(wm().claimWorkspace(wid, a.id), a.id);
}

TEST_F(WorkspaceManagerTest, SettledWindowsAreForgottenAllAtOncePast512) {
  for (WindowID w = 1; w <= 512; ++w) wm().settleWindow(w);
  // A repeated window does not make the set larger, so it does not trigger the clearing at the
  // limit.
  wm().settleWindow(7);  // already there
  EXPECT_EQ(wm().userPlaced().size(), 512u);
  // The 513th different window empties the set and is not kept itself; 514 then starts a new one.
  wm().settleWindow(513);
  EXPECT_TRUE(wm().userPlaced().empty());
  wm().settleWindow(514);
  EXPECT_EQ(wm().userPlaced(), std::set<WindowID>{514});
}

// ---- Window queries ----

TEST_F(WorkspaceManagerTest, AWindowIsShownWhenItsWorkspaceIsActiveOrItHasNone) {
  // Needed for the switch at the end of the test, which would otherwise be refused.
  Engine::setRunning(true);
  loaded();
  Workspace a = wm().createWorkspace("A");
  Launched app =
      launchWith(plat::sim::AppSpec{}, {plat::sim::WindowSpec{}, plat::sim::WindowSpec{}});
  WindowID here = app.windows[0];
  WindowID there = app.windows[1];
  wm().assignWindow(here, *wm().mainWorkspaceID());
  wm().assignWindow(there, a.id);
  EXPECT_TRUE(wm().isShown(here));
  EXPECT_FALSE(wm().isShown(there));
  EXPECT_TRUE(wm().isShown(4242));  // in no workspace
  EXPECT_EQ(wm().windowFrame(here), (Rect{100, 100, 800, 600}));
  wm().switchToWorkspace(a.id, false, std::nullopt);
  // No advance is needed: the answer follows the active workspace as soon as the switch returns.
  EXPECT_FALSE(wm().isShown(here));
  EXPECT_TRUE(wm().isShown(there));
}

TEST_F(WorkspaceManagerTest, FramesAreAskedOncePerMainQueueTurn) {
  Workspace a = wm().createWorkspace("A");
  Launched app =
      launchWith(plat::sim::AppSpec{}, {plat::sim::WindowSpec{}, plat::sim::WindowSpec{}});
  WindowID one = app.windows[0];
  WindowID two = app.windows[1];
  wm().assignWindow(one, a.id);
  wm().assignWindow(two, a.id);
  // Ends the current turn, so frames cached during the launch can't hide the first question from
  // the count.
  advance(0);
  world().journal().clear();
  wm().windowFrame(one);
  wm().windowFrame(two);
  // Asking for the first window also answers for the second, so two calls in one turn cost a
  // single request to the window server.
  size_t firstTurn = world().journal().countOf({"ws", "describe", ""});
  advance(0);
  wm().windowFrame(one);
  EXPECT_EQ(firstTurn, 1u);
  // The new turn dropped the cached frames, so the same window is asked about again and the total
  // rises to two.
  EXPECT_EQ(world().journal().countOf({"ws", "describe", ""}), 2u);
  // A parked window answers the frame it had before it was parked.
  test::parkFrom(one, app.pid, {10, 20, 30, 40});
  EXPECT_EQ(wm().windowFrame(one), (Rect{10, 20, 30, 40}));
}

}  // namespace
}  // namespace vemble
