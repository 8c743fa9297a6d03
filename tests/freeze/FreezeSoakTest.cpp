// Random pauses, resumes, hides, shows, switches and sleeps, with the program killed at a random
// instant (between two steps, or just before one of its signals reaches a process), then started
// again: after the relaunch no process may be left stopped.
//
// The kill is modelled here: the program's services are dropped without any quit handler, and the
// stored defaults and the stopped state of every process are put back as they were at the instant
// of the kill.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "freeze/FreezeFixture.h"

namespace vemble {
namespace {

using Mode = SettingsManager::FreezeMode;

class FreezeSoakTest : public test::FreezeFixture, public ::testing::WithParamInterface<int> {
 protected:
  struct Instant {
    Dict defaults;
    std::map<Pid, bool> stopped;
  };
  Instant capture() {
    Instant i{world().defaults().persistentDomain(), {}};
    for (Pid pid : procs().listPids()) i.stopped[pid] = procs().isStopped(pid);
    return i;
  }
  void restore(const Instant& i) {
    world().defaults().replacePersistentDomain(i.defaults);
    for (const auto& [pid, stopped] : i.stopped)
      if (auto* p = procs().find(pid)) p->stopped = stopped;
  }
  // Every stopped process is listed in the stored record: a kill now loses nothing.
  void expectRecorded(const std::string& when) {
    std::set<Pid> listed;
    for (const auto& r : storedRecords())
      for (const auto& p : r.procs) listed.insert(p.pid);
    for (Pid pid : procs().listPids())
      if (procs().isStopped(pid)) {
        EXPECT_TRUE(listed.contains(pid)) << "pid " << pid << " stopped, unrecorded, " << when;
      }
  }
};

TEST_P(FreezeSoakTest, NoProcessStaysStoppedAfterAKillAndARelaunch) {
  std::mt19937 rng(static_cast<uint32_t>(GetParam()));
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };

  start();
  world().defaults().seed("smartFreezeDelay", 10.0);
  std::vector<std::string> bundles = {"com.example.a", "com.example.b", "com.example.c",
                                      "com.example.d"};
  std::vector<Pid> apps;
  for (size_t i = 0; i < bundles.size(); ++i) {
    Pid app = outOfSight(bundles[i]);
    for (int k = 0; k < pick(3); ++k) child(child(app, "zsh"), "helper");
    if (i % 2 == 0) settings().setFreezeMode(Mode::always, bundles[i]);
    apps.push_back(app);
  }

  const int steps = 40;
  const int killStep = pick(steps);
  const bool killAtASignal = pick(2) == 0;
  int signalsLeft = 1 + pick(4);
  std::optional<Instant> killed;
  world().journal().beforeEffect("signal", "send", [&](const plat::sim::Effect&) {
    if (killAtASignal && !killed && --signalsLeft == 0) killed = capture();
    return std::string();
  });

  for (int step = 0; step < steps && !killed; ++step) {
    if (step == killStep && !killAtASignal) {
      killed = capture();
      break;
    }
    Pid app = apps[static_cast<size_t>(pick(static_cast<int>(apps.size())))];
    switch (pick(8)) {
      case 0:
        desk().hide(app);
        break;
      case 1:
        desk().unhide(app);
        break;
      case 2:
        freezer().resume(app, "activated");
        break;
      case 3:
        freezer().resumeApps(pick(2) ? other() : mainID(), "its workspace is being shown");
        break;
      case 4:
        freezer().resumeAll("system going to sleep");
        break;
      case 5:
        settings().setFreezeMode(pick(2) ? Mode::always : Mode::smart,
                                 bundles[static_cast<size_t>(pick(4))]);
        break;
      default:
        advance(1 + pick(25));
        break;
    }
    advance(0);
    expectRecorded("after step " + std::to_string(step));
  }
  if (!killed) killed = capture();

  // The kill, then a new run of the program on the same desktop.
  world().services().clear();
  restore(*killed);
  expectRecorded("at the kill");
  SmartFreeze::shared().recoverFromPreviousRun();
  for (Pid pid : procs().listPids()) EXPECT_FALSE(procs().isStopped(pid)) << "pid " << pid;
  EXPECT_EQ(stored("frozenV1"), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Seeds, FreezeSoakTest, ::testing::Range(1, 41));

}  // namespace
}  // namespace vemble
