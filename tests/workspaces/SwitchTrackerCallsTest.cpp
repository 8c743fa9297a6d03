// What a switch asks of the window tracker: a fresh answer to "does the active workspace hold a
// single application" for the hotkeys, and a pause of activation jumps while its own
// activations settle. Both for the whole-desktop switch and for a display's switch.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/HotkeyManager.h"
#include "platform/Sync.h"
#include "platform/sim/Desktop.h"
#include "tracking/WindowTracker.h"
#include "windows/WindowHelpers.h"
#include "workspaces/SwitchFixture.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class SwitchTrackerCallsTest : public test::SwitchFixture,
                               public ::testing::WithParamInterface<bool> {
 protected:
  SwitchTrackerCallsTest() {
    // The hotkeys read the solo flag only while Command-Tab does not open the app pie.
    world().defaults().seed("cmdTabAppPie", false);
    if (perDisplay()) world().defaults().seed("perDisplaySwitching", true);
  }
  bool perDisplay() const { return GetParam(); }
  bool solo() { return HotkeyManager::shared().soloWorkspace(); }
  void setSolo(bool on) { HotkeyManager::shared().setSoloWorkspace(on); }
  // The main-queue closures with this label, by their delay from now.
  std::vector<double> pendingIn(std::string_view label) {
    std::vector<double> out;
    for (const auto& p : world().mainLoop().pending())
      if (p.what == label) out.push_back(roundedSince(now(), p.due));
    return out;
  }
  // A workspace holding one window of one application, which is frontmost.
  Workspace soloWorkspace() {
    plat::sim::AppSpec spec;
    spec.bundleID = "com.example.editor";
    Pid pid = world().desktop().launch(spec);
    advance(0.1);
    WindowID doc = world().desktop().openWindow(pid, {});
    advance(0.1);
    for (const WindowEntry& e : trackableWindowList(pid))
      WindowTracker::shared().noteWindow(e.id, e.element, pid);
    Workspace w = wm().createWorkspace("Solo");
    wm().assignWindow(doc, w.id);
    world().desktop().activate(pid);
    advance(1);
    return w;
  }
};

TEST_P(SwitchTrackerCallsTest, TheSwitchRefreshesTheSoloFlag) {
  start();
  Workspace solo1 = soloWorkspace();
  Workspace empty = wm().createWorkspace("Empty");
  advance(1);

  // The flag is recomputed for the workspace switched to, whatever it said before.
  setSolo(false);
  wm().switchToWorkspace(solo1.id, false, std::nullopt);
  advance(0);
  EXPECT_TRUE(solo());
  setSolo(true);
  wm().switchToWorkspace(empty.id, false, std::nullopt);
  advance(0);
  EXPECT_FALSE(solo());
}

TEST_P(SwitchTrackerCallsTest, TheSwitchPausesActivationJumps) {
  start();
  Workspace a = wm().createWorkspace("A");
  advance(1);
  // A refused switch asks nothing.
  wm().switchToWorkspace(*wm().mainWorkspaceID(), true, std::nullopt);
  EXPECT_THAT(pendingIn("WindowTracker.suppressActivationJumps"), IsEmpty());
  // One coalesced activation check once the switch's own activations are over.
  wm().switchToWorkspace(a.id, true, std::nullopt);
  EXPECT_THAT(pendingIn("WindowTracker.suppressActivationJumps"), ElementsAre(0.4));
  advance(0.41);
  EXPECT_THAT(pendingIn("WindowTracker.suppressActivationJumps"), IsEmpty());
  EXPECT_THAT(pendingIn("WindowTracker.activationCheck"), ElementsAre(0.05));
}

INSTANTIATE_TEST_SUITE_P(Modes, SwitchTrackerCallsTest, ::testing::Values(false, true),
                         [](const auto& param) {
                           return std::string(param.param ? "PerDisplay" : "WholeDesktop");
                         });

}  // namespace
}  // namespace vemble
