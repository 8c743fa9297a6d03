#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/Assert.h"

namespace vemble {

// Numbers (window numbers, mostly) to values, in one flat table with the value in the slot: a
// look-up reads a slot or two, where a hash map fetches a node and a sorted list takes a dozen
// steps. Open addressing over a power of two at most half full; erasing moves the rest of a run
// back, so no slot is ever a tombstone. Every number is a key but kFree, which marks a free slot
// (-1: no window number is negative, and a comparison with it carries its number in one byte).
// A value's address holds until the next insert, erase or clear.
template <class Value>
class FlatNumberMap {
 public:
  static constexpr int64_t kFree = -1;

  size_t size() const { return used_; }
  bool empty() const { return used_ == 0; }

  const Value* find(int64_t key) const {
    if (used_ == 0) return nullptr;
    const size_t mask = slots_.size() - 1;
    for (size_t i = start(key);; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (s.key == kFree) return nullptr;
      if (s.key == key) return &s.value;
    }
  }
  Value* find(int64_t key) {
    return const_cast<Value*>(static_cast<const FlatNumberMap*>(this)->find(key));
  }

  // The value of `key`, and whether it was added now as `value` (a key held keeps its value).
  std::pair<Value*, bool> insert(int64_t key, Value value) {
    VEMBLE_ASSERT(key != kFree);
    if (slots_.empty()) grow();
    const size_t mask = slots_.size() - 1;
    size_t i = start(key);
    for (; slots_[i].key != kFree; i = (i + 1) & mask) {
      if (slots_[i].key == key) return {&slots_[i].value, false};
    }
    if ((used_ + 1) * 2 > slots_.size()) {
      grow();
      i = freeSlot(key);
    }
    slots_[i] = Slot{std::move(value), key};
    ++used_;
    return {&slots_[i].value, true};
  }

  // Whether the key was held.
  bool erase(int64_t key) {
    if (used_ == 0) return false;
    const size_t mask = slots_.size() - 1;
    size_t hole = start(key);
    for (;; hole = (hole + 1) & mask) {
      if (slots_[hole].key == kFree) return false;
      if (slots_[hole].key == key) break;
    }
    vacate(hole);
    return true;
  }

  // Drops the entries for which gone(key, value) holds; how many went.
  template <class Gone>
  size_t eraseIf(Gone gone) {
    size_t went = 0;
    for (size_t i = 0; i < slots_.size();) {
      // An entry moved into the slot just emptied is looked at in its turn: none not looked at
      // yet moves before it.
      if (slots_[i].key != kFree && gone(slots_[i].key, std::as_const(slots_[i].value))) {
        vacate(i);
        ++went;
      } else {
        ++i;
      }
    }
    return went;
  }

  // Keeps the room: a table refilled to the same size grows no more.
  void clear() {
    if (used_ == 0) return;
    std::fill(slots_.begin(), slots_.end(), Slot{});
    used_ = 0;
  }

 private:
  // The value first: its address is the slot's.
  struct Slot {
    Value value{};
    int64_t key = kFree;
  };

  size_t start(int64_t key) const {
    // Fibonacci hashing: numbers handed out in a row, and those of one client's range, spread
    // over the whole table.
    return static_cast<size_t>((static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  size_t freeSlot(int64_t key) const {
    const size_t mask = slots_.size() - 1;
    size_t i = start(key);
    while (slots_[i].key != kFree) i = (i + 1) & mask;
    return i;
  }
  // Empties the slot and moves the rest of its run back, so that no look-up stops short.
  void vacate(size_t hole) {
    const size_t mask = slots_.size() - 1;
    for (size_t i = (hole + 1) & mask; slots_[i].key != kFree; i = (i + 1) & mask) {
      // A slot may fill the hole when its run starts at or before the hole, cyclically.
      if (((i - start(slots_[i].key)) & mask) >= ((i - hole) & mask)) {
        slots_[hole] = std::move(slots_[i]);
        hole = i;
      }
    }
    slots_[hole] = Slot{};
    --used_;
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    const size_t size = old.empty() ? 16 : old.size() * 2;
    slots_.assign(size, Slot{});
    shift_ = 64 - std::countr_zero(size);
    for (Slot& s : old) {
      if (s.key != kFree) slots_[freeSlot(s.key)] = std::move(s);
    }
  }

  std::vector<Slot> slots_;  // a power of two in size, at most half full
  int shift_ = 64;           // 64 less the bits of the size
  size_t used_ = 0;
};

}  // namespace vemble
