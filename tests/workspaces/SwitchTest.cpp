// The whole-desktop switch: its steps in order, its refusals, the stamps, the lines it writes, the
// macOS shortcut and the Safari step.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Dispatch.h"
#include "platform/Notifications.h"
#include "platform/sim/SimProcesses.h"
#include "store/Engine.h"
#include "workspaces/SwitchFixture.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Adds what the journal can't show directly: the closures still waiting in the simulated main
// loop, and a registered shortcuts tool. The refusal test installs the tool too, so its count of
// zero runs can't be put down to a missing tool.
class SwitchTest : public test::SwitchFixture {
 protected:
  // The main-queue closures due, with their delay from now, by label.
  std::vector<double> dueIn(std::string_view label) {
    std::vector<double> out;
    // Each delay is measured from the current virtual time, so a test must read it before it
    // advances the clock. Rounding to the microsecond lets the results be compared as exact
    // doubles.
    for (const auto& p : world().mainLoop().pending())
      if (p.what == label) out.push_back(roundedSince(now(), p.due));
    return out;
  }
  void installShortcutsTool() { world().processes().setTool("/usr/bin/shortcuts", {}); }
  size_t shortcutRuns() { return world().journal().countOf({"proc", "run", "/usr/bin/shortcuts"}); }
};

TEST_F(SwitchTest, ASwitchRunsItsStepsInOrder) {
  start();
  installShortcutsTool();
  Workspace a = wm().createWorkspace("A");
  wm().setShortcut(a.id, std::string("Focus"));
  // Lets the debounced save of the creation and the shortcut edit run out, so the only session
  // write left to count is the switch's own.
  advance(1);
  // The observers take virtual time, so the log-file line counts it.
  plat::Token observer = plat::notes().observe(std::string(activeWorkspaceChanged), [&](auto&) {
    world().journal().record("test", "observed",
                             "active=" + nameOf(wm().activeWorkspaceID()) +
                                 " switching=" + (wm().isSwitching() ? "true" : "false"));
    // 4.1 ms passes inside the switch, and the log file line below reports it as "4 ms".
    plat::dispatch().sleep(0.0041);
  });
  clearRecords();

  // Taken before the call, because the observer's sleep moves the clock while the switch is
  // running.
  const double t0 = now();
  const Uuid main = *wm().mainWorkspaceID();
  wm().switchToWorkspace(a.id, false, std::nullopt);
  // The Safari step of the workspace left is due 0.5 s after the switch's last step.
  EXPECT_THAT(dueIn("rememberSafariProfile"), ElementsAre(0.5));
  // Long enough for the shortcut and the log file's queue to run, yet short of the 0.5 s after
  // which the session is saved.
  advance(0.1);

  // The observer already sees A active and the switching flag down, so the new state is complete
  // before the post. The log line and the shortcut come after the observers return.
  EXPECT_TRUE(test::inOrder(world().journal(),
                            {{"defaults", "set", "usedSinceUpdateCheck"},
                             {"log", "Visibility", "applyLayout: "},
                             {"notes", "post", "activeWorkspaceChanged"},
                             {"test", "observed", "active=A switching=false"},
                             {"log", "Workspaces", "switched to workspace <private>"},
                             {"proc", "run", "/usr/bin/shortcuts run Focus --input-path - <<A"}}));
  // The journal holds this message with the name hidden, while the log keeps the name itself, so
  // the count here can look for "A".
  EXPECT_EQ(logged("switched to workspace A"), 1u);
  EXPECT_EQ(posts(activeWorkspaceChanged), 1u);
  EXPECT_EQ(shortcutRuns(), 1u);
  auto runs = world().processes().runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_THAT(runs[0].argv, ElementsAre("/usr/bin/shortcuts", "run", "Focus", "--input-path", "-"));
  EXPECT_EQ(runs[0].stdinData, "A");  // the name, without a line feed
  EXPECT_THAT(runs[0].thread, StartsWith("global.utility"));
  EXPECT_THAT(fileLines(), ElementsAre("switch to \"A\" (4 ms on main, focus false)"));

  // Saved 0.5 s after the switch began (the save is asked for before the layout).
  EXPECT_EQ(writes("sessionV1"), 0u);
  advance(0.5);
  // This local hides the fixture's writes() for the rest of the test, so the count of zero has to
  // be taken above it.
  auto writes = world().journal().matching({"defaults", "set", "sessionV1="});
  ASSERT_EQ(writes.size(), 1u);
  // A save asked for only after the notification would land at 0.5041 s, because the observer
  // sleeps 4.1 ms.
  EXPECT_EQ(roundedSince(t0, writes[0].time), 0.5);
  Session s = storedSession();
  EXPECT_EQ(s.activeID, a.id);
  // Both stamps are taken when the switch begins; the target's is never the earlier one.
  ASSERT_TRUE(s.lastActivated.contains(main));
  ASSERT_TRUE(s.lastActivated.contains(a.id));
  EXPECT_NEAR(s.lastActivated[main], t0, 1e-6);
  EXPECT_GE(s.lastActivated[a.id], s.lastActivated[main]);
}

