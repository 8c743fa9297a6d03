/*
 * Keeps which keys run which command inside a pie and finds the command for a pressed key. A map
 * starts from the built-in defaults, lays the user's stored lists over them and writes back just
 * the lists that differ. Keys are normalised when decoded and when pressed, so that lookups can
 * compare codes directly; a new binding is checked for clashes before it is taken. The small
 * namespaces at the end work on key and modifier pairs from settings and on the first step around
 * a ring.
 */
#include "input/core/PieKeyMap.h"

#include <algorithm>
#include <bit>

#include "base/Json.h"
#include "input/core/Modifiers.h"

namespace vemble {

namespace {

// One command's fixed facts. Where key is absent, pieKey gives nothing and openPieKey has to
// recognise the command by another test.
struct CommandInfo {
  std::string_view raw;
  std::optional<PieKind::Case> pie;  // absent: every pie
  std::optional<PieKey> key;
};

using K = PieKind::Case;
// The rows are indexed by the command's enum value, so they must stay in the order of PieCommand.
// The raw names are the keys of the stored settings: renaming one would orphan what users saved
// under it.
constexpr std::array<CommandInfo, 14> kInfo = {{
    {"rename", K::workspace, std::nullopt},
    {"delete", K::workspace, std::nullopt},
    {"deleteOther", K::workspace, std::nullopt},
    {"openApps", K::workspace, std::nullopt},
    {"quit", K::app, PieKey::quit},
    {"hide", K::app, PieKey::hide},
    {"closeHere", K::app, std::nullopt},
    {"closeRecent", K::app, PieKey::close},
    {"pin", K::app, PieKey::pin},
    {"keep", K::app, PieKey::keep},
    {"openAppsHere", K::app, std::nullopt},
    {"close", K::window, PieKey::close},
    {"minimize", K::window, PieKey::minimize},
    {"select", std::nullopt, PieKey::select},
}};

const CommandInfo& info(PieCommand c) {
  return kInfo[static_cast<size_t>(c)];
}

constexpr int64_t kReturn = 36, kKeypadEnter = 76, kDelete = 51, kForwardDelete = 117;

// Makes the keypad's Enter (76) the same as Return (36) and forward delete (117) the same as
// Delete (51), so one binding serves both.
int64_t normalizedKey(int64_t key) {
  if (key == kKeypadEnter) return kReturn;
  if (key == kForwardDelete) return kDelete;
  return key;
}

// Two commands without a pie compare equal, but one without a pie differs from one that has it.
// That is why problem tests select separately.
bool samePie(PieCommand a, PieCommand b) {
  return info(a).pie == info(b).pie;
}

// bindings returns a reference, so a command with no entry needs an empty list that outlives the
// call.
const std::vector<PieKeyBinding> kNone;

// One key may serve several pies: 51 deletes a workspace, closes an app's windows or closes a
// window. Within the workspace pie, ⌥ tells the two deletes apart.
const std::map<PieCommand, std::vector<PieKeyBinding>>& defaultKeys() {
  static const std::map<PieCommand, std::vector<PieKeyBinding>> table = {
      {PieCommand::rename, {{36, 0}}},
      {PieCommand::delete_, {{51, 0}}},
      {PieCommand::deleteOther, {{51, mods::kOption}}},
      {PieCommand::openApps, {{31, 0}}},
      {PieCommand::quit, {{12, 0}}},
      {PieCommand::hide, {{4, 0}}},
      {PieCommand::closeHere, {{51, 0}}},
      {PieCommand::closeRecent, {{13, 0}}},
      {PieCommand::pin, {{35, 0}}},
      {PieCommand::keep, {{40, 0}}},
      {PieCommand::openAppsHere, {{31, 0}}},
      {PieCommand::close, {{13, 0}, {51, 0}}},
      {PieCommand::minimize, {{46, 0}}},
      {PieCommand::select, {{49, 0}}},
  };
  return table;
}

}  // namespace

std::string_view rawValue(PieCommand command) {
  return info(command).raw;
}

std::optional<PieCommand> pieCommand(std::string_view raw) {
  for (PieCommand c : kAllPieCommands)
    if (info(c).raw == raw) return c;
  return std::nullopt;
}

std::optional<PieKey> pieKey(PieCommand command) {
  return info(command).key;
}
bool endsPie(PieCommand command) {
  return command == PieCommand::rename;
}
bool actsLikeX(PieCommand command) {
  return command == PieCommand::delete_ || command == PieCommand::deleteOther ||
         command == PieCommand::closeHere;
}
std::optional<PieKind::Case> pieOf(PieCommand command) {
  return info(command).pie;
}

std::string verb(PieCommand command, bool deleteClosesWindows) {
  constexpr std::string_view closes = "delete and close windows",
                             toMain = "delete, windows to Main";
  switch (command) {
    case PieCommand::rename:
      // The two delete commands are opposites, and the setting swaps them: whichever one closes
      // the windows, the other moves them to Main.
      return "rename";
    case PieCommand::delete_:
      return std::string(deleteClosesWindows ? closes : toMain);
    case PieCommand::deleteOther:
      return std::string(deleteClosesWindows ? toMain : closes);
    case PieCommand::openApps:
      return "open a workspace's apps";
    case PieCommand::quit:
      return "quit";
    case PieCommand::hide:
      return "hide or show";
    case PieCommand::closeHere:
      return "close an app's windows";
    case PieCommand::closeRecent:
      return "close an app's most recent window";
    case PieCommand::pin:
      return "pin or unpin";
    case PieCommand::keep:
      return "keep an app in this workspace";
    case PieCommand::openAppsHere:
      return "open this workspace's apps";
    case PieCommand::close:
      return "close";
    case PieCommand::minimize:
      return "minimize";
    case PieCommand::select:
      return "pick the selected item";
  }
  return {};
}

// Drops fn and any other bit outside ⇧⌃⌥⌘: forward delete with ⌥ and fn, {117, 0x880000}, becomes
// {51, 0x80000}.
PieKeyBinding PieKeyBinding::normalized(int64_t key, uint64_t mods) {
  return {normalizedKey(key), mods & mods::kKeyed};
}

std::string PieKeyProblem::message(bool deleteClosesWindows) const {
  switch (kind) {
    case Kind::fixed:
      return fixedText + " in every pie";
    case Kind::usedBy: {
      std::string text = "Already used to " + verb(usedBy, deleteClosesWindows);
      // Select works in every pie, so naming this one would mislead.
      if (usedBy != PieCommand::select) text += " in this pie";
      return text;
    }
    case Kind::needsKey:
      return "Press a key (Caps Lock and modifiers alone don't work inside a pie)";
    case Kind::pieShortcut:
      return "That's a pie's own shortcut";
    case Kind::duplicate:
      return "Already one of its keys";
  }
  return {};
}

const PieKeyMap& PieKeyMap::defaults() {
  static const PieKeyMap map;
  return map;
}

// These are the keys openPieKey gives a meaning of its own outside the map; a change there needs
// one here.
const std::map<int64_t, std::string>& PieKeyMap::fixedKeys() {
  static const std::map<int64_t, std::string> table = {
      {48, "Tab moves the selection"}, {123, "← moves the selection"},
      {124, "→ moves the selection"},  {53, "Esc closes the pie"},
      {43, "Comma opens Settings"},
  };
  return table;
}

bool operator==(const PieKeyMap& a, const PieKeyMap& b) {
  return a.keys == b.keys;
}

PieKeyMap::PieKeyMap() : keys(defaultKeys()) {}

PieKeyMap::PieKeyMap(const std::map<std::string, std::vector<PieKeyBinding>>& stored)
    : PieKeyMap() {
  // Commands not named keep their defaults and unknown names are skipped. A stored empty list
  // replaces the default, leaving that command without keys.
  for (const auto& [name, list] : stored)
    if (auto c = pieCommand(name)) keys[*c] = unique(list);
}

const std::vector<PieKeyBinding>& PieKeyMap::bindings(PieCommand command) const {
  auto it = keys.find(command);
  return it == keys.end() ? kNone : it->second;
}

std::map<std::string, std::vector<PieKeyBinding>> PieKeyMap::stored() const {
  std::map<std::string, std::vector<PieKeyBinding>> out;
  // The comparison counts order as well, so the same keys in another order are stored. Commands
  // left alone are not written, and so follow any later change of the defaults.
  for (PieCommand c : kAllPieCommands)
    if (bindings(c) != defaults().bindings(c)) out[std::string(rawValue(c))] = bindings(c);
  return out;
}

std::optional<PieKeyMap::Hit> PieKeyMap::hit(int64_t key, uint64_t mods, uint64_t own,
                                             PieKind pie) const {
  key = normalizedKey(key);
  uint64_t pressed = mods & mods::kKeyed;
  // The ⌃ and ⌥ pressed beyond those that hold the pie open. A binding has to name them to match,
  // while an extra ⇧ or ⌘ is ignored.
  uint64_t extra = mods & (mods::kControl | mods::kOption) & ~own;
  std::optional<PieCommand> best;
  // Below zero, so that a binding without modifiers, with 0 bits, can still win.
  int bestBits = -1;
  for (PieCommand c : kAllPieCommands) {
    auto where = pieOf(c);
    if (where && *where != pie.kind) continue;
    for (const PieKeyBinding& b : bindings(c)) {
      // With nothing held for the pie, ⌥Delete has ⌥ as an extra: {51, 0} is refused and {51, ⌥}
      // matches. If ⌥ is the pie's own, both match and the count of bits below decides for the
      // second.
      if (b.key != key || (b.mods & ~pressed) != 0 || (extra & ~b.mods) != 0) continue;
      int bits = std::popcount(b.mods);
      // Strictly more, so on a tie the command earlier in kAllPieCommands stays.
      if (bits > bestBits) {
        best = c;
        bestBits = bits;
      }
    }
  }
  if (best) return Hit{Hit::Kind::command, *best};
  // Reached when no command took Return. By default it renames in the workspace pie, so there it
  // never gets this far; in the app pie it does.
  if (key == kReturn && extra == 0) return Hit{Hit::Kind::plainReturn, PieCommand::select};
  return std::nullopt;
}

// Gives the first objection to a binding, or none. The binding is compared as it stands, so it
// must be normalised beforehand: a 76 would not match a stored 36. The index is the slot being
// edited, which lets a key be set again in its own place without counting as a duplicate.
std::optional<PieKeyProblem> PieKeyMap::problem(
    const PieKeyBinding& binding, PieCommand command, std::optional<size_t> index,
    const std::vector<PieKeyBinding>& pieShortcuts) const {
  using P = PieKeyProblem;
  if (binding.key < 0) return P{P::Kind::needsKey, {}, PieCommand::select};
  if (auto f = fixedKeys().find(binding.key); f != fixedKeys().end())
    return P{P::Kind::fixed, f->second, PieCommand::select};
  if (std::find(pieShortcuts.begin(), pieShortcuts.end(), binding) != pieShortcuts.end())
    return P{P::Kind::pieShortcut, {}, PieCommand::select};
  const auto& own = bindings(command);
  for (size_t i = 0; i < own.size(); ++i)
    if (own[i] == binding && (!index || *index != i))
      return P{P::Kind::duplicate, {}, PieCommand::select};
  for (PieCommand other : kAllPieCommands) {
    if (other == command) continue;
    const auto& list = bindings(other);
    if (std::find(list.begin(), list.end(), binding) == list.end()) continue;
    // Commands of different pies may share a key, since only one pie's commands are looked up at a
    // time. Select is looked up in all of them, so it clashes with any other command.
    if (other == PieCommand::select || command == PieCommand::select || samePie(other, command))
      return P{P::Kind::usedBy, {}, other};
  }
  return std::nullopt;
}

void PieKeyMap::reset(PieCommand command) {
  keys[command] = defaults().bindings(command);
}

bool PieKeyMap::isDefault(PieCommand command) const {
  return bindings(command) == defaults().bindings(command);
}

// Keeps the first of equal bindings and the order of the rest.
std::vector<PieKeyBinding> PieKeyMap::unique(const std::vector<PieKeyBinding>& bindings) {
  std::vector<PieKeyBinding> out;
  for (const auto& b : bindings)
    if (std::find(out.begin(), out.end(), b) == out.end()) out.push_back(b);
  return out;
}

namespace WorkspacePieKeys {

// Picks at most two further pairs. With first {49, 0} and stored {49, 0}, {50}, {51, 0}, {51, 0},
// {52, 0}, {53, 0}, the result is {51, 0}, {52, 0}. Without a first pair there can be no further
// ones.
std::vector<std::vector<int64_t>> more(
    const std::optional<std::vector<std::vector<int64_t>>>& stored,
    const std::optional<std::vector<int64_t>>& first) {
  std::vector<std::vector<int64_t>> out;
  if (!first || !stored) return out;
  for (const auto& pair : *stored) {
    if (out.size() == 2) break;
    if (pair.size() != 2 || pair == *first) continue;
    if (std::find(out.begin(), out.end(), pair) != out.end()) continue;
    out.push_back(pair);
  }
  return out;
}

Split split(const std::vector<std::vector<int64_t>>& keys) {
  std::vector<std::vector<int64_t>> pairs;
  for (const auto& k : keys)
    if (k.size() == 2) pairs.push_back(k);
  // Guards front() and begin() + 1 below, which need at least one pair.
  if (pairs.empty()) return {};
  Split s;
  s.first = pairs.front();
  s.more = more(std::vector<std::vector<int64_t>>(pairs.begin() + 1, pairs.end()), s.first);
  return s;
}

}  // namespace WorkspacePieKeys

namespace MacWindowCycleKey {

// Reads a key code and modifiers out of a nested settings dictionary. Anything missing or of the
// wrong shape gives the default pair, never a partial result.
std::vector<int64_t> resolve(const Dict* hotkeys) {
  const std::vector<int64_t> fallback = {kDefaultKey, kDefaultMods};
  if (!hotkeys) return fallback;
  const Value* entryValue = hotkeys->find("27");
  const Dict* entry = entryValue ? asDict(*entryValue) : nullptr;
  if (!entry) return fallback;
  // An entry switched off gives the default too, not an empty pair. One whose enabled value is
  // missing or no integer counts as on.
  if (const Value* enabled = entry->find("enabled"))
    if (auto n = asForeignInt(*enabled); n && *n == 0) return fallback;
  const Value* valueValue = entry->find("value");
  const Dict* value = valueValue ? asDict(*valueValue) : nullptr;
  const Value* paramsValue = value ? value->find("parameters") : nullptr;
  const Array* params = paramsValue ? asArray(*paramsValue) : nullptr;
  if (!params || params->size() <= 2) return fallback;
  std::vector<int64_t> numbers;
  // One unreadable parameter rejects the whole list, even the first or a fourth, whose values are
  // not used.
  for (const Value& p : *params) {
    auto n = asForeignInt(p);
    if (!n) return fallback;
    numbers.push_back(*n);
  }
  if (numbers[1] < 0 || numbers[1] > 0xFFFE) return fallback;
  // Masking leaves out fn and other bits: 0x900000 (⌘ and fn) becomes 0x100000.
  return {numbers[1], static_cast<int64_t>(static_cast<uint64_t>(numbers[2]) & mods::kKeyed)};
}

}  // namespace MacWindowCycleKey

namespace OpenKeysMigration {

Result window(const std::optional<std::vector<int64_t>>& stored,
              const std::vector<int64_t>& switcher) {
  // Nothing stored means the default key, while a stored empty list means no key and stays that
  // way.
  std::vector<int64_t> key = stored.value_or(
      std::vector<int64_t>{MacWindowCycleKey::kDefaultKey, MacWindowCycleKey::kDefaultMods});
  if (key.empty()) return {false, std::nullopt};
  // The switcher already has this key, so it is not returned as a second use; the flag tells the
  // caller about the match.
  if (key == switcher) return {true, std::nullopt};
  return {false, key};
}

}  // namespace OpenKeysMigration

namespace PieStart {

std::optional<int> firstRingIndex(std::optional<int> current, int count, int d) {
  if (!current || *current < 0 || *current >= count || count < 1) return std::nullopt;
  int step = d < 1 ? -1 : 1;
  // The remainder of a negative number is negative in C++, hence the added count: from 0 of 5
  // going back, -1 becomes 4. Any d below 1 steps back, and its size does not matter.
  return ((*current + step) % count + count) % count;
}

}  // namespace PieStart

namespace json {

void Coder<PieKeyBinding>::write(Writer& out, const PieKeyBinding& b) {
  ObjectWriter(out).set("key", b.key).set("mods", b.mods).done();
}

PieKeyBinding Coder<PieKeyBinding>::decode(const Json& j) {
  ObjectReader r(j);
  // Normalising on the way in keeps stored keys comparable with pressed ones, whichever Enter or
  // Delete was saved.
  return PieKeyBinding::normalized(r.required<int64_t>("key"), r.required<uint64_t>("mods"));
}

}  // namespace json

}  // namespace vemble
