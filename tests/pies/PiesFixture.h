#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "pies/Pies.h"
#include "platform/Image.h"
#include "platform/Platform.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/World.h"
#include "store/Engine.h"
#include "store/SettingsManager.h"
#include "support/SimTest.h"
#include "tracking/WindowTracker.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble::test {

// A running program with workspaces W1 (Main), W2 and W3 and nothing pinned.
class PiesTest : public SimTest {
 protected:
  void SetUp() override {
    Engine::setRunning(true);
    SettingsManager::shared().writePinned({});
    WindowTracker::shared().start();
    advance(0.1);
    if (wm().workspaces().empty()) wm().restoreSession({});
    wm().createWorkspace("W2");
    wm().createWorkspace("W3");
    advance(0.1);
  }
  WorkspaceManager& wm() { return WorkspaceManager::shared(); }
  // "W1" names Main, whatever its stored name.
  const Workspace& named(const std::string& name) {
    if (name == "W1") return wm().workspaces().front();
    for (const Workspace& w : wm().workspaces())
      if (w.name == name) return w;
    throw std::runtime_error("no workspace " + name);
  }
  std::string nameOf(const Workspace& w) {
    return &w == &wm().workspaces().front() ? "W1" : w.name;
  }
  std::string active() {
    for (const Workspace& w : wm().workspaces())
      if (wm().activeWorkspaceID() == w.id) return nameOf(w);
    return "";
  }
  // The application is launched in front with its windows, the last one focused.
  Launched app(const std::string& bundleID, std::vector<std::string> titles) {
    std::vector<plat::sim::WindowSpec> specs;
    for (const std::string& t : titles) specs.push_back(windowSpec(t));
    Launched l = launchWith(appSpec(bundleID), specs);
    desk().activate(l.pid);
    advance(0.5);
    return l;
  }
  void focus(WindowID wid) {
    desk().clickWindow(wid);
    advance(0.5);
  }
  // Builds as the pie menu does: the managed applications are read once per build.
  template <class F>
  PieContent build(F builder) {
    Pies::appsCache.reset();
    PieContent c = builder();
    Pies::appsCache.reset();
    return c;
  }
  const PieItem& item(const PieContent& c, const std::string& key) {
    for (const PieItem& i : c.items)
      if (i.key == key) return i;
    throw std::runtime_error("no item " + key);
  }
  std::string owner(WindowID wid) {
    for (const Workspace& w : wm().workspaces())
      if (wm().owner(wid) == w.id) return nameOf(w);
    return "";
  }
  // The application's window in front of its others.
  WindowID frontOf(Pid pid) {
    std::vector<WindowID> mine = desk().windowsOf(pid);
    return mine.empty() ? 0 : mine.front();
  }
  static std::string keys(const PieContent& c) {
    std::string out;
    for (const PieItem& i : c.items) out += (out.empty() ? "" : " ") + i.key;
    return out;
  }
};

}  // namespace vemble::test
