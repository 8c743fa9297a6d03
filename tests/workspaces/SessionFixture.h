#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/sim/Desktop.h"
#include "platform/sim/World.h"
#include "store/Engine.h"
#include "tracking/WindowTracker.h"
#include "visibility/WindowVisibility.h"
#include "workspaces/WorkspaceFixture.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble::test {

// The program across its own quits and relaunches and across restarts of the machine, on one
// simulated desktop whose defaults survive. Each layout the manager asks for is journaled as
// "visibility layout" with its target, the workspace that claims untracked windows and whether the
// layout is the launch's.
class SessionTest : public WorkspaceTest {
 protected:
  // The launch as far as sessions go: the engine runs, the tracker starts, observes every running
  // application and asks for the restore.
  void startProgram() {
    Engine::setRunning(true);
    WindowTracker::shared().start();
    advance(0);
  }
  // The program quits (its quit sequence saves the session) and ends; nothing of it survives but
  // what it stored.
  void quitProgram() {
    wm().saveSession();
    world().services().clear();
  }
  void relaunchProgram() {
    quitProgram();
    startProgram();
  }
  // The machine restarts with the program not running: every application is gone, and the next
  // boot has another boot time and another login session.
  void restartMachine() {
    quitProgram();
    for (Pid pid : launched_)
      if (world().desktop().app(pid)) world().desktop().quit(pid);
    launched_.clear();
    advance(1);
    world().system().setBootTime(world().system().bootTime() + 86400);
    world().desktop().setSessionUUID("B0071111-0000-4000-8000-0000000000B2");
  }

  // The application quits: its windows close, their destroy notices arrive, then its process ends.
  void quitApp(Pid pid) {
    world().desktop().quit(pid);
    advance(0);
  }

  // An application with these windows, opened in this order; restartMachine quits it.
  Launched app(const std::string& bundleID, const std::vector<plat::sim::WindowSpec>& windows) {
    Launched a = launchWith(appSpec(bundleID), windows);
    launched_.push_back(a.pid);
    return a;
  }
  static plat::sim::WindowSpec win(const std::string& title, Rect frame = {100, 100, 800, 600}) {
    return windowSpec(title, frame);
  }

  std::optional<Workspace> named(const std::string& name) { return wm().workspace(name); }
  Uuid idOf(const std::string& name) {
    std::optional<Workspace> w = named(name);
    EXPECT_TRUE(w) << "no workspace " << name;
    return w ? w->id : Uuid();
  }
  // The name of the workspace a window belongs to; "-" for none.
  std::string home(WindowID wid) { return nameOf(wm().owner(wid)); }
  std::string nameOf(const std::optional<Uuid>& id) {
    if (!id) return "-";
    for (const Workspace& w : wm().workspaces())
      if (w.id == *id) return w.name;
    return "?";
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const Workspace& w : wm().workspaces()) out.push_back(w.name);
    return out;
  }
  std::vector<std::string> layouts() {
    std::vector<std::string> out;
    for (const auto& e : world().journal().matching({"log", "Visibility", "applyLayout: "}))
      out.push_back(e.args);
    return out;
  }
  // Lines of the workspace log with exactly this text.
  std::vector<std::string> lines(std::string_view part) {
    std::vector<std::string> out;
    for (const auto& l : world().log().find("Workspaces", part)) out.push_back(l.text);
    return out;
  }

 private:
  std::vector<Pid> launched_;
};

}  // namespace vemble::test
