#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "base/Date.h"
#include "input/Shortcut.h"
#include "input/core/PieKeyMap.h"
#include "pie/core/PieKind.h"
#include "platform/Sync.h"

namespace vemble {

// The input layer's state shared with its event-tap thread. `lock` guards every field below; other
// subsystems write these fields only while holding it, for exactly the assignment (set, release),
// and never call out or post while holding it.
//
// For now this is the state alone: the event tap, its thread and watchdog, the key state machine,
// start/stop and the recording and echo fields come with the keyboard subsystem. Nothing here reads
// the settings or acts on a field yet.
class HotkeyManager {
 public:
  // What ends a hold-to-use pie session.
  struct ReleaseKey {
    enum class Kind { key, rawCaps, modifiers, cmdTab };
    Kind kind = Kind::key;
    int64_t code = 0;  // key: −1 for Caps Lock and the scripted pie, 90 for a Caps Lock alias

    static ReleaseKey key(int64_t code) { return {Kind::key, code}; }
    static ReleaseKey rawCaps() { return {Kind::rawCaps, 0}; }
    static ReleaseKey modifiers() { return {Kind::modifiers, 0}; }
    static ReleaseKey cmdTab() { return {Kind::cmdTab, 0}; }
    friend bool operator==(const ReleaseKey&, const ReleaseKey&) = default;
  };

  // The open hold-to-use pie.
  struct Session {
    ReleaseKey release;
    uint64_t modifier = 0;  // event flags that must stay held
    PieKind kind;
    bool switcher = false;  // opened by macOS's next-window key as a window switcher
    Date start;             // wall clock: hold times are measured from it
    bool sticky = false;    // the hold is over; the pie stays open until a click, key or press
    bool rearmed = false;   // sticky modifier-only session: the modifiers were pressed again
  };

  HotkeyManager() = default;
  HotkeyManager(const HotkeyManager&) = delete;
  HotkeyManager& operator=(const HotkeyManager&) = delete;

  // The program's single instance, created on first use. [main]
  static HotkeyManager& shared();

  plat::Mutex lock{"HotkeyManager.lock"};

  // ---- Guarded by `lock` ----
  std::optional<Session> session;
  bool soloWorkspace = false;  // the active workspace holds one application (window tracker)
  int workspaceCount = 1;      // bound of the numbered workspace keys (workspace manager)
  bool cmdTabPie = false;      // ⌘Tab opens the app pie (settings store)
  std::optional<Shortcut> windowSwitcher;     // opens the window pie as a switcher; absent: off
  std::map<HotkeyAction, Shortcut> bindings;  // an action that is off has no entry
  std::vector<Shortcut> moreWorkspaceKeys;    // further keys that open the workspace pie
  PieKeyMap pieKeys;                          // keys inside an open pie
};

}  // namespace vemble
