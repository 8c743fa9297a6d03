#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/World.h"
#include "services/LinkRouter.h"
#include "store/Engine.h"
#include "support/SimTest.h"
#include "tracking/WindowTracker.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble::test {

// A running program with workspaces "Main" (shown) and "Other", and installed browsers that the
// desktop lists as openers of web links.
class LinkTest : public SimTest {
 protected:
  plat::sim::SimBrowsers& web() { return world().browsers(); }
  WorkspaceManager& wm() { return WorkspaceManager::shared(); }

  void start() {
    Engine::setRunning(true);
    wm().restoreSession({});
    other_ = wm().createWorkspace("Other").id;
    advance(0.5);
    world().journal().clear();
    world().log().clear();
  }
  const Uuid& other() const { return other_; }
  Uuid active() { return *wm().activeWorkspaceID(); }

  // Installed (not running), listed as opening HTML and/or https links; answers its path.
  std::string install(const std::string& id, const std::string& name, bool html = true,
                      bool https = true) {
    plat::sim::AppSpec spec = appSpec(id);
    spec.name = name;
    names_[id] = name;
    desk().installApp(spec);
    std::string path = plat::apps().locate(id).value_or("");
    web().add(id, path, html, https);
    return path;
  }
  // The program's own entry, so that the desktop can make it the default.
  std::string installSelf() {
    std::string path = plat::apps().self().bundlePath();
    web().add(plat::apps().self().bundleID(), path);
    return path;
  }
  // A running browser with one window per entry, each assigned to that workspace.
  SimTest::Launched runBrowser(const std::string& id, const std::vector<Uuid>& homes) {
    std::vector<plat::sim::WindowSpec> windows;
    for (size_t i = 0; i < homes.size(); ++i)
      windows.push_back(windowSpec(id + " " + std::to_string(i)));
    plat::sim::AppSpec spec = appSpec(id);
    if (auto n = names_.find(id); n != names_.end()) spec.name = n->second;
    Launched app = launchWith(spec, windows);
    for (size_t i = 0; i < homes.size(); ++i) wm().assignWindow(app.windows[i], homes[i]);
    advance(0);
    return app;
  }
  std::vector<std::string> linkLog() {
    std::vector<std::string> out;
    for (const auto& l : world().log().lines())
      if (l.category == "Links") out.push_back(l.text);
    return out;
  }
  std::optional<WindowID> hereWindow(Pid pid) {
    auto app = plat::apps().byPid(pid);
    if (!app) return std::nullopt;
    auto element = LinkRouter::windowHere(*app, active());
    if (!element) return std::nullopt;
    auto id = plat::accessibility().windowNumber(*element);
    return id.ok() ? std::optional<WindowID>(id.value) : std::nullopt;
  }

 private:
  Uuid other_;
  std::map<std::string, std::string> names_;
};

}  // namespace vemble::test
