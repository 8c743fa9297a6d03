// Random switches, window opens, moves and closes, with the program crashed at random instants:
// inside a park move, inside a hide, inside a write of the record, and between two steps. After
// each relaunch no window may be left parked, and no application hidden, unless its workspace is
// elsewhere and the record says so, and no application is left paused; a quit at the end leaves
// every window reachable on screen.
//
//   VEMBLE_VISIBILITY_SOAK=<n>  runs n seeds instead of the default few
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "freeze/SmartFreeze.h"
#include "store/SettingsManager.h"
#include "visibility/VisibilityFixture.h"
#include "visibility/core/ParkGeometry.h"

namespace vemble {
namespace {

int soakRuns() {
  const char* text = std::getenv("VEMBLE_VISIBILITY_SOAK");
  int n = text ? std::atoi(text) : 0;
  return n > 0 ? n : 6;
}

enum class Kind { park, hide, record, between };
const char* kindName(Kind k) {
  switch (k) {
    case Kind::park:
      return "park move";
    case Kind::hide:
      return "hide";
    case Kind::record:
      return "record write";
    case Kind::between:
      return "between steps";
  }
  return "?";
}

class CrashSoakTest : public test::VisibilityTest, public ::testing::WithParamInterface<int> {
 protected:
  CrashSoakTest()
      : VisibilityTest(plat::sim::World::Options{static_cast<uint64_t>(GetParam()), 10}),
        rng_(static_cast<uint32_t>(GetParam())) {}

  int pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }

  // The armed crash fires at the `countdown`-th effect of its kind.
  bool matches(Kind kind, const plat::sim::Effect& e) {
    switch (kind) {
      case Kind::park: {
        if (e.family != "ax" || e.verb != "set") return false;
        size_t at = e.args.find("AXPosition=(");
        size_t win = e.args.find("win=");
        if (at == std::string::npos || win == std::string::npos) return false;
        WindowID id = static_cast<WindowID>(std::stoul(e.args.substr(win + 4)));
        double x = std::stod(e.args.substr(at + 12));
        double y = std::stod(e.args.substr(e.args.find(", ", at) + 2));
        const auto* w = desk().window(id);
        return w && world().writeAhead().inParkZone({x, y, w->frame.w, w->frame.h});
      }
      case Kind::hide:
        return e.family == "apps" && e.verb == "hide";
      case Kind::record:
        return e.family == "defaults" && e.verb == "set" && e.args.starts_with("recoveryStateV2=");
      case Kind::between:
        return false;
    }
    return false;
  }

  // What a user sees after a relaunch has settled.
  void expectSound(const std::string& when) {
    const std::optional<Uuid> active = wm().activeWorkspaceID();
    ASSERT_TRUE(active) << when;
    for (Pid pid : pids_)
      EXPECT_FALSE(world().processTable().isStopped(pid)) << when << ": pid " << pid << " paused";
    std::vector<WindowID> recorded = recordedWindows();
    std::vector<Pid> hiddenOnRecord = recordedApps();
    for (Pid pid : pids_) {
      const auto* app = desk().app(pid);
      if (!app) continue;
      for (WindowID w : desk().windowsOf(pid)) {
        if (desk().window(w)->minimized || !parkedNow(w)) continue;
        auto owner = wm().owner(w);
        EXPECT_TRUE(owner && owner != active) << when << ": window " << w << " parked in view";
        EXPECT_TRUE(std::count(recorded.begin(), recorded.end(), w))
            << when << ": window " << w << " parked without a record";
      }
      if (app->hidden) {
        EXPECT_TRUE(std::count(hiddenOnRecord.begin(), hiddenOnRecord.end(), pid))
            << when << ": pid " << pid << " hidden without a record";
        if (app->bundleID) {
          auto home = wm().owner(std::string_view(*app->bundleID));
          EXPECT_TRUE(home && home != active) << when << ": pid " << pid << " hidden in view";
        }
      }
    }
  }

