#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "input/HotkeyManager.h"
#include "platform/Platform.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/InputChain.h"
#include "platform/sim/SimFiles.h"
#include "platform/sim/World.h"
#include "store/Engine.h"
#include "store/SettingsManager.h"
#include "support/KeyScript.h"
#include "support/RecordingPie.h"
#include "support/SimTest.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble::test {

inline constexpr uint64_t kShiftKey = 0x20000, kCtrlKey = 0x40000, kOptKey = 0x80000,
                          kCmdKey = 0x100000, kFnKey = 0x800000;

// A running program (engine started, workspaces W1 (Main) … Wn) with hotkeys on, driven by key
// scripts. The hotkeys drive a recording pie; what they asked of it, what reached the applications
// and what the tap swallowed are read back in the scripts' own names.
class HotkeyTest : public SimTest {
 public:
  HotkeyTest() : script_(desk().input(), [this](double s) { advance(s); }) {
    RecordingPie::install();
  }
  explicit HotkeyTest(plat::sim::World::Options options)
      : SimTest(options), script_(desk().input(), [this](double s) { advance(s); }) {
    RecordingPie::install();
  }

  // The engine runs with `workspaces` workspaces, hotkeys are started and their tap installed;
  // the records start empty.
  void start(int workspaces = 3) {
    Engine::setRunning(true);
    WorkspaceManager& wm = WorkspaceManager::shared();
    wm.restoreSession({});
    for (int i = 2; i <= workspaces; ++i) wm.createWorkspace("W" + std::to_string(i));
    hk().start();
    advance(0.01);
    ASSERT_EQ(desk().input().enabledProgramTaps(), 1u);
    clear();
  }
  void clear() {
    world().journal().clear();
    world().log().clear();
    pie().clearRequests();
  }
  void keys(std::string_view steps) { script_.run(steps); }

  HotkeyManager& hk() { return HotkeyManager::shared(); }
  RecordingPie& pie() { return RecordingPie::shared(); }
  SettingsManager& settings() { return SettingsManager::shared(); }
  plat::sim::InputChain& input() { return desk().input(); }
  // Binds an action through the settings store, as the settings window does.
  void bind(HotkeyAction action, int64_t key, uint64_t mods) {
    settings().store(std::vector<int64_t>{key, static_cast<int64_t>(mods)}, action);
  }
  // Changes the configuration the settings store pushed, where the store has no setter for it.
  template <class F>
  void configure(F&& change) {
    HotkeyManager::Config config = hk().configuration();
    change(config);
    hk().configure(std::move(config));
  }

  // The pie's requests since the records were cleared, short: flags that are off and
  // defaults left out ("begin workspace", "release ctrl byKey", "drawn"), joined by "; ".
  std::string pieSays() {
    std::string out;
    for (const std::string& r : pie().requests()) {
      std::istringstream in(r);
      std::string word, line;
      while (in >> word) {
        if (word.size() > 2 && word.substr(word.size() - 2) == "=0") continue;
        if (word == "held=none" || word == "at=pointer" || word == "drawAfter=0") continue;
        if (word.size() > 2 && word.substr(word.size() - 2) == "=1")
          word = word.substr(0, word.size() - 2);
        line += (line.empty() ? "" : " ") + word;
      }
      out += (out.empty() ? "" : "; ") + line;
    }
    return out;
  }
  // Key events the applications got, and those the tap swallowed, joined by spaces ("A↓ A↑");
  // the pointer's events the applications got ("leftDown mouseMoved").
  std::string appsGot() { return events("pass", true); }
  std::string swallowed() { return events("swallow", true); }
  std::string mouseGot() { return events("pass", false); }
  // The active workspace's place in the list (1 = Main), 0 when none.
  int active() {
    WorkspaceManager& wm = WorkspaceManager::shared();
    const auto& list = wm.workspaces();
    for (size_t i = 0; i < list.size(); ++i)
      if (wm.activeWorkspaceID() == list[i].id) return static_cast<int>(i) + 1;
    return 0;
  }
  size_t logged(std::string_view part) { return world().log().count("Hotkeys", part); }

  // ---- What other tools make of Caps Lock (read by the Caps Lock check) ----
  // The key-mapping tool prints these (src, dst) usages.
  void hidutilMaps(const std::vector<std::pair<uint64_t, uint64_t>>& pairs) {
    std::string out = "(\n";
    for (const auto& [src, dst] : pairs)
      out += "    {\n        HIDKeyboardModifierMappingDst = " + std::to_string(dst) +
             ";\n        HIDKeyboardModifierMappingSrc = " + std::to_string(src) + ";\n    }\n";
    plat::sim::SimProcesses::Tool tool;
    tool.out = out + ")\n";
    world().processes().setTool("/usr/bin/hidutil", tool);
  }
  // Karabiner-Elements runs with this configuration; answers its process.
  Pid karabiner(const std::string& configJSON) {
    world().files().put("/Users/tester/.config/karabiner/karabiner.json", configJSON);
    return world().processTable().spawn("karabiner_grabber");
  }
  // A configuration turning Caps Lock into `to` with `modifiers`, Escape when tapped alone when
  // `escapeAlone`.
  static std::string karabinerRule(const std::string& to, const std::string& modifiers,
                                   bool escapeAlone) {
    return R"({"profiles": [{"selected": true, "complex_modifications": {"rules": [{"manipulators":
        [{"type": "basic", "from": {"key_code": "caps_lock"}, "to": [{"key_code": ")" +
           to + R"(", "modifiers": [)" + modifiers + "]}]" +
           (escapeAlone ? R"(, "to_if_alone": [{"key_code": "escape"}])" : "") + "}]}]}}]}";
  }

 private:
  std::string events(const std::string& verb, bool keys) {
    std::string out;
    for (const auto& e : world().journal().matching({"input", verb, ""})) {
      bool key = e.args.rfind("key", 0) == 0;
      if (key != keys || e.args.rfind("flagsChanged", 0) == 0) continue;
      out += (out.empty() ? "" : " ") + shortEvent(e.args);
    }
    return out;
  }
  KeyScript script_;
};

}  // namespace vemble::test
