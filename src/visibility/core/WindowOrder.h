#pragma once

#include <cstdint>
#include <vector>

#include "base/Ids.h"

// Lists keyed by window sorted without moving whole entries: each entry is one number, the window
// in its high half and what the caller keeps with it (a position in another list, a flag) in its
// low half. Pure.
namespace vemble::WindowOrder {

inline uint64_t key(WindowID wid, uint32_t low) {
  return static_cast<uint64_t>(wid) << 32 | low;
}
inline WindowID window(uint64_t key) {
  return static_cast<WindowID>(key >> 32);
}
inline uint32_t low(uint64_t key) {
  return static_cast<uint32_t>(key);
}

// Sorts by window, the keys of one window kept in the order given (a stable sort by the high
// half), in time linear in the keys: a switch sorts a thousand windows several times over. The low
// halves must ascend in the order given (a position, a count), so that the keys sorted ascend
// whole. `scratch` is room it may use; the sorted keys are left in `keys`.
void sortByWindow(std::vector<uint64_t>& keys, std::vector<uint64_t>& scratch);

}  // namespace vemble::WindowOrder
