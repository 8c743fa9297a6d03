/*
 * Tracks which workspaces each window belongs to. A single home sits in the window's entry in
 * homes_; from the second on, the full list is in several_. Each change must keep both in step:
 * count equals the number of homes, and a list exists only while count is above 1.
 */
#include "workspaces/core/WindowHomes.h"

#include <algorithm>

namespace vemble {

std::span<const Uuid> WindowHomes::several(WindowID wid) const {
  // Meant for a window with more than one home; a single home has no list here.
  return several_.at(wid);
}

void WindowHomes::add(WindowID wid, const Uuid& in) {
  auto [h, added] = homes_.insert(wid, Held{1, in});
  if (added) return;
  if (h->count == 1) {
    if (h->home == in) return;
    several_[wid] = {h->home, in};
    h->count = 2;
    return;
  }
  std::vector<Uuid>& set = several_.at(wid);
  if (std::find(set.begin(), set.end(), in) != set.end()) return;
  set.push_back(in);
  h->count = static_cast<uint32_t>(set.size());
}

void WindowHomes::remove(WindowID wid, const Uuid& from) {
  Held* h = homes_.find(wid);
  if (!h) return;
  if (h->count == 1) {
    if (h->home == from) homes_.erase(wid);
    return;
  }
  auto it = several_.find(wid);
  std::vector<Uuid>& set = it->second;
  std::erase(set, from);
  h->count = static_cast<uint32_t>(set.size());
  if (set.size() == 1) {
    // The remaining home may not be the one stored first: {A, B} without A must leave B. It is
    // copied before the list it lives in is erased.
    h->home = set.front();
    several_.erase(it);
  }
}

void WindowHomes::erase(WindowID wid) {
  const Held* h = homes_.find(wid);
  if (!h) return;
  if (h->count > 1) several_.erase(wid);
  homes_.erase(wid);
}

void WindowHomes::clear() {
  homes_.clear();
  several_.clear();
}

}  // namespace vemble
