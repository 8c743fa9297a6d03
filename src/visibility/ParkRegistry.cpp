#include "visibility/ParkRegistry.h"

namespace vemble {

const ParkRegistry::ParkedWindow* ParkRegistry::find(WindowID wid) const {
  auto it = windows_.find(wid);
  return it == windows_.end() ? nullptr : &it->second;
}

std::optional<ParkRegistry::ParkedWindow> ParkRegistry::get(WindowID wid) const {
  if (const ParkedWindow* w = find(wid)) return *w;
  return std::nullopt;
}

void ParkRegistry::record(const ParkedWindow& window) {
  windows_[window.windowID] = window;
  changed_.push_back(window.windowID);
}

bool ParkRegistry::erase(WindowID wid) {
  if (!windows_.erase(wid)) return false;
  changed_.push_back(wid);
  return true;
}

size_t ParkRegistry::eraseIf(const std::function<bool(const ParkedWindow&)>& gone) {
  return std::erase_if(windows_, [&](const auto& e) {
    if (!gone(e.second)) return false;
    changed_.push_back(e.first);
    return true;
  });
}

bool ParkRegistry::remap(WindowID old, WindowID to) {
  auto it = windows_.find(old);
  if (it == windows_.end()) return false;
  ParkedWindow record = it->second;
  windows_.erase(it);
  record.windowID = to;
  windows_[to] = record;
  changed_.push_back(old);
  changed_.push_back(to);
  return true;
}

std::optional<WindowID> ParkRegistry::mainOf(Pid pid) const {
  auto it = mains_.find(pid);
  if (it == mains_.end()) return std::nullopt;
  return it->second;
}

const std::vector<double>& ParkRegistry::reparks(WindowID wid) {
  return reparks_[wid];
}

}  // namespace vemble
