/*
 * Checks how the sets of applications hidden in a workspace are loaded, saved and emptied, and
 * then two pieces of parking logic by themselves. The fixture tests seed the simulated defaults or
 * mark an application, act on the shared WindowVisibility, and read back the stored key, the
 * journal and the notifications. The ParkRegistry and ParkGeometry tests need no simulated world
 * and build their input in place.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/Value.h"
#include "platform/Notifications.h"
#include "platform/Platform.h"
#include "platform/sim/World.h"
#include "support/SimTest.h"
#include "visibility/HiddenHereSets.h"
#include "visibility/ParkRegistry.h"
#include "visibility/WindowVisibility.h"
#include "visibility/core/ParkGeometry.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {
namespace {

class WindowVisibilityTest : public test::SimTest {
 protected:
  plat::AppInfo app(std::string bundle) {
    plat::AppInfo a;
    a.pid = 900;
    a.bundleID = std::move(bundle);
    return a;
  }
  static Value list(std::initializer_list<const char*> items) {
    Array a;
    for (const char* i : items) a.emplace_back(i);
    return a;
  }
};

TEST_F(WindowVisibilityTest, HiddenHereIsLoadedAtCreation) {
  Uuid w = *Uuid::parse("00000000-0000-4000-8000-00000000000A");
  world().defaults().seed("hiddenHereV1", Dict{{w.string(), list({"com.b", "com.a"})},
                                               {"not-a-uuid", list({"com.c"})},
                                               {"00000000-0000-4000-8000-00000000000B", list({})}});
  // The key that is no UUID and the workspace with an empty list are both dropped without costing
  // the good entry, so only w remains.
  EXPECT_EQ(HiddenHereSets::load().all(),
            (std::map<Uuid, std::set<std::string>>{{w, {"com.a", "com.b"}}}));
  WindowVisibility& v = WindowVisibility::shared();
  EXPECT_TRUE(v.isHiddenHere("com.a", w));
  EXPECT_FALSE(v.isHiddenHere("com.c", w));
}

TEST_F(WindowVisibilityTest, AnUnreadableHiddenHereRecordReadsAsNone) {
  // One value of the wrong type, a string where a list belongs, voids the whole record: even the
  // well-formed com.a entry is not loaded. A bad key, in contrast, costs only its own entry.
  world().defaults().seed("hiddenHereV1",
                          Dict{{"00000000-0000-4000-8000-00000000000A", list({"com.a"})},
                               {"00000000-0000-4000-8000-00000000000B", Value("com.b")}});
  EXPECT_TRUE(HiddenHereSets::load().empty());
  EXPECT_FALSE(WindowVisibility::shared().isHiddenHere(
      "com.a", *Uuid::parse("00000000-0000-4000-8000-00000000000A")));
}

TEST_F(WindowVisibilityTest, HiddenHereIsSavedSortedAndRemovedWhenEmpty) {
  WorkspaceManager& wm = WorkspaceManager::shared();
  Workspace a = wm.createWorkspace("A");
  Workspace b = wm.createWorkspace("B");
  WindowVisibility& v = WindowVisibility::shared();
  for (const char* bundleID : {"com.z", "com.b", "com.B"}) v.markHiddenHere(a.id, bundleID);
  v.markHiddenHere(b.id, "com.x");
  // No workspace has this ID, so the mark leaves no trace in the record compared next.
  v.markHiddenHere(*Uuid::parse("00000000-0000-4000-8000-00000000000C"), "com.gone");
  EXPECT_EQ(stored("hiddenHereV1"), Value(Dict{{a.id.string(), list({"com.B", "com.b", "com.z"})},
                                               {b.id.string(), list({"com.x"})}}));

  v.endHiddenHere("com.x", a.id);  // not hidden there: nothing written
  world().journal().clear();
  // Empties B's set, but A still has three applications, so the key is rewritten and not removed.
  v.endHiddenHere("com.x", b.id);
  EXPECT_EQ(world().journal().countOf({"defaults", "set", "hiddenHereV1="}), 1u);
  v.forgetHiddenHere("com.nothing");
  EXPECT_EQ(world().journal().countOf({"defaults", "set", "hiddenHereV1="}), 1u);
  // Takes A's three applications out one by one. After the third no set is left, and the key is
  // removed instead of being saved as an empty dictionary.
  v.forgetHiddenHere("com.b");
  v.forgetHiddenHere("com.B");
  v.forgetHiddenHere("com.z");
  EXPECT_EQ(stored("hiddenHereV1"), std::nullopt);
  EXPECT_EQ(world().journal().countOf({"defaults", "remove", "hiddenHereV1"}), 1u);
}

TEST_F(WindowVisibilityTest, ShowingHereTakesTheAppOutOfTheActiveWorkspacesSet) {
  WorkspaceManager& wm = WorkspaceManager::shared();
  Uuid main = *wm.mainWorkspaceID();
  WindowVisibility& v = WindowVisibility::shared();
  v.markHiddenHere(main, "com.a");
  EXPECT_FALSE(v.showHere(app("com.b"), false));
  EXPECT_FALSE(v.showHere(plat::AppInfo{}, false));
  EXPECT_EQ(posts("hiddenHereChanged"), 0u);
  EXPECT_TRUE(v.showHere(app("com.a"), true));
  EXPECT_EQ(posts("hiddenHereChanged"), 1u);
  EXPECT_EQ(world().log().count("Visibility", "shown here again: com.a"), 1u);
  EXPECT_FALSE(v.isHiddenHere("com.a", main));
  EXPECT_EQ(stored("hiddenHereV1"), std::nullopt);
}

TEST(ParkRegistryTest, ParkRecordsFollowTheirWindows) {
  ParkRegistry v;
  v.record({5, 900, "com.a", "T", {1, 2, 3, 4}, std::nullopt});
  v.record({6, 901, "com.b", "U", {1, 2, 3, 4}, true});
  v.setMain(900, 5);
  EXPECT_TRUE(v.remap(5, 50));
  EXPECT_FALSE(v.contains(5));
  ASSERT_TRUE(v.contains(50));
  // The ID inside the record has to move along with the key, or a lookup under 50 would return a
  // record that still names window 5.
  EXPECT_EQ(v.get(50).value().windowID, 50u);
  EXPECT_FALSE(v.remap(7, 70));
  EXPECT_FALSE(v.contains(70));
  EXPECT_EQ(v.eraseIf([](const ParkRegistry::ParkedWindow& w) { return w.pid == 900; }), 1u);
  v.forgetMain(900);
  EXPECT_FALSE(v.contains(50));
  EXPECT_TRUE(v.contains(6));
  EXPECT_EQ(v.mainOf(900), std::nullopt);
  EXPECT_TRUE(v.erase(6));
  EXPECT_TRUE(v.empty());
}

TEST(ParkGeometryTest, AFrameIsReachableWhenEnoughOfItIsOnADisplay) {
  const std::vector<Rect> displays = {{0, 0, 1440, 900}, {1440, 0, 1000, 800}};
  struct Case {
    const char* what;
    Rect frame;
    bool reachable;
  };
  // The bar is 100 pt of width and 40 pt of height on a single display. At (1340, 860) the first
  // display shows 1440 − 1340 = 100 by 900 − 860 = 40, just enough; one point less either way
  // fails. The frame at (1390, 870) shows 50 by 30 there and nothing on the second display, which
  // ends at y = 800.
  const Case cases[] = {
      {"fully on screen", {100, 100, 800, 600}, true},
      {"100 × 40 showing", {1340, 860, 800, 600}, true},
      {"99 wide showing", {1341, 100, 99, 600}, true},  // narrower than 100: its own width
      {"only 99 pt of a wide window", {-701, 100, 800, 600}, false},
      {"39 pt high showing", {100, 861, 800, 600}, false},
      {"across two displays, neither enough", {1390, 870, 100, 100}, false},
      {"on the second display", {1500, 100, 300, 300}, true},
      {"off every display", {5000, 5000, 100, 100}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParkGeometry::isReachable(c.frame, displays), c.reachable) << c.what;
}

}  // namespace
}  // namespace vemble
