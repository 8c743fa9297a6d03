#include "visibility/ParkRegistry.h"

#include <utility>

namespace vemble {

const ParkRegistry::ParkedWindow* ParkRegistry::find(WindowID wid) const {
  auto it = windows_.find(wid);
  return it == windows_.end() ? nullptr : &it->second;
}

std::optional<ParkRegistry::ParkedWindow> ParkRegistry::get(WindowID wid) const {
  if (const ParkedWindow* w = find(wid)) return *w;
  return std::nullopt;
}

void ParkRegistry::record(ParkedWindow window) {
  const WindowID wid = window.windowID;
  const bool extra = window.extra == true;
  auto it = windows_.lower_bound(wid);
  if (it == windows_.end() || it->first != wid) {
    it = spare_.insert(windows_, it, wid, std::move(window));
  } else {
    extras_ -= it->second.extra == true;
    it->second = std::move(window);
  }
  extras_ += extra;
  changed_.push_back({wid, &it->second});
}

bool ParkRegistry::erase(WindowID wid) {
  auto it = windows_.find(wid);
  if (it == windows_.end()) return false;
  extras_ -= it->second.extra == true;
  spare_.keep(windows_.extract(it));
  changed_.push_back({wid, nullptr});
  return true;
}

size_t ParkRegistry::eraseIf(const std::function<bool(const ParkedWindow&)>& gone) {
  return std::erase_if(windows_, [&](const auto& e) {
    if (!gone(e.second)) return false;
    extras_ -= e.second.extra == true;
    changed_.push_back({e.first, nullptr});
    return true;
  });
}

bool ParkRegistry::remap(WindowID old, WindowID to) {
  auto it = windows_.find(old);
  if (it == windows_.end()) return false;
  ParkedWindow record = it->second;
  windows_.erase(it);
  record.windowID = to;
  if (auto there = windows_.find(to); there != windows_.end())
    extras_ -= there->second.extra == true;
  ParkedWindow& moved = windows_[to];
  moved = std::move(record);
  changed_.push_back({old, nullptr});
  changed_.push_back({to, &moved});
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
