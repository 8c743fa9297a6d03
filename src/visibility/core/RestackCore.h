#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

// Which windows of a wanted stacking order must be raised. Pure.
namespace vemble::RestackCore {

// `live` and `wanted` run front to back. The answer is wanted[from ..< t], where wanted[t ..< n]
// is the longest tail already stacked in the wanted order in `live` (each entry strictly behind
// the one before it). Raising the answer from its last entry to its first leaves the first
// frontmost and the tail untouched. An entry missing from `live` ends the tail.
template <class T, class Hash = std::hash<T>>
std::vector<T> toRaise(const std::vector<T>& live, const std::vector<T>& wanted, size_t from) {
  const size_t n = wanted.size();
  if (from >= n) return {};
  std::unordered_map<T, size_t, Hash> position;
  position.reserve(live.size());
  for (size_t i = 0; i < live.size(); ++i) position.emplace(live[i], i);  // first index counts
  size_t t = n;
  for (size_t k = n; k-- > from;) {
    auto at = position.find(wanted[k]);
    if (at == position.end()) break;
    if (k + 1 < n) {
      auto behind = position.find(wanted[k + 1]);
      if (!(at->second < behind->second)) break;
    }
    t = k;
  }
  return std::vector<T>(wanted.begin() + static_cast<std::ptrdiff_t>(from),
                        wanted.begin() + static_cast<std::ptrdiff_t>(t));
}

}  // namespace vemble::RestackCore
