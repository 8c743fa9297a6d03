#pragma once

// What the settings store's files share: the log category, the stored value shapes (integer lists,
// maps of them, string lists) read and written through the application's user defaults, the
// posting of the store's notifications and the one assignment under the hotkey manager's lock.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Value.h"
#include "platform/Defaults.h"
#include "platform/Notifications.h"
#include "platform/Platform.h"
#include "store/Shortcut.h"

namespace vemble::stored {

inline constexpr std::string_view kLog = "Settings";

using IntList = std::vector<int64_t>;

inline constexpr Shortcut kCommandTab = kAppSwitcherKey;

inline std::optional<Value> read(std::string_view key) {
  return plat::defaults().get(key);
}

// A list whose every element is an integer.
inline std::optional<IntList> intList(const Value& v) {
  const Array* a = asArray(v);
  if (!a) return std::nullopt;
  IntList out;
  for (const Value& e : *a) {
    auto n = asInt(e);
    if (!n) return std::nullopt;
    out.push_back(*n);
  }
  return out;
}

inline Value intListValue(const IntList& list) {
  Array a;
  for (int64_t n : list) a.emplace_back(n);
  return a;
}

// A map whose every value is an integer list (order kept); absent when any value is not.
inline std::optional<Dict> intListMap(const std::optional<Value>& v) {
  if (!v) return std::nullopt;
  const Dict* d = asDict(*v);
  if (!d) return std::nullopt;
  for (const auto& e : *d)
    if (!intList(e.value)) return std::nullopt;
  return *d;
}

inline Value stringListValue(const std::vector<std::string>& list) {
  Array a;
  for (const auto& s : list) a.emplace_back(s);
  return a;
}

inline Value stringListValue(const std::set<std::string>& set) {
  return stringListValue(std::vector<std::string>(set.begin(), set.end()));
}

inline std::optional<std::vector<std::string>> stringList(std::string_view key) {
  return readWith(asStringArray, read(key));
}

// The built-in default shortcuts as stored lists.
inline IntList defaultList(HotkeyAction action) {
  auto s = Shortcut::builtInDefault(action);
  if (!s) return {};
  return {s->key, static_cast<int64_t>(s->mods)};
}

inline IntList toPair(const Shortcut& s) {
  return {s.key, static_cast<int64_t>(s.mods)};
}

inline void post(std::string_view name) {
  plat::notes().post(std::string(name));
}

}  // namespace vemble::stored
