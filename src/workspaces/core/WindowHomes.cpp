#include "workspaces/core/WindowHomes.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace vemble {

std::span<const Uuid> WindowHomes::several(WindowID wid) const {
  return several_.at(wid);
}

void WindowHomes::add(WindowID wid, const Uuid& in) {
  if (Slot* s = find(wid)) {
    if (s->count == 1) {
      if (s->home == in) return;
      several_[wid] = {s->home, in};
      s->count = 2;
      return;
    }
    std::vector<Uuid>& set = several_.at(wid);
    if (std::find(set.begin(), set.end(), in) != set.end()) return;
    set.push_back(in);
    s->count = static_cast<uint32_t>(set.size());
    return;
  }
  if ((used_ + 1) * 2 > slots_.size()) grow();
  const size_t mask = slots_.size() - 1;
  size_t i = start(wid);
  while (slots_[i].count != 0) i = (i + 1) & mask;
  slots_[i] = Slot{wid, 1, in};
  ++used_;
}

void WindowHomes::remove(WindowID wid, const Uuid& from) {
  Slot* s = find(wid);
  if (!s) return;
  if (s->count == 1) {
    if (s->home == from) vacate(s);
    return;
  }
  auto it = several_.find(wid);
  std::vector<Uuid>& set = it->second;
  std::erase(set, from);
  s->count = static_cast<uint32_t>(set.size());
  if (set.size() == 1) {
    s->home = set.front();
    several_.erase(it);
  }
}

void WindowHomes::erase(WindowID wid) {
  Slot* s = find(wid);
  if (!s) return;
  if (s->count > 1) several_.erase(wid);
  vacate(s);
}

void WindowHomes::clear() {
  std::fill(slots_.begin(), slots_.end(), Slot{});
  used_ = 0;
  several_.clear();
}

void WindowHomes::grow() {
  std::vector<Slot> old = std::move(slots_);
  const size_t size = old.empty() ? 16 : old.size() * 2;
  slots_.assign(size, Slot{});
  shift_ = 64 - std::countr_zero(size);
  const size_t mask = size - 1;
  for (const Slot& s : old) {
    if (s.count == 0) continue;
    size_t i = start(s.wid);
    while (slots_[i].count != 0) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

void WindowHomes::vacate(Slot* slot) {
  const size_t mask = slots_.size() - 1;
  size_t hole = static_cast<size_t>(slot - slots_.data());
  for (size_t i = (hole + 1) & mask; slots_[i].count != 0; i = (i + 1) & mask) {
    // A slot may fill the hole when its run starts at or before the hole, cyclically.
    const size_t home = start(slots_[i].wid);
    if (((i - home) & mask) >= ((i - hole) & mask)) {
      slots_[hole] = slots_[i];
      hole = i;
    }
  }
  slots_[hole] = Slot{};
  --used_;
}

}  // namespace vemble
