// Windows the user minimised, and new windows that come up out of reach over a parked window
// (a dialog a window manager centres on its parked parent).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "visibility/VisibilityFixture.h"
#include "visibility/core/ParkGeometry.h"

namespace vemble {
namespace {

class MinimisedAndDialogsTest : public test::VisibilityTest {
 protected:
  void switchTo(const Uuid& id) {
    wm().switchToWorkspace(id, false, std::nullopt);
    advance(1);
  }
  plat::sim::WindowSpec dialogAt(Rect at) {
    plat::sim::WindowSpec spec = windowSpec("Open", at);
    spec.subrole = "AXDialog";
    return spec;
  }
};

TEST_F(MinimisedAndDialogsTest, AMinimisedWindowStaysMinimisedAtItsFrameOverSwitchesAndTheRestore) {
  startProgram();
  // Alone in its application, and beside a window of its application that does switch.
  Launched term = app("com.example.term", {"Term"});
  Launched pad = app("com.example.pad", {"Kept", "Min"});
  desk().minimise(term.windows[0]);
  desk().minimise(pad.windows[1]);
  advance(0.1);
  const Rect termAt = frame(term.windows[0]), padAt = frame(pad.windows[1]);
  for (int round = 0; round < 2; ++round) {
    switchTo(other());
    ASSERT_TRUE(parkedNow(pad.windows[0]));
    switchTo(mainID());
    ASSERT_FALSE(parkedNow(pad.windows[0]));
  }
  switchTo(other());
  vis().restoreAll();
  advance(1);
  for (auto [w, at] : {std::pair{term.windows[0], termAt}, std::pair{pad.windows[1], padAt}}) {
    EXPECT_TRUE(desk().window(w)->minimized) << w;
    EXPECT_EQ(frame(w), at) << w;
  }
  EXPECT_FALSE(hidden(term.pid));
}

struct OutOfReachCase {
  const char* name;
  bool overParked;  // it came up over the application's parked window, else far off the screen
};
class OutOfReachTest : public MinimisedAndDialogsTest,
                       public ::testing::WithParamInterface<OutOfReachCase> {};

TEST_P(OutOfReachTest, ADialogOutOfReachOpensHereWhereItCanBeSeen) {
  startProgram();
  Launched pad = app("com.example.pad", {"Here", "There"});
  wm().assignWindow(pad.windows[1], other());
  const Rect there = frame(pad.windows[1]);
  vis().refresh(info(pad.pid));
  ASSERT_TRUE(parkedNow(pad.windows[1]));
  desk().clickWindow(pad.windows[0]);
  advance(0.5);
  ASSERT_TRUE(parkedNow(pad.windows[1]));
  ASSERT_EQ(wm().activeWorkspaceID(), mainID());
  // Centred on its parked parent, as a window manager places a transient dialog.
  const Rect parkedAt = frame(pad.windows[1]);
  const Rect at = GetParam().overParked ? Rect{parkedAt.x + 100, parkedAt.y + 125, 300, 150}
                                        : Rect{3000, 2000, 300, 150};
  WindowID dialog = open(pad.pid, dialogAt(at));
  advance(1);
  EXPECT_EQ(wm().owner(dialog), mainID());
  const Rect now = frame(dialog);
  EXPECT_TRUE(ParkGeometry::isReachable(now, displayBounds())) << now.x << "," << now.y;
  if (GetParam().overParked) {
    EXPECT_EQ(now, (Rect{there.x + 100, there.y + 125, 300, 150}));
  }
  // Its parent stays parked.
  EXPECT_TRUE(parkedNow(pad.windows[1]));
}

INSTANTIATE_TEST_SUITE_P(Cases, OutOfReachTest,
                         ::testing::Values(OutOfReachCase{"OverItsParkedParent", true},
                                           OutOfReachCase{"FarOffTheScreen", false}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace vemble
