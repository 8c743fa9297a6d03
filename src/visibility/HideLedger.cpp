#include "visibility/HideLedger.h"

#include <optional>
#include <utility>
#include <vector>

#include "platform/Defaults.h"
#include "platform/Platform.h"

namespace vemble {

std::optional<std::string> HideLedger::takeHidden(Pid pid) {
  auto it = hidden_.find(pid);
  if (it == hidden_.end()) return std::nullopt;
  std::string bundleID = std::move(it->second);
  hidden_.erase(it);
  return bundleID;
}

void HideLedger::dropHiddenIf(const std::function<bool(Pid, const std::string&)>& drop) {
  std::erase_if(hidden_, [&](const auto& e) { return drop(e.first, e.second); });
}

void HideLedger::resetTo(std::map<Pid, std::string> hidden) {
  hidden_ = std::move(hidden);
  unhiding_.clear();
}

void HideLedger::write(ParkRegistry& parks) {
  std::map<Pid, std::string> hidden = hidden_;
  for (const auto& [pid, bundleID] : unhiding_) hidden.emplace(pid, bundleID);  // hidden wins
  plat::Defaults& defaults = plat::defaults();
  if (parks.empty() && hidden.empty()) {
    defaults.remove(kRecordKey);
    encoder_.clear();
    parks.clearChanged();
    return;
  }
  std::vector<RecoveryRecord::HiddenApp> hiddenList;
  for (const auto& [pid, bundleID] : hidden) hiddenList.push_back({pid, bundleID});
  // A switch writes the record twice with thousands of windows parked: only the windows whose
  // records changed since the last write are encoded again. A write that fails keeps the changes
  // for the next one.
  std::optional<Bytes> data = encoder_.encode(parks.all(), parks.changed(), hiddenList);
  if (!data) return;
  parks.clearChanged();
  defaults.set(kRecordKey, std::move(*data));
}

}  // namespace vemble
