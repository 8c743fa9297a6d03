#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/Uuid.h"

// The status menu and the application's main menu as plain values: every item's title, action,
// represented object, key equivalent, check mark and enabled state.
namespace vemble::StatusMenu {

// A workspace as the menu lists it.
struct WorkspaceRow {
  Uuid id;
  std::string name;
  int64_t colorIndex = 0;  // −1: Main's grey
};

// The numbered badge before a workspace's title, in the menu's square with room for the ring
// that marks the current workspace.
struct Badge {
  int64_t number = 0;
  int64_t colorIndex = 0;  // palette index, −1 for Main's grey
  bool current = false;
  bool dark = false;
  friend bool operator==(const Badge&, const Badge&) = default;
};

// One item, or a separator.
struct Entry {
  std::string title;
  std::string action;  // the delegate's action, or "terminate:" and the responder-chain actions
  std::variant<std::monostate, Uuid, std::string> represented;
  std::string key;         // key equivalent; empty for none
  uint64_t modifiers = 0;  // event flags of the key equivalent
  std::string keyText;     // the key equivalent as the menu shows it ("Super+1"); empty for none
  bool checked = false;
  bool enabled = true;
  bool separator = false;
  bool warning = false;        // the title is drawn in the system orange
  bool toDelegate = true;      // false: the item reaches its target through the responder chain
  std::optional<Badge> badge;  // drawn before the title
  std::vector<Entry> submenu;
  friend bool operator==(const Entry&, const Entry&) = default;

  static Entry sep() {
    Entry e;
    e.separator = true;
    return e;
  }
};

// The frontmost application.
struct FrontApp {
  std::optional<std::string> bundleID;
  std::optional<std::string> name;  // localised
  bool regular = true;              // shows a Dock icon
};

struct Inputs {
  std::optional<std::string> pendingVersion;
  bool trusted = true;  // Accessibility permission
  std::vector<WorkspaceRow> workspaces;
  std::optional<Uuid> active;
  // The workspace-number shortcut (key code, flags); none when it is off.
  std::optional<std::pair<int64_t, uint64_t>> workspaceNumber;
  std::set<int64_t> digitKeys;  // the key codes of the digits 1 to 9
  std::optional<FrontApp> front;
  std::set<std::string> ignoredBundleIDs;
  std::set<std::string> menuBarBundleIDs;
  std::vector<std::string> pinned;
  std::string selfBundleID;
  std::optional<Uuid> frontRule;  // the front application's app rule
  bool updaterCanCheck = false;
  bool dark = false;
};

// A key equivalent as the menu shows it: the modifiers' Linux names and the key, joined by "+"
// ("Super+1", "Alt+Q"); empty for no key.
std::string keyText(std::string_view key, uint64_t modifiers);

// The status menu built from the state of this moment.
std::vector<Entry> statusMenu(const Inputs& in);

// Whether a menu item can be chosen now: the update check only when the updater can start one.
bool validate(std::string_view action, bool updaterCanCheck);

// The application's main menu: four top-level items with their submenus.
std::vector<Entry> mainMenu();

// Modifier flags of key equivalents (the window server's event flags).
inline constexpr uint64_t kShift = 0x20000, kControl = 0x40000, kOption = 0x80000,
                          kCommand = 0x100000;

}  // namespace vemble::StatusMenu
