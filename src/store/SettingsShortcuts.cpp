// Shortcut and pie-key storage: each action's shortcut, the workspace pie's further keys, why a
// recorded key is refused, the pie keys and macOS's next-window key as the pies use it.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/Json.h"
#include "base/Text.h"
#include "input/core/PieKeyMap.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "store/SettingsManager.h"
#include "store/StoreCalls.h"
#include "store/StoredValues.h"

namespace vemble {

using namespace stored;

namespace {

// Turns the stored integer lists into shortcuts and back, and keeps the pie keys in a decoded
// cache. Reads of shortcuts go to the defaults each time, while the pie keys and macOS's
// next-window key are held in members. Changes follow one order: the stored value or member first,
// then pushHotkeys(), then shortcutsChanged, so whoever reacts reads the new state. The refusal
// and taken-key checks are built on the same readers, so they judge by what is stored now.
constexpr std::string_view kCommandTabOwner = "App pie", kNextWindowOwner = "Windows of this app";

// A list whose every element is an integer list; absent when any is not.
std::optional<std::vector<IntList>> intListList(const std::optional<Value>& v) {
  if (!v) return std::nullopt;
  const Array* a = asArray(*v);
  if (!a) return std::nullopt;
  std::vector<IntList> out;
  for (const Value& e : *a) {
    auto l = intList(e);
    // One bad element makes the whole list read as absent, rather than shortening it.
    if (!l) return std::nullopt;
    out.push_back(std::move(*l));
  }
  return out;
}

// A stored [key, flags] pair as a shortcut; absent when the key is no key code, Caps Lock or
// "modifiers only", or the flags cannot be a modifier set.
std::optional<Shortcut> fromPair(const IntList& pair) {
  // The sign is tested before the cast below, which would turn -1 into a value with all 64 bits
  // set.
  if (pair.size() != 2 || pair[1] < 0) return std::nullopt;
  if (pair[0] < Shortcut::kModifiersOnly || pair[0] > 0xFFFF) return std::nullopt;
  return Shortcut::masked(pair[0], static_cast<uint64_t>(pair[1]));
}

std::string bindingText(const PieKeyBinding& b) {
  return Shortcut{b.key, b.mods & mods::kKeyed}.text(false);
}

}  // namespace

// ---- Shortcuts ----

std::optional<Shortcut> SettingsManager::shortcut(HotkeyAction action) const {
  // Returned in three cases: no readable dictionary, no entry for the action, or an entry that is
  // no valid pair. Only an empty list means off, so a damaged entry does not disable the action.
  auto builtIn = Shortcut::builtInDefault(action);
  auto dict = intListMap(read("shortcutsV2"));
  if (!dict) return builtIn;
  const Value* entry = dict->find(rawValue(action));
  if (!entry) return builtIn;
  // The unchecked dereference relies on intListMap accepting only dictionaries whose values are
  // all integer lists.
  IntList list = *intList(*entry);
  if (list.empty()) return std::nullopt;
  if (auto s = fromPair(list)) return s;
  return builtIn;
}

std::map<HotkeyAction, Shortcut> SettingsManager::shortcuts() const {
  std::map<HotkeyAction, Shortcut> out;
  for (HotkeyAction a : kAllHotkeyActions)
    if (auto s = shortcut(a)) out[a] = *s;
  return out;
}

void SettingsManager::store(const std::optional<IntList>& keys, HotkeyAction action) {
  Dict dict = intListMap(read("shortcutsV2")).value_or(Dict{});
  std::string raw(rawValue(action));
  // A key equal to the default is erased like an absent one, so the action keeps following the
  // default. An empty list is stored as it is, unless the default is itself empty.
  if (keys && *keys != defaultList(action))
    dict.set(raw, intListValue(*keys));
  else
    dict.erase(raw);
  defaults().set("shortcutsV2", std::move(dict));

  pushHotkeys();

  std::string extra;
  if (action == HotkeyAction::workspacePie)
    for (const Shortcut& s : moreWorkspacePieKeys()) extra += " + " + s.text(false);
  // Describes the request, not what was stored: passing the default pair explicitly logs its
  // numbers, and only an absent value logs "default".
  std::string value = !keys ? "default" : keys->empty() ? "off" : printedList(*keys);
  plat::logf(kLog, plat::Level::Default, "shortcut %{public}@: %{public}@%{public}@", raw, value,
             extra);
  post(shortcutsChanged);
}

std::vector<Shortcut> SettingsManager::moreWorkspacePieKeys() const {
  auto stored = intListList(read("workspacePieMoreKeys"));
  // A pair that is no shortcut (flags below zero, a key out of range) is left out.
  if (stored)
    std::erase_if(*stored, [](const IntList& p) { return p.size() == 2 && !fromPair(p); });
  // Stays absent when the workspace pie's own shortcut is off.
  std::optional<IntList> first;
  if (auto own = shortcut(HotkeyAction::workspacePie)) first = toPair(*own);
  std::vector<Shortcut> out;
  // The dereference holds because invalid pairs were removed above; it also needs more() to return
  // nothing but two-element lists.
  for (const IntList& pair : WorkspacePieKeys::more(stored, first)) out.push_back(*fromPair(pair));
  return out;
}

void SettingsManager::setWorkspacePieKeys(const std::vector<Shortcut>& keys) {
  std::vector<IntList> pairs;
  for (const Shortcut& s : keys) pairs.push_back(toPair(s));
  WorkspacePieKeys::Split split = WorkspacePieKeys::split(pairs);
  // The further keys are written before store() is called, since store() pushes and posts for both
  // parts. In the other order the hotkeys would be configured with the old further keys.
  if (!split.more.empty()) {
    Array more;
    for (const IntList& p : split.more) more.push_back(intListValue(p));
    defaults().set("workspacePieMoreKeys", std::move(more));
  } else {
    defaults().remove("workspacePieMoreKeys");
  }
  // With no first key the empty list is stored, which turns the shortcut off instead of restoring
  // its default.
  store(split.first.value_or(IntList{}), HotkeyAction::workspacePie);
}

std::optional<std::string> SettingsManager::refusal(int64_t key, uint64_t mods, HotkeyAction action,
                                                    std::optional<int> workspaceSlot) const {
  Shortcut recorded{key, mods};
  // Comparing with false lets an absent flag count as on, so Command-Tab is reserved until the
  // switcher is explicitly turned off. The app pie itself is exempt, as the window pie is in the
  // next test.
  if (action != HotkeyAction::appPie && storedBool("cmdTabAppPie") != false &&
      recorded == kCommandTab)
    return "Already used by " + std::string(kCommandTabOwner);
  if (action != HotkeyAction::windowPie && storedBool("windowPieSwitcher") != false &&
      recorded == windowSwitcherKey_)
    return "Already used by " + std::string(kNextWindowOwner);

  std::vector<Shortcut> more = moreWorkspacePieKeys();
  if (action == HotkeyAction::workspacePie) {
    std::vector<Shortcut> all;
    if (auto own = shortcut(HotkeyAction::workspacePie)) all.push_back(*own);
    all.insert(all.end(), more.begin(), more.end());
    // Slots count the pie's own shortcut first, then the further keys. With K0, K1, K2 and slot 1,
    // K1 is left out and K0 and K2 remain, so re-recording a key does not clash with its own old
    // value. When the own shortcut is off, slot 0 is the first further key. An absent or
    // out-of-range slot removes nothing.
    if (workspaceSlot && *workspaceSlot >= 0 && *workspaceSlot < static_cast<int>(all.size()))
      all.erase(all.begin() + *workspaceSlot);
    more = std::move(all);
  }
  return recorded.problem(action, shortcuts(), more);
}

// ---- Pie keys ----

const PieKeyMap& SettingsManager::pieKeyMap() const {
  // Decoded on the first call only. An absent key, a value that is not bytes or data that fails to
  // decode gives the default map. After that, a direct write to "pieKeysV1" goes unnoticed;
  // savePieKeys() replaces the cached map.
  if (!pieKeyMap_) {
    std::optional<StoredPieKeys> stored;
    if (auto v = read("pieKeysV1"))
      if (const Bytes* data = asBytes(*v)) stored = json::decode<StoredPieKeys>(*data);
    pieKeyMap_ = stored ? PieKeyMap(*stored) : PieKeyMap();
  }
  return *pieKeyMap_;
}

void SettingsManager::savePieKeys(const PieKeyMap& map, PieCommand changed) {
  pieKeyMap_ = map;
  StoredPieKeys stored = map.stored();
  // A map with nothing to store removes the key, so the next start gets the default map. The
  // changed command serves only the log line below.
  if (!stored.empty()) {
    if (auto data = json::encodeData(stored)) defaults().set("pieKeysV1", std::move(*data));
  } else {
    defaults().remove("pieKeysV1");
  }
  pushHotkeys();
  std::vector<std::string> bindings;
  for (const PieKeyBinding& b : map.bindings(changed)) bindings.push_back(bindingText(b));
  plat::logf(kLog, plat::Level::Default, "pie keys %{public}@: %{public}@", rawValue(changed),
             text::joined(bindings, ", "));
  post(shortcutsChanged);
}

std::optional<std::string> SettingsManager::pieKeyName(PieCommand command) const {
  const auto& bindings = pieKeyMap().bindings(command);
  if (bindings.empty()) return std::nullopt;
  return bindingText(bindings.front());
}

std::vector<PieKeyBinding> SettingsManager::pieShortcutKeys() const {
  std::vector<std::optional<Shortcut>> keys;
  if (windowPieSwitcher()) keys.push_back(windowSwitcherKey_);
  keys.push_back(shortcut(HotkeyAction::appPie));
  keys.push_back(shortcut(HotkeyAction::workspacePie));
  keys.push_back(shortcut(HotkeyAction::windowPie));
  for (const Shortcut& s : moreWorkspacePieKeys()) keys.push_back(s);
  std::vector<PieKeyBinding> out;
  // Shortcuts that are off are absent here, and a negative key is no key code that a pie key could
  // share.
  for (const auto& k : keys)
    if (k && k->key >= 0) out.push_back(PieKeyBinding::normalized(k->key, k->mods));
  return out;
}

std::vector<Shortcut> SettingsManager::takenKeys(HotkeyAction action) const {
  std::vector<Shortcut> keys = openKeys(action);
  if (action == HotkeyAction::workspacePie) {
    std::vector<Shortcut> more = moreWorkspacePieKeys();
    keys.insert(keys.end(), more.begin(), more.end());
  }
  // The stored shortcut supplies only the modifiers: each digit key is paired with them and
  // checked on its own. The modifiers are copied out before the list is cleared, and a shortcut
  // that is off leaves the list empty.
  if (action == HotkeyAction::workspaceNumber && !keys.empty()) {
    const uint64_t mods = keys.front().mods;
    keys.clear();
    for (const auto& [digit, n] : Shortcut::digitKeys()) keys.push_back({digit, mods});
  }
  const std::set<std::pair<int64_t, uint64_t>> taken = StoreCalls::hotkeyTakenKeys();
  // Key and modifiers must both match exactly for a shortcut to count as taken.
  std::erase_if(keys, [&taken](const Shortcut& s) { return !taken.contains({s.key, s.mods}); });
  return keys;
}

void SettingsManager::refreshWindowSwitcherKey() {
  Shortcut key = readMacWindowKey();
  if (key == windowSwitcherKey_) return;
  plat::logf(kLog, plat::Level::Default, "macOS's next-window key is now %{public}@",
             key.text(false));
  // Updated before the push and the notification, because refusal() and pieShortcutKeys() read
  // this member rather than asking macOS again.
  windowSwitcherKey_ = key;
  pushHotkeys();
  post(shortcutsChanged);
}

}  // namespace vemble
