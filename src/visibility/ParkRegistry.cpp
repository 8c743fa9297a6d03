/*
 * Finds a window by binary search in a sorted list of window numbers, and its record at the same
 * place in a parallel list of pointers, where null marks a place without one. The records sit in a
 * deque, so places can shift while pointers to entries, the noted changes' among them, stay good.
 * Changes to a record adjust the counts, note the window for the next write and, when a record
 * left its place, may close up the lists.
 */
#include "visibility/ParkRegistry.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace vemble {

size_t ParkRegistry::placeOf(WindowID wid) const {
  return static_cast<size_t>(std::lower_bound(windows_.begin(), windows_.end(), wid) -
                             windows_.begin());
}

const ParkRegistry::ParkedWindow* ParkRegistry::find(WindowID wid) const {
  const size_t place = placeOf(wid);
  return at(place, wid) ? records_[place] : nullptr;
}

std::optional<ParkRegistry::ParkedWindow> ParkRegistry::get(WindowID wid) const {
  if (const ParkedWindow* w = find(wid)) return *w;
  return std::nullopt;
}

ParkRegistry::ParkedWindow& ParkRegistry::freshEntry() {
  if (spare_.empty()) return entries_.emplace_back();
  ParkedWindow& entry = *spare_.back();
  spare_.pop_back();
  return entry;
}

// Needs a record at that place. The entry keeps its old contents, so whoever takes it from
// freshEntry() must overwrite it.
void ParkRegistry::dropAt(size_t place) {
  ParkedWindow& entry = entryAt(place);
  extras_ -= entry.extra == true;
  spare_.push_back(&entry);
  records_[place] = nullptr;
  --count_;
}

void ParkRegistry::trim() {
  const size_t empty = windows_.size() - count_;
  // With 100 records, 1024 empty places stay and 1025 are dropped; with 2000 records it takes
  // 2001.
  if (empty <= std::max(count_, kEmptyFloor)) return;
  size_t kept = 0;
  for (size_t i = 0; i < windows_.size(); ++i) {
    if (!records_[i]) continue;
    windows_[kept] = windows_[i];
    records_[kept] = records_[i];
    ++kept;
  }
  windows_.resize(kept);
  records_.resize(kept);
}

void ParkRegistry::record(ParkedWindow window) {
  const WindowID wid = window.windowID;
  const bool extra = window.extra == true;
  const size_t place = placeOf(wid);
  if (!at(place, wid)) {
    const auto to = static_cast<std::ptrdiff_t>(place);
    windows_.insert(windows_.begin() + to, wid);
    records_.insert(records_.begin() + to, nullptr);
  }
  if (records_[place]) {
    extras_ -= records_[place]->extra == true;
  } else {
    records_[place] = &freshEntry();
    ++count_;
  }
  ParkedWindow& entry = entryAt(place);
  entry = std::move(window);
  extras_ += extra;
  changed_.push_back({wid, &entry});
}

bool ParkRegistry::erase(WindowID wid) {
  const size_t place = placeOf(wid);
  if (!at(place, wid) || !records_[place]) return false;
  dropAt(place);
  changed_.push_back({wid, nullptr});
  trim();
  return true;
}

size_t ParkRegistry::eraseIf(const std::function<bool(const ParkedWindow&)>& gone) {
  size_t went = 0;
  for (size_t i = 0; i < windows_.size(); ++i) {
    if (!records_[i] || !gone(*records_[i])) continue;
    dropAt(i);
    changed_.push_back({windows_[i], nullptr});
    ++went;
  }
  // Only after the loop: closing up the lists earlier would shift the places the index walks.
  trim();
  return went;
}

bool ParkRegistry::remap(WindowID old, WindowID to) {
  const size_t from = placeOf(old);
  if (!at(from, old) || !records_[from]) return false;
  // The entry keeps its address and only its place changes. A record already held under the new
  // number is replaced and its entry spared.
  ParkedWindow& entry = entryAt(from);
  records_[from] = nullptr;
  --count_;
  entry.windowID = to;
  size_t place = placeOf(to);
  if (!at(place, to)) {
    const auto at = static_cast<std::ptrdiff_t>(place);
    windows_.insert(windows_.begin() + at, to);
    records_.insert(records_.begin() + at, nullptr);
  }
  if (records_[place]) {
    ParkedWindow& there = entryAt(place);
    extras_ -= there.extra == true;
    spare_.push_back(&there);
  } else {
    ++count_;
  }
  records_[place] = &entry;
  changed_.push_back({old, nullptr});
  changed_.push_back({to, &entry});
  trim();
  return true;
}

std::optional<WindowID> ParkRegistry::mainOf(Pid pid) const {
  auto it = mains_.find(pid);
  if (it == mains_.end()) return std::nullopt;
  return it->second;
}

const std::vector<double>& ParkRegistry::reparks(WindowID wid) {
  // Adds an empty list for a window that has none, so that there is something to refer to.
  return reparks_[wid];
}

}  // namespace vemble