  std::mt19937 rng_;
  std::vector<Pid> pids_;
};

TEST_P(CrashSoakTest, AfterEveryCrashNothingIsLeftOffTheScreenThatBelongsOnIt) {
  // The launch as the program runs it: paused applications resume first, then the tracker and
  // window visibility start, then pausing.
  world().setLauncher([this] {
    SmartFreeze::shared().recoverFromPreviousRun();
    startProgram(true);
    SmartFreeze::shared().start();
  });
  world().defaults().seed("smartFreezeDelay", 10.0);
  startProgram();
  SmartFreeze::shared().start();
  std::vector<Uuid> spaces = {mainID(), other(), wm().createWorkspace("Third").id};
  for (int i = 0; i < 3; ++i) {
    Launched a = app("com.example.app" + std::to_string(i), {"A", "B", "C"});
    pids_.push_back(a.pid);
    for (WindowID w : a.windows) wm().assignWindow(w, spaces[static_cast<size_t>(pick(3))]);
  }
  // Managed whole: a switch away hides it.
  Launched blind = app("com.example.blind", {"Blind"}, {.axBlind = true});
  pids_.push_back(blind.pid);
  advance(6);
  wm().assignApp("com.example.blind", other());
  // Hidden long enough, it is paused.
  world().processTable().find(blind.pid)->footprintBytes = uint64_t{800} << 20;
  SettingsManager::shared().setFreezeMode(SettingsManager::FreezeMode::always, "com.example.blind");
  advance(0.5);

  std::map<Kind, int> crashes;
  const Kind order[] = {Kind::park, Kind::hide, Kind::record, Kind::between};
  size_t next = 0;
  bool armed = true;
  int countdown = 1 + pick(3);
  auto crashAt = [&](const plat::sim::Effect& e) {
    Kind kind = order[next % 4];
    if (!armed || kind == Kind::between || !matches(kind, e) || --countdown > 0)
      return std::string();
    armed = false;
    ++crashes[kind];
    world().crashProgram();
    return std::string();
  };
  world().journal().beforeEffect("ax", "set", crashAt);
  world().journal().beforeEffect("apps", "hide", crashAt);
  world().journal().beforeEffect("defaults", "set", crashAt);

  const int steps = 60;
  for (int step = 0; step < steps; ++step) {
    const std::string when = "seed " + std::to_string(GetParam()) + " step " +
                             std::to_string(step) + " after a crash " + kindName(order[next % 4]);
    bool crashed = false;
    try {
      if (order[next % 4] == Kind::between && pick(4) == 0) {
        armed = false;
        ++crashes[Kind::between];
        world().crashProgram();
        crashed = true;
      } else {
        Pid pid = pids_[static_cast<size_t>(pick(3))];
        std::vector<WindowID> windows = desk().windowsOf(pid);
        WindowID w = windows.empty()
                         ? 0
                         : windows[static_cast<size_t>(pick(static_cast<int>(windows.size())))];
        switch (pick(9)) {
          case 0:
          case 1:
          case 2: {
            Uuid to = spaces[static_cast<size_t>(pick(3))];
            // Waiting for a hide: into and out of the blind application's workspace.
            if (order[next % 4] == Kind::hide)
              to = wm().activeWorkspaceID() == other() ? spaces[pick(2) == 0 ? 0 : 2] : other();
            wm().switchToWorkspace(to, pick(2) == 0, std::nullopt);
          } break;
          case 3:
            open(pid, windowSpec("N" + std::to_string(step),
                                 {20.0 + pick(600), 40.0 + pick(300), 400, 300}));
            break;
          case 4:
            if (windows.size() > 1) desk().closeWindow(w);
            break;
          case 5:
            if (w && !parkedNow(w)) desk().moveWindow(w, {10.0 + pick(800), 30.0 + pick(400)});
            break;
          case 6:
            if (w) {
              wm().assignWindow(w, spaces[static_cast<size_t>(pick(3))]);
              vis().refresh(info(pid));
            }
            break;
          case 7:
            advance(0.1 * (1 + pick(10)));
            break;
          default:
            advance(12 + pick(10));  // long enough for a hidden application to be paused
            break;
        }
        advance(0.05);
      }
    } catch (const plat::sim::ProgramCrash&) {
      crashed = true;
    }
    if (!crashed) continue;
    world().launchProgram();
    advance(1.5);
    expectSound(when);
    if (HasFailure()) return;
    ++next;
    armed = true;
    countdown = 1 + pick(3);
  }
  armed = false;

  // The quit, in the order the program quits: paused applications run again, then every window
  // comes back where the user can reach it.
  SmartFreeze::shared().resumeAll("Vemble quitting");
  vis().restoreAll();
  advance(0.5);
  const std::vector<Rect> displays = displayBounds();
  for (Pid pid : pids_) {
    EXPECT_FALSE(desk().app(pid)->hidden) << pid;
    for (WindowID w : desk().windowsOf(pid)) {
      if (desk().window(w)->minimized) continue;
      EXPECT_TRUE(ParkGeometry::isReachable(frame(w), displays)) << "window " << w;
    }
  }
  // What stays on record is a window that closed while a crash kept its record from being
  // rewritten: its process lives, so the record waits for the window or for the process to end.
  for (WindowID w : recordedWindows()) EXPECT_EQ(desk().window(w), nullptr) << "window " << w;
  EXPECT_TRUE(recordedApps().empty()) << ::testing::PrintToString(recordedApps());
  RecordProperty("pauses", static_cast<int>(effects("signal", "send", "SIGSTOP")));
  for (Kind k : order) EXPECT_GE(crashes[k], 1) << kindName(k);
  RecordProperty("crashes", std::to_string(crashes[Kind::park]) + " park, " +
                                std::to_string(crashes[Kind::hide]) + " hide, " +
                                std::to_string(crashes[Kind::record]) + " record, " +
                                std::to_string(crashes[Kind::between]) + " between");
}

INSTANTIATE_TEST_SUITE_P(Seeds, CrashSoakTest, ::testing::Range(1, 1 + soakRuns()));

}  // namespace
}  // namespace vemble
