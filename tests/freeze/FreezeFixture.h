#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/Json.h"
#include "freeze/SmartFreeze.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/World.h"
#include "store/Engine.h"
#include "store/SettingsManager.h"
#include "support/SimTest.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble::test {

// A running program whose "Other" workspace is not on screen, with the write-ahead rule checked
// at every signal: when SIGSTOP reaches a process, "frozenV1" already lists it.
class FreezeFixture : public SimTest {
 protected:
  static constexpr double kMB = 1048576.0;

  FreezeFixture() {
    world().journal().beforeEffect(
        "signal", "send", [this](const plat::sim::Effect& e) { return writeAheadBroken(e.args); });
  }

  WorkspaceManager& wm() { return WorkspaceManager::shared(); }
  SmartFreeze& freezer() { return SmartFreeze::shared(); }
  SettingsManager& settings() { return SettingsManager::shared(); }
  plat::sim::SimProcessTable& procs() { return world().processTable(); }
  plat::sim::SimActivityProbes& probes() { return world().probes(); }

  // The engine runs, the session is restored, Dodar Idovav has started; the journal and the log
  // start empty.
  void start() {
    Engine::setRunning(true);
    wm().restoreSession({});
    other_ = wm().createWorkspace("Other").id;
    freezer().start();
    advance(0.5);
    world().journal().clear();
    world().log().clear();
  }
  const Uuid& other() const { return other_; }
  Uuid mainID() { return *wm().mainWorkspaceID(); }

  // An application assigned whole to "Other", with one window, hidden by the user, using that
  // much memory; it is out of sight from now on.
  Pid outOfSight(const std::string& bundleID, double mb = 600) {
    Launched app = launchWith(appSpec(bundleID), {windowSpec(bundleID + " window")});
    // Its window, not the whole application: an application with windows is tracked per window.
    for (WindowID w : app.windows) wm().assignWindow(w, other_);
    desk().hide(app.pid);
    setMemory(app.pid, mb);
    advance(0);
    return app.pid;
  }
  void setMemory(Pid pid, double mb) {
    procs().find(pid)->footprintBytes = static_cast<uint64_t>(mb * kMB);
  }
  Pid child(Pid parent, const std::string& name, double mb = 0) {
    Pid pid = procs().spawn(name, parent);
    setMemory(pid, mb);
    return pid;
  }
  bool stopped(Pid pid) { return procs().isStopped(pid); }

  // Pauses the applications through the pass: Always mode, a 10 s delay, then two passes.
  void pauseByPass(const std::vector<std::string>& bundleIDs) {
    for (const auto& b : bundleIDs)
      settings().setFreezeMode(SettingsManager::FreezeMode::always, b);
    world().defaults().seed("smartFreezeDelay", 10.0);
    runUntil(
        [&] {
          for (const auto& b : bundleIDs)
            for (Pid pid : pidsOf(b))
              if (!freezer().isFrozen(pid)) return false;
          return true;
        },
        60);
  }
  std::vector<Pid> pidsOf(const std::string& bundleID) {
    std::vector<Pid> out;
    for (Pid pid : desk().runningPids())
      if (desk().app(pid) && desk().app(pid)->bundleID == bundleID) out.push_back(pid);
    return out;
  }
  void runUntil(const std::function<bool()>& done, double seconds) {
    world().runUntil(done, seconds);
    EXPECT_TRUE(done()) << journalText();
  }

  // The stored record; empty when absent, one record with pid -1 when it does not decode.
  std::vector<SmartFreeze::Record> storedRecords() {
    auto v = stored(std::string(SmartFreeze::stateKey));
    if (!v || !asBytes(*v)) return {};
    return json::decode<std::vector<SmartFreeze::Record>>(*asBytes(*v))
        .value_or(std::vector<SmartFreeze::Record>{{-1, "<undecodable>", {}}});
  }
  void seedRecords(const std::vector<SmartFreeze::Record>& records) {
    seedJson(std::string(SmartFreeze::stateKey), json::encode(records).value());
  }
  SmartFreeze::Proc procOf(Pid pid) {
    auto info = procs().info(pid);
    EXPECT_TRUE(info) << "no process " << pid;
    return info ? SmartFreeze::Proc{pid, info->start.sec, info->start.usec}
                : SmartFreeze::Proc{pid, 0, 0};
  }

  // The signals sent, as "SIGSTOP 501" in order.
  std::vector<std::string> signals() {
    std::vector<std::string> out;
    for (const auto& e : world().journal().matching({"signal", "send", ""})) {
      std::string a = e.args;  // "SIGSTOP pid 501"
      out.push_back(a.substr(0, 7) + " " + a.substr(a.rfind(' ') + 1));
    }
    return out;
  }
  std::vector<std::string> logLines() {
    std::vector<std::string> out;
    for (const auto& l : world().log().lines())
      if (l.category == "SmartFreeze") out.push_back(l.text);
    return out;
  }
  size_t logged(std::string_view part) { return world().log().count("SmartFreeze", part); }

 private:
  std::string writeAheadBroken(const std::string& args) {
    if (!args.starts_with("SIGSTOP")) return {};
    Pid pid = std::stoi(args.substr(args.rfind(' ') + 1));
    for (const SmartFreeze::Record& r : storedRecords())
      for (const SmartFreeze::Proc& p : r.procs)
        if (p.pid == pid) return {};
    return "SIGSTOP reached pid " + std::to_string(pid) + " before \"frozenV1\" listed it";
  }

  Uuid other_;
};

}  // namespace vemble::test
