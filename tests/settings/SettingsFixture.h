#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "input/HotkeyManager.h"
#include "platform/sim/SimForms.h"
#include "platform/sim/World.h"
#include "settings/SettingsWindowController.h"
#include "settings/ShortcutRecording.h"
#include "store/Engine.h"
#include "store/SettingsManager.h"
#include "support/KeyScript.h"
#include "support/RecordingPie.h"
#include "support/SimTest.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble::test {

inline constexpr uint64_t kShiftKey = 0x20000, kCtrlKey = 0x40000, kOptKey = 0x80000,
                          kCmdKey = 0x100000;

// A running program with hotkeys on (their tap installed, a recording pie in the pie's place), the
// settings window reachable through its controller and the keyboard through key scripts.
class SettingsTest : public SimTest {
 public:
  SettingsTest() : script_(desk().input(), [this](double s) { advance(s); }) {
    RecordingPie::install();
    Engine::setRunning(true);
    WorkspaceManager::shared().restoreSession({});
    WorkspaceManager::shared().createWorkspace("W2");
    HotkeyManager::shared().start();
    advance(0.01);
  }

  void keys(std::string_view steps) { script_.run(steps); }
  SettingsManager& settings() { return SettingsManager::shared(); }
  ShortcutRecording& rec() { return ShortcutRecording::shared(); }
  SettingsWindowController& controller() { return SettingsWindowController::shared(); }
  // The window, once opened.
  plat::sim::SimFormWindow& win() {
    auto* w = world().forms().last();
    EXPECT_NE(w, nullptr);
    return *w;
  }
  // Opens the window (on `pane`, or the page shown last) and lets queued work run.
  plat::sim::SimFormWindow& open(std::optional<SettingsPane> pane = std::nullopt) {
    controller().showSettings(pane);
    advance(0);
    return win();
  }
  // The page's texts, one a line.
  std::string page() { return plat::sim::SimFormWindow::texts(win().page()); }
  std::string sidebar() { return plat::sim::SimFormWindow::texts(win().list()); }
  // The node of the page with this id; fails the test when there is none.
  const plat::FormNode& node(const std::string& id) {
    const plat::FormNode* n = plat::sim::SimFormWindow::find(win().page(), id);
    if (!n) ADD_FAILURE() << "no node " << id;
    static const plat::FormNode none;
    return n ? *n : none;
  }
  // The texts of one node of the page.
  std::string textsOf(const std::string& id) { return plat::sim::SimFormWindow::texts(node(id)); }
  void click(const std::string& id) {
    EXPECT_TRUE(win().click(id)) << id;
    advance(0);
  }
  std::optional<Shortcut> shortcut(HotkeyAction a) { return settings().shortcut(a); }

 private:
  KeyScript script_;
};

}  // namespace vemble::test
