#pragma once

#include <map>
#include <optional>
#include <vector>

#include "input/core/PieKeyMap.h"
#include "store/Shortcut.h"

namespace vemble::hotkeys {

// What the settings store configures: pushed whole, in one write under the lock.
struct Config {
  std::map<HotkeyAction, Shortcut> bindings;  // an action that is off has no entry
  std::vector<Shortcut> moreWorkspaceKeys;    // further keys that open the workspace pie
  PieKeyMap pieKeys;                          // keys inside an open pie
  std::optional<Shortcut> windowSwitcher;     // opens the window pie as a switcher; absent: off
  bool cmdTabPie = false;                     // the switcher key (Super+Tab) opens the app pie
  bool hyperNumbers = false;                  // Hyper Key + 1–9 goes to a workspace
};

}  // namespace vemble::hotkeys
