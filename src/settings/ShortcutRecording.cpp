/*
 * Captures the next key for one settings row at a time and stores it. The target is either a
 * hotkey action in `active_` or a pie command in `pieKey_`, and starting one clears the other.
 * `start` and `startPieKey` arm the hotkey manager with a callback leading to `received` or
 * `receivedPieKey`, which drop a key whose target is no longer waited for, then end, refuse and
 * arm again, or store. The direct edits stop any recording first. `bump` follows a stored change,
 * while `changed` alone reports recording state.
 */
#include "settings/ShortcutRecording.h"

#include <memory>

#include "input/HotkeyManager.h"
#include "input/core/Modifiers.h"
#include "platform/Log.h"
#include "platform/Notifications.h"
#include "platform/Platform.h"
#include "store/SettingsManager.h"

namespace vemble {

namespace {
constexpr std::string_view kLog = "SettingsWindow";
// `receivedPieKey` turns the first code of each pair into the second, so both keys of a pair count
// as one in a pie.
constexpr int64_t kForwardDelete = 117, kDelete = 51, kKeypadEnter = 76, kReturn = 36;
// The mask keeps four modifier bits, 0x20000, 0x40000, 0x80000 and 0x100000, the last being
// `kCommand`.
constexpr uint64_t kCommand = 0x100000, kKeyedMask = 0x1E0000;

// The stored form of a key, code then modifiers: key 36 with `kCommand` becomes {36, 1048576}. An
// empty list stands for no key.
std::vector<int64_t> pair(const Shortcut& s) {
  return {s.key, static_cast<int64_t>(s.mods)};
}
}  // namespace

ShortcutRecording& ShortcutRecording::shared() {
  return plat::services().get<ShortcutRecording>();
}

ShortcutRecording::ShortcutRecording() {
  std::weak_ptr<bool> alive = alive_;
  // An armed recorder takes the next key, so it must not stay armed once the user turns to another
  // application or a window closes.
  auto stopper = [this, alive] {
    if (auto a = alive.lock(); a && *a) stop();
  };
  observers_.push_back(plat::appEvents().observe(plat::AppEvent::ResignedActive, stopper));
  observers_.push_back(plat::appEvents().observe(plat::AppEvent::AnyWindowWillClose, stopper));
}

std::vector<Shortcut> ShortcutRecording::workspaceKeys() {
  SettingsManager& s = SettingsManager::shared();
  std::vector<Shortcut> keys;
  // The own shortcut comes first only when it is on; otherwise index 0 is the first further key.
  // Slots and `removeWorkspaceKey` count in this combined list.
  if (auto own = s.shortcut(HotkeyAction::workspacePie)) keys.push_back(*own);
  for (const Shortcut& k : s.moreWorkspacePieKeys()) keys.push_back(k);
  return keys;
}

std::string ShortcutRecording::switcherName(HotkeyAction action) {
  if (action == HotkeyAction::windowPie)
    return SettingsManager::shared().windowSwitcherKey().text(false);
  return kAppSwitcherKey.text(false);
}

void ShortcutRecording::changed() {
  if (changed_) changed_();
}

// The version rises before the callback runs, so rows rebuilt by it already read the new number.
void ShortcutRecording::bump() {
  ++version_;
  changed();
}

void ShortcutRecording::start(HotkeyAction action, bool adding, std::optional<int> workspaceSlot) {
  pieKey_.reset();
  pieProblem_.reset();
  active_ = action;
  adding_ = adding;
  workspaceSlot_ = workspaceSlot;
  // Any earlier refusal is cleared here, so a caller that reports one must set it after calling
  // `start`.
  problem_.reset();
  plat::logf(kLog, plat::Level::Default, "recording a key for %{public}@", rawValue(action));
  std::weak_ptr<bool> alive = alive_;
  HotkeyManager::shared().recordKey(
      [this, alive, action](const Recorded& r) {
        if (auto a = alive.lock(); a && *a) received(r, action);
      },
      isPie(action), false);
  changed();
}

void ShortcutRecording::stop() {
  // Callers need not check first: without a recording nothing is disarmed and no change is
  // reported.
  if (!active_ && !pieKey_) return;
  active_.reset();
  workspaceSlot_.reset();
  problem_.reset();
  pieKey_.reset();
  pieProblem_.reset();
  adding_ = false;
  HotkeyManager::shared().recordKey(nullptr, false, false);
  changed();
}

void ShortcutRecording::received(const Recorded& recorded, HotkeyAction action) {
  // A key that arrives after the target changed is dropped.
  if (active_ != action) return;
  SettingsManager& settings = SettingsManager::shared();
  using Kind = Recorded::Kind;
  if (workspaceSlot_) {
    const int s = *workspaceSlot_;
    switch (recorded.kind) {
      case Kind::cancel:
        stop();
        return;
      case Kind::off:
        // Turning off an existing slot removes its key; a slot past the end was only being added,
        // so the recording just ends.
        if (s < static_cast<int>(workspaceKeys().size()))
          removeWorkspaceKey(s);
        else
          stop();
        return;
      case Kind::shortcut:
        break;
    }
    const Shortcut k = recorded.shortcut;
    if (auto text = settings.refusal(k.key, k.mods, action, s)) {
      // Arms the same slot again, then sets the message, because `start` clears `problem_`.
      start(action, false, s);
      problem_ = {action, *text};
      changed();
      return;
    }
    std::vector<Shortcut> keys = workspaceKeys();
    // With two keys, slot 1 replaces the second and slot 2 appends a third.
    if (s >= 0 && s < static_cast<int>(keys.size()))
      keys[static_cast<size_t>(s)] = k;
    else
      keys.push_back(k);
    settings.setWorkspacePieKeys(keys);
    stop();
    bump();
    return;
  }
  switch (recorded.kind) {
    case Kind::cancel:
      stop();
      return;
    case Kind::off:
      if (adding_)
        stop();
      else
        turnOff(action);
      return;
    case Kind::shortcut:
      break;
  }
  const Shortcut k = recorded.shortcut;
  // Only the window and app pies have a switcher key; for other actions this is false.
  const bool isSwitcher = action == HotkeyAction::windowPie
                              ? k == settings.windowSwitcherKey()
                              : action == HotkeyAction::appPie && k == kAppSwitcherKey;
  auto refuse = [&](const std::string& text) {
    const bool adding = adding_;
    start(action, adding, std::nullopt);
    problem_ = {action, text};
    changed();
  };
  if (auto text = settings.refusal(k.key, k.mods, action, 0)) return refuse(*text);
  // An action holds one key of its own besides the switcher, and storing another would overwrite
  // it, so adding is refused while one exists.
  if (adding_ && !isSwitcher && settings.shortcut(action))
    return refuse("It has a key besides " + switcherName(action) +
                  " already: click it to change it");
  if (isSwitcher) {
    // The switcher is kept as a flag, not as a stored key. When it replaces a key rather than
    // joining it, the own key is emptied.
    if (!adding_) settings.store(std::vector<int64_t>{}, action);
    settings.setSwitcher(true, action);
  } else {
    settings.store(pair(k), action);
  }
  active_.reset();
  adding_ = false;
  problem_.reset();
  bump();
}

void ShortcutRecording::turnOff(HotkeyAction action) {
  // The workspace pie keeps a list, so its first entry is removed and the next key moves to the
  // front.
  if (action == HotkeyAction::workspacePie) return removeWorkspaceKey(0);
  stop();
  problem_.reset();
  SettingsManager::shared().store(std::vector<int64_t>{}, action);
  bump();
}

void ShortcutRecording::reset(HotkeyAction action) {
  stop();
  problem_.reset();
  // Passes no value at all, where `turnOff` passes an empty list meaning no key.
  SettingsManager::shared().store(std::nullopt, action);
  bump();
}

void ShortcutRecording::removeSwitcher(HotkeyAction action) {
  stop();
  problem_.reset();
  SettingsManager::shared().setSwitcher(false, action);
  bump();
}

void ShortcutRecording::resetOpenKeys(HotkeyAction action) {
  stop();
  problem_.reset();
  SettingsManager::shared().store(std::nullopt, action);
  SettingsManager::shared().setSwitcher(true, action);
  bump();
}

void ShortcutRecording::removeWorkspaceKey(int index) {
  stop();
  problem_.reset();
  std::vector<Shortcut> keys = workspaceKeys();
  // An index outside the list removes nothing; the list is written back unchanged.
  if (index >= 0 && index < static_cast<int>(keys.size())) keys.erase(keys.begin() + index);
  SettingsManager::shared().setWorkspacePieKeys(keys);
  bump();
}

void ShortcutRecording::resetWorkspaceKeys() {
  stop();
  problem_.reset();
  // The one-entry list replaces the further keys as well as the own one.
  SettingsManager::shared().setWorkspacePieKeys({Shortcut{Shortcut::kCapsLock, kCommand}});
  bump();
}

bool ShortcutRecording::isRecording(PieCommand command, std::optional<int> index) const {
  // The index must match too: an absent one, for a new key, matches only a recording that adds.
  return pieKey_ && pieKey_->command == command && pieKey_->index == index;
}

void ShortcutRecording::startPieKey(PieCommand command, std::optional<int> index) {
  active_.reset();
  problem_.reset();
  pieKey_ = PieTarget{command, index};
  pieProblem_.reset();
  plat::logf(kLog, plat::Level::Default, "recording a key for %{public}@ in a pie",
             rawValue(command));
  std::weak_ptr<bool> alive = alive_;
  HotkeyManager::shared().recordKey(
      [this, alive, command, index](const Recorded& r) {
        if (auto a = alive.lock(); a && *a) receivedPieKey(r, command, index);
      },
      false, true);
  changed();
}

void ShortcutRecording::receivedPieKey(const Recorded& recorded, PieCommand command,
                                       std::optional<int> index) {
  if (!isRecording(command, index)) return;
  // Cancel and off both end the recording without a change; `removePieKey` is the way to drop a
  // pie key.
  if (recorded.kind != Recorded::Kind::shortcut) return stop();
  int64_t key = recorded.shortcut.key;
  if (key == kForwardDelete) key = kDelete;
  if (key == kKeypadEnter) key = kReturn;
  const PieKeyBinding binding{key, recorded.shortcut.mods & kKeyedMask};
  SettingsManager& settings = SettingsManager::shared();
  std::optional<size_t> at;
  // Stays empty for a new key, so the check knows whether a key is being replaced and which one.
  if (index && *index >= 0) at = static_cast<size_t>(*index);
  if (auto problem =
          settings.pieKeyMap().problem(binding, command, at, settings.pieShortcutKeys())) {
    startPieKey(command, index);
    pieProblem_ = {command, message(*problem)};
    changed();
    return;
  }
  std::vector<PieKeyBinding> list = settings.pieKeyMap().bindings(command);
  // An absent or outdated index adds the key instead of replacing one.
  if (!index || *index < 0 || *index >= static_cast<int>(list.size()))
    list.push_back(binding);
  else
    list[static_cast<size_t>(*index)] = binding;
  // A copy is edited for this command alone and saved whole, leaving the other commands' keys as
  // they were.
  PieKeyMap map = settings.pieKeyMap();
  map.keys[command] = PieKeyMap::unique(list);
  settings.savePieKeys(map, command);
  stop();
  bump();
}

void ShortcutRecording::removePieKey(PieCommand command, int index) {
  stop();
  SettingsManager& settings = SettingsManager::shared();
  std::vector<PieKeyBinding> list = settings.pieKeyMap().bindings(command);
  // Unlike `removeWorkspaceKey`, a wrong index returns before anything is saved or the version
  // rises.
  if (index < 0 || index >= static_cast<int>(list.size())) return;
  list.erase(list.begin() + index);
  PieKeyMap map = settings.pieKeyMap();
  map.keys[command] = PieKeyMap::unique(list);
  settings.savePieKeys(map, command);
  bump();
}

void ShortcutRecording::resetPieKeys(PieCommand command) {
  stop();
  SettingsManager& settings = SettingsManager::shared();
  PieKeyMap map = settings.pieKeyMap();
  map.reset(command);
  settings.savePieKeys(map, command);
  bump();
}

std::string ShortcutRecording::message(const PieKeyProblem& problem) {
  return problem.message(SettingsManager::shared().deleteClosesWindows());
}

}  // namespace vemble
