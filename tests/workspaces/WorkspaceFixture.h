#pragma once

#include <string_view>
#include <vector>

#include "support/SimTest.h"
#include "tracking/WindowTracker.h"
#include "windows/WindowHelpers.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble::test {

// A program with its workspace manager.
class WorkspaceTest : public SimTest {
 protected:
  WorkspaceManager& wm() { return WorkspaceManager::shared(); }

  // The restore at launch has run, so changes are saved; the journal starts after its save.
  WorkspaceManager& loaded() {
    wm().restoreSession({});
    advance(1);
    world().journal().clear();
    return wm();
  }
  // Lets the debounced save run and answers what it stored.
  Session saved() {
    advance(0.6);
    return storedSession();
  }
  size_t logged(std::string_view part) { return world().log().count("Workspaces", part); }

  // An application that finished launching with these windows open, each one known to the window
  // tracker's registry as its start would note it (the tracker itself does not run).
  Launched launchKnown(plat::sim::AppSpec spec, const std::vector<plat::sim::WindowSpec>& windows) {
    Launched app = launchWith(std::move(spec), windows);
    for (const WindowEntry& e : trackableWindowList(app.pid))
      WindowTracker::shared().noteWindow(e.id, e.element, app.pid);
    return app;
  }
};

}  // namespace vemble::test
