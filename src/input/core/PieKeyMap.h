#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/JsonFwd.h"
#include "base/Value.h"
#include "input/core/Modifiers.h"
#include "input/core/PieKey.h"
#include "input/core/PieKind.h"

namespace vemble {

// The commands that keys trigger inside an open pie, in their fixed order.
enum class PieCommand {
  rename,
  delete_,
  deleteOther,
  openApps,
  quit,
  hide,
  closeHere,
  closeRecent,
  pin,
  keep,
  openAppsHere,
  close,
  minimize,
  select,
};

inline constexpr std::array<PieCommand, 14> kAllPieCommands = {
    PieCommand::rename,   PieCommand::delete_, PieCommand::deleteOther,  PieCommand::openApps,
    PieCommand::quit,     PieCommand::hide,    PieCommand::closeHere,    PieCommand::closeRecent,
    PieCommand::pin,      PieCommand::keep,    PieCommand::openAppsHere, PieCommand::close,
    PieCommand::minimize, PieCommand::select};

// The case name ("rename", "delete", ...).
std::string_view rawValue(PieCommand command);
// Absent for an unknown name.
std::optional<PieCommand> pieCommand(std::string_view raw);
// The key the command maps to while the pie stays open, or absent.
std::optional<PieKey> pieKey(PieCommand command);
// True for rename only: the pie closes.
bool endsPie(PieCommand command);
// delete, deleteOther and closeHere act through the hovered item's delete badge.
bool actsLikeX(PieCommand command);
// The pie a command is available in; absent for select, which every pie has.
std::optional<PieKind::Case> pieOf(PieCommand command);
// The verb of the problem texts; delete and deleteOther depend on "deleteClosesWindows".
std::string verb(PieCommand command, bool deleteClosesWindows);

// One key binding inside a pie: a key code and ⇧⌃⌥⌘ bits.
struct PieKeyBinding {
  int64_t key = 0;
  uint64_t mods = 0;
  friend bool operator==(const PieKeyBinding&, const PieKeyBinding&) = default;
  friend auto operator<=>(const PieKeyBinding&, const PieKeyBinding&) = default;
  // A recorded key as decoding gives it: keypad Enter as Return, Forward Delete as Delete,
  // modifiers kept to ⇧⌃⌥⌘.
  static PieKeyBinding normalized(int64_t key, uint64_t mods);
};

// Why a binding cannot be used for a command.
struct PieKeyProblem {
  enum class Kind { fixed, usedBy, needsKey, pieShortcut, duplicate };
  Kind kind = Kind::needsKey;
  std::string fixedText;                   // fixed: the fixed key's text
  PieCommand usedBy = PieCommand::select;  // usedBy: the other command
  friend bool operator==(const PieKeyProblem&, const PieKeyProblem&) = default;

  // The text the settings window shows for it.
  std::string message(bool deleteClosesWindows) const;
};

// The keys that act inside an open pie, by command.
struct PieKeyMap {
  std::map<PieCommand, std::vector<PieKeyBinding>> keys;
  friend bool operator==(const PieKeyMap& a, const PieKeyMap& b);

  // What a key press means in an open pie.
  struct Hit {
    enum class Kind { command, plainReturn };
    Kind kind = Kind::command;
    PieCommand command = PieCommand::select;  // command only
    friend bool operator==(const Hit&, const Hit&) = default;
  };

  static const PieKeyMap& defaults();
  // Key code → text of the keys that do the same thing in every pie.
  static const std::map<int64_t, std::string>& fixedKeys();

  // All defaults.
  PieKeyMap();
  // A stored map (command name → bindings) over the defaults; unknown names are skipped and
  // repeated bindings dropped.
  explicit PieKeyMap(const std::map<std::string, std::vector<PieKeyBinding>>& stored);

  // The bindings of a command (empty when it has none).
  const std::vector<PieKeyBinding>& bindings(PieCommand command) const;
  // Only the commands whose bindings differ from their defaults, by name, in full.
  std::map<std::string, std::vector<PieKeyBinding>> stored() const;

  // `mods` are the event's flags, `own` the modifiers holding the pie open (⇧⌃⌥⌘ only).
  std::optional<Hit> hit(int64_t key, uint64_t mods, uint64_t own, PieKind pie) const;
  // `index`: the binding being replaced in the command's list, absent when one is added.
  std::optional<PieKeyProblem> problem(const PieKeyBinding& binding, PieCommand command,
                                       std::optional<size_t> index,
                                       const std::vector<PieKeyBinding>& pieShortcuts) const;
  void reset(PieCommand command);
  bool isDefault(PieCommand command) const;
  static std::vector<PieKeyBinding> unique(const std::vector<PieKeyBinding>& bindings);
};

// The stored form of "pieKeysV1": JSON of command name → bindings.
using StoredPieKeys = std::map<std::string, std::vector<PieKeyBinding>>;

// The workspace pie's further keys ("workspacePieMoreKeys"), as [key, flags] pairs.
namespace WorkspacePieKeys {
struct Split {
  std::optional<std::vector<int64_t>> first;
  std::vector<std::vector<int64_t>> more;
};
// At most two further pairs, in stored order: exactly two numbers, not `first`, not repeated.
// None when there is no first key.
std::vector<std::vector<int64_t>> more(
    const std::optional<std::vector<std::vector<int64_t>>>& stored,
    const std::optional<std::vector<int64_t>>& first);
// The first pair of exactly two numbers, and the further ones after it.
Split split(const std::vector<std::vector<int64_t>>& keys);
}  // namespace WorkspacePieKeys

// The system's own shortcut that moves the focus to the next window (symbolic hot key 27), which
// opens the window pie as a switcher.
namespace MacWindowCycleKey {
inline constexpr int64_t kDefaultKey = 50;
inline constexpr int64_t kDefaultMods = static_cast<int64_t>(mods::kSwitcher);
// [key code, flags & 0x1E0000] from "AppleSymbolicHotKeys"; the default [50, Super] when it is
// unset, disabled or malformed. Always two numbers.
std::vector<int64_t> resolve(const Dict* hotkeys);
}  // namespace MacWindowCycleKey

// The one-time move of the window pie's old key to the switcher setting.
namespace OpenKeysMigration {
struct Result {
  bool switcher = false;
  std::optional<std::vector<int64_t>> other;
  friend bool operator==(const Result&, const Result&) = default;
};
// `stored`: the window pie's stored key (absent: the default next-window key); `switcher`: the
// system's next-window key.
Result window(const std::optional<std::vector<int64_t>>& stored,
              const std::vector<int64_t>& switcher);
}  // namespace OpenKeysMigration

// The first highlighted ring slot when the selection is stepped.
namespace PieStart {
std::optional<int> firstRingIndex(std::optional<int> current, int count, int d);
}  // namespace PieStart

namespace json {
template <>
struct Coder<PieKeyBinding> {
  static void write(Writer& out, const PieKeyBinding& b);
  static PieKeyBinding decode(const Json& j);
};
}  // namespace json

}  // namespace vemble
