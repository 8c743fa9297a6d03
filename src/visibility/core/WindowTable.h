#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/Ids.h"

namespace vemble {

// Values keyed by window in one flat table probed from the window's number, in no order: a switch
// notes and looks up hundreds of windows at a time, which a node per window would scatter over
// the heap and allocate each time.
template <class V>
class WindowTable {
 public:
  size_t size() const { return used_; }
  bool empty() const { return used_ == 0; }
  bool contains(WindowID wid) const { return find(wid) != nullptr; }
  // Null when the window has no value; valid until the next change.
  const V* find(WindowID wid) const {
    const size_t i = indexOf(wid);
    return i == kNone ? nullptr : &slots_[i].value;
  }
  V* find(WindowID wid) {
    const size_t i = indexOf(wid);
    return i == kNone ? nullptr : &slots_[i].value;
  }
  // Sets the window's value, replacing an earlier one.
  V& put(WindowID wid, V value) {
    if (V* there = find(wid)) {
      *there = std::move(value);
      return *there;
    }
    if ((used_ + 1) * 2 > slots_.size()) grow();
    Slot& s = slots_[freeFor(wid)];
    s.wid = wid;
    s.used = true;
    s.value = std::move(value);
    ++used_;
    return s.value;
  }
  // True when the window had a value.
  bool erase(WindowID wid) {
    const size_t i = indexOf(wid);
    if (i == kNone) return false;
    vacate(i);
    return true;
  }
  // Drops the values for which gone(window, value) holds; how many went.
  template <class Gone>
  size_t eraseIf(Gone gone) {
    size_t went = 0;
    for (size_t i = 0; i < slots_.size();) {
      // A value moved into the slot just vacated is looked at in its turn: none not looked at yet
      // moves before it.
      if (slots_[i].used && gone(slots_[i].wid, slots_[i].value)) {
        vacate(i);
        ++went;
      } else {
        ++i;
      }
    }
    return went;
  }

 private:
  struct Slot {
    WindowID wid = 0;
    bool used = false;
    V value{};
  };
  static constexpr size_t kNone = ~size_t{0};

  size_t start(WindowID wid) const {
    // Fibonacci hashing: window numbers handed out in a row spread over the table.
    return static_cast<size_t>((static_cast<uint64_t>(wid) * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  size_t indexOf(WindowID wid) const {
    if (used_ == 0) return kNone;
    const size_t mask = slots_.size() - 1;
    for (size_t i = start(wid);; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (!s.used) return kNone;
      if (s.wid == wid) return i;
    }
  }
  size_t freeFor(WindowID wid) const {
    const size_t mask = slots_.size() - 1;
    size_t i = start(wid);
    while (slots_[i].used) i = (i + 1) & mask;
    return i;
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    const size_t size = old.empty() ? 16 : old.size() * 2;
    slots_.clear();
    slots_.resize(size);
    shift_ = 64 - std::countr_zero(size);
    for (Slot& s : old)
      if (s.used) slots_[freeFor(s.wid)] = std::move(s);
  }
  // Empties the slot and moves later slots of its run back, so that no look-up stops short.
  void vacate(size_t hole) {
    const size_t mask = slots_.size() - 1;
    for (size_t i = (hole + 1) & mask; slots_[i].used; i = (i + 1) & mask) {
      // A slot may fill the hole when its run starts at or before the hole, cyclically.
      const size_t home = start(slots_[i].wid);
      if (((i - home) & mask) >= ((i - hole) & mask)) {
        slots_[hole] = std::move(slots_[i]);
        hole = i;
      }
    }
    slots_[hole] = Slot{};
    --used_;
  }

  std::vector<Slot> slots_;  // a power of two in size, at most half full
  int shift_ = 64;           // 64 less the bits of the size
  size_t used_ = 0;
};

}  // namespace vemble
