/*
 * Erases a settings domain but carries a fixed set of keys across, by copying those entries out,
 * removing everything and writing them back.
 */
#include "app/core/ResetCore.h"

#include <algorithm>

namespace vemble::ResetCore {

const std::set<std::string>& keptKeys() {
  static const std::set<std::string> keys = {"recoveryStateV2", "frozenV1", "linkBrowser"};
  return keys;
}

std::vector<std::string> erase(Defaults& defaults, std::string_view domain) {
  Dict stored = defaults.persistentDomain(domain).value_or(Dict{});
  std::vector<DictEntry> kept;
  for (const DictEntry& e : stored)
    if (keptKeys().contains(e.key)) kept.push_back(e);
  // The kept entries must be copied before this call; a domain that does not exist reads as empty
  // and gives no names.
  defaults.removePersistentDomain(domain);
  for (const DictEntry& e : kept) defaults.set(e.key, e.value);
  std::vector<std::string> names;
  for (const DictEntry& e : kept) names.push_back(e.key);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace vemble::ResetCore
