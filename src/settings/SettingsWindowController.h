#pragma once

#include <optional>
#include <vector>

namespace vemble {

// The pages of the settings window that other subsystems open by name.
enum class SettingsPane { appPie, windowPie, workspaces, about };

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
