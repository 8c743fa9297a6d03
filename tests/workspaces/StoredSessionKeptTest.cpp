// Until the restore reads it, a stored session is never written over: a launch that never gets the
// Accessibility permission never restores, and its switches and edits leave the stored session as
// it was, byte for byte.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "base/Value.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/World.h"
#include "store/Engine.h"
#include "tracking/WindowTracker.h"
#include "workspaces/WorkspaceFixture.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {
namespace {

class StoredSessionKeptTest : public test::WorkspaceTest {
 protected:
  // A launch without the Accessibility permission on a desktop with one mail window; then the
  // user's day: workspaces, switches, renames, a new title, a quit.
  void launchAndUse() {
    world().desktop().setTrusted(false);
    plat::sim::AppSpec mail;
    mail.bundleID = "com.example.mail";
    Pid pid = world().desktop().launch(mail);
    advance(0.1);
    WindowID inbox = world().desktop().openWindow(pid, {});
    advance(0.1);
    Engine::setRunning(true);
    WindowTracker::shared().start();
    advance(1);
    const Uuid main = *wm().mainWorkspaceID();
    Workspace work = wm().createWorkspace("Work");
    wm().assignWindow(inbox, work.id);
    wm().switchToWorkspace(work.id, true, std::nullopt);
    advance(1);
    wm().renameWorkspace(work.id, "Office");
    wm().setColor(work.id, 5);
    world().desktop().retitle(inbox, "Inbox (2)");
    advance(4);
    wm().switchToWorkspace(main, false, std::nullopt);
    wm().deleteWorkspace(work.id);
    world().desktop().quit(pid);
    advance(10);
  }
};

const std::string kStoredRecord =
    R"({"workspaces":[{"id":"11111111-2222-4333-8444-555555555555","name":"Main",)"
    R"("bundleIDs":[],"windowIDs":[],"colorIndex":-1},{"id":)"
    R"("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE","name":"Mail","bundleIDs":["com.example.mail"],)"
    R"("windowIDs":[7],"colorIndex":0}],"activeID":"AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE",)"
    R"("mainID":"11111111-2222-4333-8444-555555555555","lastActivated":[],"colorCounter":1,)"
    R"("bootTime":1789990000,"savedAt":800000000})";

struct StoredCase {
  const char* name;
  Value stored;
};

void PrintTo(const StoredCase& c, std::ostream* os) {
  *os << c.name;
}

class StoredSessionKeptCases : public StoredSessionKeptTest,
                               public ::testing::WithParamInterface<StoredCase> {};

TEST_P(StoredSessionKeptCases, AStoredSessionSurvivesALaunchSwitchesAndEditsByteForByte) {
  world().defaults().seed("sessionV1", GetParam().stored);
  launchAndUse();
  EXPECT_EQ(stored("sessionV1"), GetParam().stored);
  EXPECT_EQ(writes("sessionV1"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Stored, StoredSessionKeptCases,
                         ::testing::Values(StoredCase{"Readable", Bytes(kStoredRecord.begin(),
                                                                        kStoredRecord.end())},
                                           StoredCase{"Unreadable", Bytes{'{', '"'}},
                                           StoredCase{"AnotherType", "sessionV1"}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(StoredSessionKeptTest, WithNothingStoredTheSessionIsSavedAfterTheLaunch) {
  Engine::setRunning(true);
  WindowTracker::shared().start();
  advance(0.4);
  EXPECT_EQ(writes("sessionV1"), 0u);
  advance(0.2);
  EXPECT_EQ(writes("sessionV1"), 1u);
  wm().createWorkspace("Work");
  advance(1);
  EXPECT_EQ(writes("sessionV1"), 2u);
}

}  // namespace
}  // namespace vemble
