// The migrations the store runs once at its creation, before anything else reads a setting: keys
// that are gone, renamed lists and flags, and the open keys of the window and app pies.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "input/core/PieKeyMap.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "store/SettingsManager.h"
#include "store/StoredValues.h"

namespace vemble {

using namespace stored;

// Rewrites old stored keys into the forms the getters read, in steps that each leave nothing to
// redo on the next start. The open-key step is guarded by its own flag and needs
// windowSwitcherKey_ to be filled in already. The last step prunes "shortcutsV2" on every run, so
// it also sees what the open-key step has just written.
void SettingsManager::migrate() {
  plat::Defaults& d = defaults();
  // The migrations move flags that hold a Bool, and leave a value of another type as it is.
  auto storedBool = [](std::string_view key) { return readWith(asBool, read(key)); };

  for (std::string_view obsolete :
       {"overrideCmdBtick", "cmdBtickHotkey", "overrideCmdTab", "cmdTabHotkey", "pieMenuHoldMode"})
    if (d.get(obsolete)) d.remove(obsolete);

  if (auto everywhere = stringList("everywhereBundleIDs")) {
    std::vector<std::string> pinned = pinnedBundleIDs();
    std::vector<std::string> merged = pinned;
    // With [A, B] pinned and [B, C] in the old list, the result is [A, B, C]: pinned order first,
    // then what is new.
    for (const auto& b : *everywhere)
      if (std::find(pinned.begin(), pinned.end(), b) == pinned.end()) merged.push_back(b);
    d.set("pinnedBundleIDs", stringListValue(merged));
    d.remove("everywhereBundleIDs");
  }

  // A Bool already under the new key wins; the old key goes either way.
  if (auto experimental = storedBool("cmdTabAppPieExperimental")) {
    if (!storedBool("cmdTabAppPie")) d.set("cmdTabAppPie", *experimental);
    d.remove("cmdTabAppPieExperimental");
  }

  if (!storedBool("openKeysMigrated").value_or(false)) {
    Dict dict = intListMap(read("shortcutsV2")).value_or(Dict{});
    // Stays absent when there is no entry, which differs from an empty list, the stored form of
    // "off".
    std::optional<IntList> storedWindow;
    if (const Value* w = dict.find("windowPie")) storedWindow = intList(*w);
    auto result = OpenKeysMigration::window(storedWindow, toPair(windowSwitcherKey_));
    if (!storedBool("windowPieSwitcher")) d.set("windowPieSwitcher", result.switcher);
    // No other key is written as [], because a missing entry would bring back the built-in
    // default.
    dict.set("windowPie", intListValue(result.other.value_or(IntList{})));
    if (const Value* app = dict.find("appPie"); app && intList(*app) == toPair(kCommandTab)) {
      dict.erase("appPie");
      if (storedBool("cmdTabAppPie") == false) d.set("cmdTabAppPie", true);
    }
    d.set("shortcutsV2", dict);
    if (auto windowDelay = read("windowPieDelay"); windowDelay && asDouble(*windowDelay)) {
      d.set("windowPieDelay", *windowDelay);
    } else if (auto appDelay = readWith(asDouble, read("cmdTabPieDelay"))) {
      d.set("windowPieDelay", *appDelay);
    }
    // Set after the values above, so a run cut short before this point is repeated.
    d.set("openKeysMigrated", true);
    plat::logf(kLog, plat::Level::Default,
               "open keys migrated: next-window switcher %{public}@, window pie's other key "
               "%{public}@",
               result.switcher ? "on" : "off", result.other ? printedList(*result.other) : "none");
  }

  // An entry equal to its default is dropped, the same rule store() keeps.
  if (auto dict = intListMap(read("shortcutsV2"))) {
    for (HotkeyAction a : kAllHotkeyActions) {
      const Value* entry = dict->find(rawValue(a));
      if (entry && intList(*entry) == defaultList(a)) dict->erase(rawValue(a));
    }
    d.set("shortcutsV2", std::move(*dict));
  }
}

}  // namespace vemble
