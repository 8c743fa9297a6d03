#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/Apps.h"
#include "platform/sim/SimBasics.h"
#include "store/Engine.h"
#include "tracking/TrackingFixture.h"
#include "tracking/WindowTracker.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble::test {

// The window tracker on the simulated desktop, with the workspace manager it feeds.
class TrackerTest : public TrackingTest {
 protected:
  WindowTracker& tracker() { return WindowTracker::shared(); }
  WorkspaceManager& wm() { return WorkspaceManager::shared(); }
  Uuid mainID() { return *wm().mainWorkspaceID(); }
  Uuid createWorkspace(const std::string& name) { return wm().createWorkspace(name).id; }

  void startTracker() {
    tracker().start();
    advance(0);
  }
  plat::AppInfo app(Pid pid) { return plat::apps().byPid(pid).value(); }
  std::optional<Uuid> workspaceOf(WindowID wid) { return wm().owner(wid); }
  bool inMRU(WindowID wid) {
    auto& mru = tracker().windowMRU();
    return std::find(mru.begin(), mru.end(), wid) != mru.end();
  }
  // Lines of the tracker's log with exactly this format.
  std::vector<plat::sim::LogLine> lines(std::string_view format) {
    return world().log().withFormat(format);
  }
  // The pending main-queue entries with this label.
  size_t pendingCount(std::string_view what) {
    auto all = world().mainLoop().pending();
    return std::count_if(all.begin(), all.end(), [&](const auto& p) { return p.what == what; });
  }
};

}  // namespace vemble::test
