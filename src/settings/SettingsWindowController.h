#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace vemble {

// The pages of the settings window, in their declaration order.
enum class SettingsPane {
  general,
  workspaces,
  pinned,
  smartFreeze,
  keyboard,
  workspacePie,
  appPie,
  windowPie,
  pieLook,
  about
};

namespace SettingsPanes {
// Every page, in declaration order.
const std::vector<SettingsPane>& all();
// The raw value (the case name) and the title.
std::string_view rawValue(SettingsPane pane);
std::string_view title(SettingsPane pane);
// The page a URL names ("keyboard", "Pie Look", "freeze"): compared lower-cased with letters and
// digits only, through a few aliases, then the raw values and titles, then a title's beginning.
std::optional<SettingsPane> named(std::string_view name);
}  // namespace SettingsPanes

// The settings window.
//
// For now this is the window's face only: it remembers each request to show it, with its page, and
// shows nothing; the window comes with its own subsystem.
//
// Main thread only.
class SettingsWindowController {
 public:
  SettingsWindowController() = default;
  SettingsWindowController(const SettingsWindowController&) = delete;
  SettingsWindowController& operator=(const SettingsWindowController&) = delete;

  // The program's single instance, created on first use.
  static SettingsWindowController& shared();

  // Opens the window on `pane` (absent: the page shown last) and brings it to the front.
  void showSettings(std::optional<SettingsPane> pane) { shown_.push_back(pane); }
  // Every request so far, in order.
  const std::vector<std::optional<SettingsPane>>& shown() const { return shown_; }

 private:
  std::vector<std::optional<SettingsPane>> shown_;
};

}  // namespace vemble
