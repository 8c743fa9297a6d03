#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/AppDelegate.h"
#include "platform/sim/World.h"
#include "store/Engine.h"
#include "support/SimTest.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble::test {

// The program on the simulated desktop with its application delegate: a test launches it as the
// entry point would and drives it as the user and other programs do.
class ShellTest : public SimTest {
 protected:
  AppDelegate& app() { return AppDelegate::shared(); }
  WorkspaceManager& wm() { return WorkspaceManager::shared(); }
  plat::sim::SimStatusItem& status() { return world().statusItem(); }

  // The entry point: the delegate, then the launch handler on the main queue.
  void launchProgram() {
    AppDelegate& delegate = app();
    plat::mainLoop().post([&delegate] { delegate.applicationDidFinishLaunching(); }, "launch");
    advance(1);
  }

  // Lines of the default log (the delegate's own), with every value shown.
  std::vector<std::string> defaultLog(std::string_view part = {}) {
    std::vector<std::string> out;
    for (const auto& line : world().log().find("", part)) out.push_back(line.text);
    return out;
  }
  size_t defaultLogged(std::string_view part) { return world().log().count("", part); }

  // A workspace by name; fails the test when there is none.
  Workspace named(const std::string& name) {
    auto w = wm().workspace(name);
    EXPECT_TRUE(w.has_value()) << "no workspace " << name;
    return w.value_or(Workspace{});
  }
  std::string activeName() {
    auto id = wm().activeWorkspaceID();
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
};

}  // namespace vemble::test
