#pragma once

#include "support/SimTest.h"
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
};

}  // namespace vemble::test
