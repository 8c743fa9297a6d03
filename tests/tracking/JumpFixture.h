#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "store/Engine.h"
#include "tracking/TrackerFixture.h"

namespace vemble::test {

// Two workspaces, Main (active) and Work, with the engine running and the tracker started.
// The editor has a window in each ("Here" in Main, "There" in Work); the mail application has one
// window, in Main; the Finder is frontmost.
class JumpTest : public TrackerTest {
 protected:
  void SetUp() override {
    Engine::setRunning(true);
    editor_ = launchReady("com.example.editor");
    here_ = open(editor_, "Here", {100, 100, 800, 600});
    there_ = open(editor_, "There", {200, 150, 800, 600});
    mail_ = launchReady("com.example.mail");
    mailWin_ = open(mail_, "Inbox", {300, 200, 700, 500});
    startTracker();
    work_ = createWorkspace("Work");
    wm().assignWindow(there_, work_);
    desk().activate(desk().finderPid());
    advance(1);
    world().log().clear();
    world().journal().clear();
  }

  std::string active() {
    auto id = wm().activeWorkspaceID();
    if (!id) return "-";
    return *id == work_ ? "Work" : *id == mainID() ? "Main" : "other";
  }
  // The texts of the tracker's and the manager's lines with this format.
  std::vector<std::string> texts(std::string_view format) {
    std::vector<std::string> out;
    for (const auto& l : lines(format)) out.push_back(l.text);
    return out;
  }
  std::vector<std::string> jumps() { return texts("activation jump: %{public}@"); }
  // Whether the window got AXRaise since the journal began.
  bool raised(WindowID wid) {
    return count("ax", "perform", "win=" + std::to_string(wid) + " AXRaise") > 0;
  }
  std::string reason(WindowID wid, const std::string& bundle) {
    return "activation jump: focused window " + std::to_string(wid) + " of " + bundle;
  }

  Pid editor_ = 0, mail_ = 0;
  WindowID here_ = 0, there_ = 0, mailWin_ = 0;
  Uuid work_;
};

}  // namespace vemble::test
