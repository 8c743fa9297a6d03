#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "input/core/Modifiers.h"

namespace vemble {

// The actions a shortcut can be bound to, in their fixed order.
enum class HotkeyAction {
  appPie,
  workspacePie,
  windowPie,
  workspaceNumber,
  previousWorkspace,
  nextWorkspace
};

inline constexpr std::array<HotkeyAction, 6> kAllHotkeyActions = {
    HotkeyAction::appPie,          HotkeyAction::workspacePie,      HotkeyAction::windowPie,
    HotkeyAction::workspaceNumber, HotkeyAction::previousWorkspace, HotkeyAction::nextWorkspace};

// The case name ("appPie", ...).
std::string_view rawValue(HotkeyAction action);
// Absent for an unknown text.
std::optional<HotkeyAction> hotkeyAction(std::string_view raw);
// The three pie actions; only they may have a modifier-only shortcut.
bool isPie(HotkeyAction action);
// The text a refusal puts after "Already used by " ("App pie", "Go to workspace 1–9", ...).
std::string_view conflictName(HotkeyAction action);

// A key and its modifiers. `key` is a macOS virtual key code (0–65535), −1 for Caps Lock or −2 for
// a modifier-only shortcut; `mods` are event-flag bits (see mods::).
struct Shortcut {
  static constexpr int64_t kCapsLock = -1, kModifiersOnly = -2;

  int64_t key = 0;
  uint64_t mods = 0;

  friend bool operator==(const Shortcut&, const Shortcut&) = default;
  friend auto operator<=>(const Shortcut&, const Shortcut&) = default;

  // A stored [key, flags] pair as a shortcut: flags kept to ⇧⌃⌥⌘, plus fn for a modifier-only one.
  static Shortcut masked(int64_t key, uint64_t flags);

  // ---- Fixed tables, built once, safe to read from any thread ----
  // Key code → cap text of the named keys (36 entries).
  static const std::map<int64_t, std::string>& names();
  // Top-row digit key codes → digit (1–9).
  static const std::map<int64_t, int>& digitKeys();
  // Keys whose plain press types something → their name.
  static const std::map<int64_t, std::string>& typingKeys();
  // What ⌘ plus a named key does in macOS.
  static const std::map<int64_t, std::string>& commandUses();
  // What ⌘ plus a character does in apps, by the key's name.
  static const std::map<std::string, std::string>& commandLetters();
  // Return and keypad Enter; Delete and Forward Delete.
  static const std::set<int64_t>& enterKeys();
  static const std::set<int64_t>& deleteKeys();

  // The built-in default of an action; absent when it is off by default.
  static std::optional<Shortcut> builtInDefault(HotkeyAction action);

  // The printable name of a key code: a named key's cap, else the current keyboard layout's
  // character upper-cased, else "#" + the code; "" outside 0…65535 (other than −1). [main]
  static std::string keyName(int64_t key);

  // Modifier caps by their Linux names in the modifier table's order ("Ctrl", "Alt", "Shift",
  // "Super"; fn first), then the key's name ("1–9" when `numbers`).
  std::vector<std::string> keycaps(bool numbers) const;
  // The caps joined by "+": "Alt+Caps Lock", "Super+1–9".
  std::string text(bool numbers) const;
  // The modifiers as words: "Ctrl, Alt and Super".
  std::string spokenModifiers() const;
  // How to press it: "Hold Alt and press Caps Lock", "Press Ctrl and let go".
  std::string spokenPress() const;
  // Why it cannot be bound to `action`, or absent. `others` are the bound actions (the action
  // itself is skipped); `moreWorkspaceKeys` are the workspace pie's further keys.
  std::optional<std::string> problem(HotkeyAction action,
                                     const std::map<HotkeyAction, Shortcut>& others,
                                     const std::vector<Shortcut>& moreWorkspaceKeys) const;
  // What binding it to `action` takes away from the user, or absent. Never blocks the binding.
  std::optional<std::string> warning(HotkeyAction action,
                                     const std::map<HotkeyAction, Shortcut>& others) const;
};

// The key that opens the app pie as a switcher while "cmdTabAppPie" is on: Super+Tab.
inline constexpr Shortcut kAppSwitcherKey{48, mods::kSwitcher};

// The standard printed form of an integer list: "[18, 262144]", "[]".
std::string printedList(const std::vector<int64_t>& list);

}  // namespace vemble
