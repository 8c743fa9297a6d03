#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/Value.h"
#include "platform/Notifications.h"
#include "platform/Platform.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/SimFiles.h"
#include "platform/sim/World.h"
#include "store/Engine.h"
#include "visibility/WindowVisibility.h"
#include "workspaces/WorkspaceFixture.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble::test {

// A running program (engine started, session restored) with the log file on. Every layout the
// manager asks for ends with window visibility's closing log line ("applyLayout: …"), which the
// journal keeps in order with the other effects, so tests read a switch's steps from the journal.
class SwitchFixture : public WorkspaceTest {
 protected:
  SwitchFixture() {
    world().defaults().seed("fileLog", true);
    (void)world().files().makeDirectories(logFolder());
  }

  // The engine runs and the session is restored; the journal and the log start empty.
  void start() {
    Engine::setRunning(true);
    wm().restoreSession({});
    advance(1);
    clearRecords();
  }
  // Empties the journal, the log and the log file (call it after the log file's queue ran).
  void clearRecords() {
    (void)world().files().remove(logFolder() + "/Vemble.log");
    world().journal().clear();
    world().log().clear();
  }
  std::string nameOf(const std::optional<Uuid>& id) {
    if (!id) return "-";
    for (const Workspace& w : wm().workspaces())
      if (w.id == *id) return w.name;
    return "?";
  }
  std::vector<std::string> layouts() {
    std::vector<std::string> out;
    for (const auto& e : world().journal().matching({"log", "Visibility", "applyLayout: "}))
      out.push_back(e.args);
    return out;
  }

  // The log file's messages, without their time stamps.
  std::string logFolder() { return world().system().home() + "/Library/Logs"; }
  std::vector<std::string> fileLines() {
    auto text = world().files().read(logFolder() + "/Vemble.log");
    std::istringstream in(text ? *text : std::string());
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
      out.push_back(line.size() > 24 ? line.substr(24) : "<short line> " + line);
    return out;
  }

  // Seconds since t0, to the microsecond.
  double roundedSince(double t0, double t) { return std::round((t - t0) * 1e6) / 1e6; }
};

}  // namespace vemble::test
