// Deleting a workspace in per-display mode: every display that showed it shows the fallback,
// the active workspace follows only when it was the one deleted, and the desktop is laid out
// again with the focus handed over, without a whole-desktop switch.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/sim/Desktop.h"
#include "workspaces/SwitchFixture.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {
namespace {

using ::testing::ElementsAre;

const std::string kDelD1 = "D1000000-0000-4000-8000-0000000000D1";
const std::string kDelD2 = "D2000000-0000-4000-8000-0000000000D2";
const std::string kDelD3 = "D3000000-0000-4000-8000-0000000000D3";

class PerDisplayDeleteTest : public test::SwitchFixture {
 protected:
  PerDisplayDeleteTest() {
    world().defaults().seed("perDisplaySwitching", true);
    world().desktop().setDisplays({{1, {0, 0, 1440, 900}, kDelD1},
                                   {2, {1440, 0, 1440, 900}, kDelD2},
                                   {3, {2880, 0, 1440, 900}, kDelD3}});
  }
  // Main on the left display, A in the middle, C on the right (active). Each display's switch
  // stamps what the display showed and what it shows now: A and Main at t1, B and Main at t2, C
  // and B at t3.
  void arrange() {
    start();
    a_ = wm().createWorkspace("A");
    b_ = wm().createWorkspace("B");
    c_ = wm().createWorkspace("C");
    wm().switchToWorkspace(a_.id, false, kDelD2);
    advance(1);
    wm().switchToWorkspace(b_.id, false, kDelD3);
    advance(1);
    wm().switchToWorkspace(c_.id, false, kDelD3);
    advance(1);
    world().desktop().setPointer({200, 200});  // over the left display
    clearRecords();
  }
  std::string shows() {
    std::string out;
    for (const std::string& d : {kDelD1, kDelD2, kDelD3}) out += nameOf(wm().currentWorkspace(d));
    return out;
  }
  std::string layoutFor(const std::string& target, bool focus) {
    return "target=" + target + " claim=" + target + " focus=" + (focus ? "true" : "false") +
           " switching=true display=-";
  }
  Workspace a_, b_, c_;
};

TEST_F(PerDisplayDeleteTest, AWorkspaceShownOnAnotherDisplayGivesWayToTheFallback) {
  arrange();
  ASSERT_EQ(shows(), "MainAC");
  const int64_t serial = wm().switchSerial();
  const double t0 = now();
  wm().deleteWorkspace(a_.id);
  // B and C were activated last; B stands first in the list, so it takes the middle display.
  // C stays active.
  EXPECT_EQ(shows(), "MainBC");
  EXPECT_EQ(wm().activeWorkspaceID(), c_.id);
  EXPECT_EQ(wm().switchSerial(), serial);
  EXPECT_EQ(wm().lastSwitchDisplay(), kDelD3);
  EXPECT_EQ(layouts().size(), 1u);
  EXPECT_EQ(posts(activeWorkspaceChanged), 1u);
  EXPECT_EQ(logged("switched"), 0u);
  Session s = saved();
  EXPECT_EQ(s.activeID, c_.id);
  EXPECT_EQ(s.displayCurrent,
            (std::map<std::string, Uuid>{
                {kDelD1, *wm().mainWorkspaceID()}, {kDelD2, b_.id}, {kDelD3, c_.id}}));
  // The fallback is stamped as activated now.
  ASSERT_TRUE(s.lastActivated.contains(b_.id));
  EXPECT_NEAR(s.lastActivated.at(b_.id), t0, 1e-6);
  EXPECT_FALSE(s.lastActivated.contains(a_.id));
}

TEST_F(PerDisplayDeleteTest, TheActiveWorkspaceGivesWayWhereThePointerIs) {
  arrange();
  const int64_t serial = wm().switchSerial();
  wm().deleteWorkspace(c_.id);
  // B replaces C on the right and becomes active; the heads-up display is told to announce it
  // on the display under the pointer.
  EXPECT_EQ(shows(), "MainAB");
  EXPECT_EQ(wm().activeWorkspaceID(), b_.id);
  EXPECT_EQ(wm().switchSerial(), serial + 1);
  EXPECT_EQ(wm().lastSwitchDisplay(), kDelD1);
  EXPECT_EQ(wm().lastSwitchFrom(), std::nullopt);
  EXPECT_EQ(layouts().size(), 1u);
  EXPECT_EQ(posts(activeWorkspaceChanged), 1u);
  EXPECT_EQ(logged("switched"), 0u);
  Session s = saved();
  EXPECT_EQ(s.activeID, b_.id);
  EXPECT_EQ(s.displayCurrent,
            (std::map<std::string, Uuid>{
                {kDelD1, *wm().mainWorkspaceID()}, {kDelD2, a_.id}, {kDelD3, b_.id}}));
}

TEST_F(PerDisplayDeleteTest, AWorkspaceOnNoDisplayOnlyReLaysOutWithoutFocus) {
  arrange();
  Workspace d = wm().createWorkspace("D");
  clearRecords();
  wm().deleteWorkspace(d.id);
  EXPECT_EQ(shows(), "MainAC");
  EXPECT_EQ(wm().activeWorkspaceID(), c_.id);
  EXPECT_EQ(layouts().size(), 1u);
  EXPECT_EQ(posts(activeWorkspaceChanged), 1u);
}

}  // namespace
}  // namespace vemble
