// Putting a window back to a saved frame: only a window the user cannot see moves, only to a
// frame the user can see, size first; every failure leaves the window where it is.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/sim/Desktop.h"
#include "tracking/WindowTracker.h"
#include "windows/WindowHelpers.h"
#include "workspaces/WorkspaceFixture.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {
namespace {

// Shows 10 × 10 pt of the 1440 × 900 display: out of the user's reach.
constexpr Rect kOutOfReach{1430, 890, 800, 600};
constexpr Rect kSaved{100, 120, 600, 400};

class PutBackFrameTest : public test::WorkspaceTest {
 protected:
  // A window of the editor at `frame`, known to the window tracker unless `tracked` is false.
  WindowID windowAt(Rect frame, bool tracked = true) {
    if (!editor_) {
      plat::sim::AppSpec spec;
      spec.bundleID = "com.example.editor";
      editor_ = world().desktop().launch(spec);
      advance(0.1);
    }
    WindowID wid = world().desktop().openWindow(*editor_, {});
    world().desktop().setWindowFrame(wid, frame);
    if (tracked)
      for (const WindowEntry& e : trackableWindowList(*editor_))
        if (e.id == wid) WindowTracker::shared().noteWindow(e.id, e.element, *editor_);
    return wid;
  }
  Rect frameOf(WindowID wid) {
    const plat::sim::SimWindow* w = world().desktop().window(wid);
    EXPECT_TRUE(w) << "window " << wid << " is gone";
    return w ? w->frame : Rect::null();
  }
  size_t sets() { return world().journal().countOf({"ax", "set", ""}); }

  std::optional<Pid> editor_;
};

TEST_F(PutBackFrameTest, AWindowOutOfReachGoesBackSizeFirst) {
  WindowID wid = windowAt(kOutOfReach);
  world().journal().clear();
  wm().putBackFrame(wid, kSaved);
  EXPECT_EQ(frameOf(wid), kSaved);
  EXPECT_TRUE(test::inOrder(world().journal(), {{"ax", "set", "AXSize=(600 x 400)"},
                                                {"ax", "set", "AXPosition=(100, 120)"}}))
      << journalText();
  EXPECT_EQ(sets(), 2u);
}

TEST_F(PutBackFrameTest, EverythingElseLeavesTheWindowWhereItIs) {
  struct Case {
    const char* what;
    Rect current;
    Rect target;
    bool tracked = true;
    bool axFails = false;
  };
  const Case cases[] = {
      {"a frame without width", kOutOfReach, {100, 120, 0, 400}},
      {"a frame of negative width", kOutOfReach, {700, 120, -600, 400}},
      {"a window the user can see", {200, 200, 800, 600}, kSaved},
      {"a target the user could not see either", kOutOfReach, {1400, 880, 600, 400}},
      {"a window the tracker does not know", kOutOfReach, kSaved, false},
      {"a frame Accessibility cannot read", kOutOfReach, kSaved, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WindowID wid = windowAt(c.current, c.tracked);
    if (c.axFails) world().desktop().profile(*editor_).hung = true;
    size_t before = sets();
    wm().putBackFrame(wid, c.target);
    world().desktop().profile(*editor_).hung = false;
    EXPECT_EQ(frameOf(wid), c.current);
    EXPECT_EQ(sets(), before);
  }
}

}  // namespace
}  // namespace vemble
