/*
 * Keeps a set of bundle identifiers per workspace in memory and moves it to and from the defaults
 * store. The changing methods touch only the map and report whether it changed, so a caller can
 * tell when `save` is needed. No workspace is left with an empty set, so an empty map means
 * nothing is hidden anywhere.
 */
#include "visibility/HiddenHereSets.h"

#include <iterator>
#include <utility>

#include "base/Value.h"
#include "platform/Defaults.h"
#include "platform/Platform.h"

namespace vemble {

namespace {

constexpr std::string_view kHiddenHereKey = "hiddenHereV1";

}  // namespace

HiddenHereSets HiddenHereSets::load() {
  HiddenHereSets out;
  auto stored = plat::defaults().get(kHiddenHereKey);
  const Dict* dict = stored ? asDict(*stored) : nullptr;
  if (!dict) return out;
  for (const auto& e : *dict) {
    auto bundles = asStringArray(e.value);
    // A value of the wrong type discards the sets read so far too, whereas a key that is no UUID
    // or an empty list skips just that entry.
    if (!bundles) return {};
    auto id = Uuid::parse(e.key);
    if (!id || bundles->empty()) continue;
    out.sets_[*id].insert(bundles->begin(), bundles->end());
  }
  return out;
}

bool HiddenHereSets::contains(std::string_view bundleID, const Uuid& in) const {
  auto it = sets_.find(in);
  return it != sets_.end() && it->second.contains(std::string(bundleID));
}

bool HiddenHereSets::add(const Uuid& in, std::string bundleID) {
  return sets_[in].insert(std::move(bundleID)).second;
}

bool HiddenHereSets::remove(std::string_view bundleID, const Uuid& in) {
  auto it = sets_.find(in);
  if (it == sets_.end() || it->second.erase(std::string(bundleID)) == 0) return false;
  // Dropping the emptied set lets `empty` and `save` judge by the map alone.
  if (it->second.empty()) sets_.erase(it);
  return true;
}

bool HiddenHereSets::removeEverywhere(std::string_view bundleID) {
  bool removed = false;
  for (auto it = sets_.begin(); it != sets_.end();) {
    removed |= it->second.erase(std::string(bundleID)) > 0;
    // Erasing invalidates the iterator, so the loop goes on from the one `erase` returns.
    it = it->second.empty() ? sets_.erase(it) : std::next(it);
  }
  return removed;
}

bool HiddenHereSets::dropWorkspace(const Uuid& workspace) {
  return sets_.erase(workspace) > 0;
}

bool HiddenHereSets::keepWorkspaces(const std::set<Uuid>& existing) {
  return std::erase_if(sets_, [&](const auto& e) { return !existing.contains(e.first); }) > 0;
}

void HiddenHereSets::save() const {
  if (sets_.empty()) {
    plat::defaults().remove(kHiddenHereKey);
    return;
  }
  Dict dict;
  for (const auto& [workspace, bundles] : sets_) {
    Array list(bundles.begin(), bundles.end());  // a std::set is already in order
    dict.set(workspace.string(), std::move(list));
  }
  plat::defaults().set(kHiddenHereKey, std::move(dict));
}

}  // namespace vemble
