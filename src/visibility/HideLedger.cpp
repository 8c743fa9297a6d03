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
  // The hidden and the unhiding applications in pid order, a pid in both once, as hidden.
  hiddenList_.clear();
  auto h = hidden_.begin();
  auto u = unhiding_.begin();
  while (h != hidden_.end() || u != unhiding_.end()) {
    if (u == unhiding_.end() || (h != hidden_.end() && h->first <= u->first)) {
      if (u != unhiding_.end() && u->first == h->first) ++u;
      hiddenList_.push_back({h->first, h->second});
      ++h;
    } else {
      hiddenList_.push_back({u->first, u->second});
      ++u;
    }
  }
  plat::Defaults& defaults = plat::defaults();
  if (parks.empty() && hiddenList_.empty()) {
    defaults.remove(kRecordKey);
    encoder_.clear();
    parks.clearChanged();
    return;
  }
  // A switch writes the record twice with thousands of windows parked: only the windows whose
  // records changed since the last write are encoded again. A write that fails keeps the changes
  // for the next one.
  std::optional<Bytes> data = encoder_.encode(parks.all(), parks.changed(), hiddenList_);
  if (!data) return;
  parks.clearChanged();
  defaults.set(kRecordKey, std::move(*data));
}

}  // namespace vemble