TEST_F(SwitchTest, TheFocusFlagReachesTheLayoutAndTheLogFileLine) {
  start();
  Workspace a = wm().createWorkspace("A");
  advance(1);
  clearRecords();
  // Nothing moves the virtual clock during these two switches, so both lines report 0 ms.
  wm().switchToWorkspace(a.id, true, std::nullopt);
  wm().switchToWorkspace(*wm().mainWorkspaceID(), false, std::nullopt);
  advance(0.1);
  EXPECT_EQ(layouts().size(), 2u);
  EXPECT_THAT(fileLines(), ElementsAre("switch to \"A\" (0 ms on main, focus true)",
                                       "switch to \"Main\" (0 ms on main, focus false)"));
}

TEST_F(SwitchTest, RefusedSwitchesChangeNothing) {
  start();
  installShortcutsTool();
  Workspace a = wm().createWorkspace("A");
  // Both workspaces get a shortcut, so a run started by mistake would show up whichever of the two
  // it was for.
  wm().setShortcut(a.id, std::string("Focus"));
  wm().setShortcut(*wm().mainWorkspaceID(), std::string("Home"));
  advance(1);
  // One reason for refusal. The target is a function, so its id is looked up after arrange has
  // run.
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::function<Uuid()> target;
  };
  const Case cases[] = {
      {"the active workspace", [] {}, [&] { return *wm().mainWorkspaceID(); }},
      {"an id of no workspace", [] {},
       [] { return *Uuid::parse("00000000-0000-4000-8000-000000000001"); }},
      {"before the engine has started", [] { Engine::setRunning(false); }, [&] { return a.id; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one world, so each starts with the engine running, whatever the case before
    // it arranged.
    Engine::setRunning(true);
    c.arrange();
    clearRecords();
    wm().switchToWorkspace(c.target(), true, std::nullopt);
    // Asked before time moves on: a closure due in 0.5 s would have run and left the queue after
    // the advance below.
    EXPECT_THAT(dueIn("rememberSafariProfile"), IsEmpty());
    // One second is longer than the 0.5 s save delay, so a count of zero means that no save was
    // asked for, not that it is still waiting.
    advance(1);
    EXPECT_THAT(layouts(), IsEmpty());
    EXPECT_EQ(posts(activeWorkspaceChanged), 0u);
    EXPECT_EQ(writes("sessionV1"), 0u);
    EXPECT_EQ(shortcutRuns(), 0u);
    EXPECT_EQ(logged("switched"), 0u);
    EXPECT_THAT(fileLines(), IsEmpty());
    EXPECT_FALSE(stored("usedSinceUpdateCheck"));
    EXPECT_EQ(wm().activeWorkspaceID(), wm().mainWorkspaceID());
    // Creating workspaces and restoring the session leave no stamps, so even a single entry would
    // come from a refused switch.
    EXPECT_TRUE(wm().lastActivated().empty());
  }
}

// The update checker's usage flag: set to true unless it already reads true.
struct UsageMark {
  const char* name;
  // With nullopt the key is left absent from the defaults.
  std::optional<Value> seeded;
  size_t writes;
};

// Found by GoogleTest through the argument's namespace; without it a failure would print the
// parameter as raw bytes.
void PrintTo(const UsageMark& mark, std::ostream* os) {
  *os << mark.name;
}

class UsageMarkTest : public test::SwitchFixture,
                      public ::testing::WithParamInterface<UsageMark> {};

TEST_P(UsageMarkTest, IsWrittenOnlyWhenNotAlreadyTrue) {
  if (GetParam().seeded) world().defaults().seed("usedSinceUpdateCheck", *GetParam().seeded);
  start();
  Workspace a = wm().createWorkspace("A");
  clearRecords();
  wm().switchToWorkspace(a.id, false, std::nullopt);
  // The text "true" is not the boolean true, so that case also costs one write and ends with the
  // boolean stored.
  EXPECT_EQ(world().journal().countOf({"defaults", "set", "usedSinceUpdateCheck"}),
            GetParam().writes);
  EXPECT_EQ(stored("usedSinceUpdateCheck"), Value(true));
}

INSTANTIATE_TEST_SUITE_P(Seeded, UsageMarkTest,
                         ::testing::Values(UsageMark{"absent", std::nullopt, 1},
                                           UsageMark{"false", Value(false), 1},
                                           UsageMark{"text", Value("true"), 1},
                                           UsageMark{"true", Value(true), 0}),
                         [](const auto& mark) { return std::string(mark.param.name); });

// The rest of a switch reads the active workspace again after the observers return, instead of
// keeping its own target. Switching to A posts, the observer switches to B in full, and the outer
// switch then logs B and runs B's shortcut a second time.
TEST_F(SwitchTest, TheShortcutAndTheLinesFollowWhatAnObserverMadeActive) {
  start();
  installShortcutsTool();
  Workspace a = wm().createWorkspace("A");
  Workspace b = wm().createWorkspace("B");
  wm().setShortcut(a.id, std::string("ForA"));
  wm().setShortcut(b.id, std::string("ForB"));
  advance(1);
  // An observer of the first switch switches on to B: the rest of the first switch names B.
  bool once = false;
  plat::Token observer = plat::notes().observe(std::string(activeWorkspaceChanged), [&](auto&) {
    if (once) return;
    // Set before the nested switch, which posts the same notification and so enters this observer
    // again.
    once = true;
    wm().switchToWorkspace(b.id, false, std::nullopt);
  });
  clearRecords();
  wm().switchToWorkspace(a.id, false, std::nullopt);
  advance(0.1);
  EXPECT_EQ(logged("switched to workspace B"), 2u);
  EXPECT_EQ(logged("switched to workspace A"), 0u);
  EXPECT_EQ(world().journal().countOf({"proc", "run", "run ForB"}), 2u);
  EXPECT_EQ(world().journal().countOf({"proc", "run", "run ForA"}), 0u);
  // Each switch remembers the profile of the workspace it left.
  EXPECT_EQ(dueIn("rememberSafariProfile").size(), 2u);
}

TEST_F(SwitchTest, WithNoActiveWorkspaceTheTargetAloneIsStampedAndNoSafariStepIsDue) {
  start();
  Workspace a = wm().createWorkspace("A");
  Workspace b = wm().createWorkspace("B");
  wm().switchToWorkspace(a.id, false, std::nullopt);
  // The second between the switches keeps the stamps apart and lets the pending Safari step run,
  // so that an entry found later could only come from the deletion.
  advance(1);
  wm().switchToWorkspace(b.id, false, std::nullopt);
  advance(1);
  const double stampOfA = wm().lastActivated().at(a.id);
  clearRecords();
  // Deleting the active workspace hands over with no active workspace: A was active last.
  wm().deleteWorkspace(b.id);
  // Checked without an advance: the deletion lays out the fallback workspace before it returns.
  EXPECT_EQ(layouts().size(), 1u);
  EXPECT_THAT(dueIn("rememberSafariProfile"), IsEmpty());
  EXPECT_GT(wm().lastActivated().at(a.id), stampOfA);
  EXPECT_FALSE(wm().lastActivated().contains(b.id));
  EXPECT_EQ(wm().activeWorkspaceID(), a.id);
}

TEST_F(SwitchTest, RelativeSwitchesStepThroughTheListWithoutWrapping) {
  start();
  Workspace a = wm().createWorkspace("A");
  Workspace b = wm().createWorkspace("B");
  advance(1);
  int stepSeen = 0;
  // The step has to be caught inside the notification, because it reads 0 again once the switch
  // has returned.
  plat::Token observer = plat::notes().observe(std::string(activeWorkspaceChanged),
                                               [&](auto&) { stepSeen = wm().switchStep(); });
  clearRecords();
  wm().switchRelative(-1);  // Main is first: nothing
  EXPECT_THAT(layouts(), IsEmpty());
  wm().switchRelative(+1);
  EXPECT_EQ(stepSeen, 1);
  EXPECT_EQ(wm().switchStep(), 0);
  wm().switchRelative(+1);
  EXPECT_EQ(wm().activeWorkspaceID(), b.id);
  wm().switchRelative(+1);  // B is last: nothing
  // From B at index 2, two steps back lead to Main at index 0.
  wm().switchRelative(-2);
  EXPECT_EQ(stepSeen, -2);
  // Two steps forward and the jump back make three layouts; the two attempts past the ends of the
  // list add none.
  EXPECT_EQ(layouts().size(), 3u);
  (void)a;
}

}  // namespace
}  // namespace vemble
