#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace vemble {

// The nodes of a map's entries that left, kept for the next entries: where entries come and go by
// the hundred (a switch parks one workspace's windows and brings back another's), a new entry
// takes a kept node instead of allocating one.
template <class Map, size_t Limit = 1024>
class SpareNodes {
 public:
  // Puts key → value at `hint`, where `map` has no entry for `key` (lower_bound's answer).
  typename Map::iterator insert(Map& map, typename Map::const_iterator hint,
                                typename Map::key_type key, typename Map::mapped_type value) {
    if (spare_.empty()) return map.emplace_hint(hint, std::move(key), std::move(value));
    typename Map::node_type node = std::move(spare_.back());
    spare_.pop_back();
    node.key() = std::move(key);
    node.mapped() = std::move(value);
    return map.insert(hint, std::move(node));
  }
  // Keeps an extracted entry's node, up to the limit; its value stays until the node is reused.
  void keep(typename Map::node_type node) {
    if (spare_.size() < Limit) spare_.push_back(std::move(node));
  }

 private:
  std::vector<typename Map::node_type> spare_;
};

}  // namespace vemble
