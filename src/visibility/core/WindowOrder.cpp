#include "visibility/core/WindowOrder.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace vemble::WindowOrder {

void sortByWindow(std::vector<uint64_t>& keys, std::vector<uint64_t>& scratch) {
  const size_t n = keys.size();
  // A short list is sorted whole: the counting passes below cost more than it does. With the low
  // halves ascending as given, sorting whole keys is sorting by window, stably.
  constexpr size_t kShort = 64;
  if (n <= kShort) {
    std::sort(keys.begin(), keys.end());
    return;
  }
  // One counting pass per byte of the window, lowest first; each keeps the order of the last. A
  // byte that is the same in every key needs none.
  uint64_t differ = 0;
  for (uint64_t k : keys) differ |= k ^ keys.front();
  scratch.resize(n);
  for (int shift = 32; shift < 64; shift += 8) {
    auto digit = [shift](uint64_t k) { return static_cast<size_t>(k >> shift) & 0xff; };
    if (digit(differ) == 0) continue;
    std::array<size_t, 256> start{};
    for (uint64_t k : keys) ++start[digit(k)];
    size_t sum = 0;
    for (size_t& s : start) {
      const size_t count = s;
      s = sum;
      sum += count;
    }
    for (uint64_t k : keys) scratch[start[digit(k)]++] = k;
    keys.swap(scratch);
  }
}

}  // namespace vemble::WindowOrder
