#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pie/core/PieModel.h"

namespace vemble {

// The slot book's decisions: the remembered order of each pie's item keys, and how a new build of
// the pie is laid out in it. The order only permutes items within a page; the builder's order
// decides the page.
namespace SlotOrder {

inline constexpr size_t kCap = 40;
using Orders = std::map<std::string, std::vector<std::string>>;

// The items with repeated keys dropped, the first of each key kept.
std::vector<PieItem> unique(const std::vector<PieItem>& items);

struct Laid {
  std::vector<std::string> remembered;  // the context's list after this build
  std::vector<std::string> shown;       // the ring keys as laid out, all pages in ring order
};
// Lays out the (unique) ring keys in the builder's order over the remembered list: new keys go
// to the end; past the cap the frontmost keys of absent items are forgotten.
Laid lay(const std::vector<std::string>& remembered, const std::vector<std::string>& ringKeys);

// Moves the key shown at `from` to the remembered place of the key shown at `to`; absent when an
// index is outside the shown layout or a key is not remembered.
std::optional<std::vector<std::string>> move(const std::vector<std::string>& remembered,
                                             const std::vector<std::string>& shown, int from,
                                             int to);

// What is stored: the lists of "app|…" and "window|…" contexts of live workspaces, without the
// practice builds' own bundle identifiers.
Orders storable(const Orders& orders, const std::set<std::string>& liveWorkspaces,
                const std::set<std::string>& practiceBundleIDs);

}  // namespace SlotOrder

}  // namespace vemble
