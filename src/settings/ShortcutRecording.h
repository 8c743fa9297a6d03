#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/Lifetime.h"
#include "input/HotkeyState.h"
#include "input/core/PieKeyMap.h"
#include "platform/Types.h"
#include "store/Shortcut.h"

namespace vemble {

// The settings window's one key recorder, behind every key row. It arms the hotkey manager's
// recorder (so the next key reaches it, not the frontmost application), checks what comes back in
// a fixed order, stores an accepted key through the settings store, or publishes a refusal and
// keeps recording the same target. Rows read its fields and `version` each time they are built.
//
// It arms and disarms the recorder only through HotkeyManager::recordKey, which writes the
// recorder's fields under the manager's lock; it takes no lock itself.
//
// Main thread only.
class ShortcutRecording {
 public:
  using Recorded = hotkeys::Recorded;
  struct PieTarget {
    PieCommand command = PieCommand::select;
    std::optional<int> index;  // none: a new key is added
    friend bool operator==(const PieTarget&, const PieTarget&) = default;
  };

  ShortcutRecording();
  ShortcutRecording(const ShortcutRecording&) = delete;
  ShortcutRecording& operator=(const ShortcutRecording&) = delete;

  // The program's single recorder, created on first use.
  static ShortcutRecording& shared();

  // ---- Published state ----
  const std::optional<HotkeyAction>& active() const { return active_; }
  const std::optional<std::pair<HotkeyAction, std::string>>& problem() const { return problem_; }
  int version() const { return version_; }
  bool adding() const { return adding_; }
  const std::optional<int>& workspaceSlot() const { return workspaceSlot_; }
  const std::optional<PieTarget>& pieKey() const { return pieKey_; }
  const std::optional<std::pair<PieCommand, std::string>>& pieProblem() const {
    return pieProblem_;
  }
  // Any published change; the settings window rebuilds its page.
  void setChanged(plat::Task changed) { changed_ = std::move(changed); }

  // ---- Operations ----
  void start(HotkeyAction action, bool adding, std::optional<int> workspaceSlot);
  // Ends any recording without a change; leaves the hotkey manager alone when none runs.
  void stop();
  void received(const Recorded& recorded, HotkeyAction action);
  void turnOff(HotkeyAction action);
  void reset(HotkeyAction action);
  void removeSwitcher(HotkeyAction action);
  void resetOpenKeys(HotkeyAction action);
  void removeWorkspaceKey(int index);
  void resetWorkspaceKeys();
  bool isRecording(PieCommand command, std::optional<int> index) const;
  void startPieKey(PieCommand command, std::optional<int> index);
  void receivedPieKey(const Recorded& recorded, PieCommand command, std::optional<int> index);
  void removePieKey(PieCommand command, int index);
  void resetPieKeys(PieCommand command);
  static std::string message(const PieKeyProblem& problem);

  // The workspace pie's keys: its own shortcut (when on), then its further keys.
  static std::vector<Shortcut> workspaceKeys();
  // The switcher key's name as the key rows and refusals print it ("Super+Tab").
  static std::string switcherName(HotkeyAction action);

 private:
  void bump();
  void changed();

  std::optional<HotkeyAction> active_;
  std::optional<std::pair<HotkeyAction, std::string>> problem_;
  int version_ = 0;
  bool adding_ = false;
  std::optional<int> workspaceSlot_;
  std::optional<PieTarget> pieKey_;
  std::optional<std::pair<PieCommand, std::string>> pieProblem_;
  std::vector<plat::Token> observers_;
  plat::Task changed_;
  Lifetime alive_;
};

}  // namespace vemble
