#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "base/FlatNumberMap.h"
#include "base/Ids.h"
#include "base/Uuid.h"

namespace vemble {

// The workspaces whose lists hold each window, as a set per window. The workspace of a window is
// asked for every window of every phase of a switch, so a window in one list (all of them, but
// for lists written by someone else) costs one slot of a flat table, probed from its number, with
// the workspace in the slot: no node and no list of its own to fetch. Windows in several lists
// keep their set beside the table.
class WindowHomes {
 public:
  // The window's workspaces, in no order; empty for a window in no list. Valid until the next
  // change.
  std::span<const Uuid> of(WindowID wid) const {
    const Held* h = homes_.find(wid);
    if (!h) return {};
    if (h->count == 1) return {&h->home, 1};
    return several(wid);
  }
  bool contains(WindowID wid) const { return homes_.find(wid) != nullptr; }
  size_t size() const { return homes_.size(); }

  // Adds the workspace to the window's set (nothing when it holds it already).
  void add(WindowID wid, const Uuid& in);
  // Takes the workspace out of the window's set; a window left with none is forgotten.
  void remove(WindowID wid, const Uuid& from);
  // The window is in no list.
  void erase(WindowID wid);
  // The window is in this list only.
  void assign(WindowID wid, const Uuid& to) {
    erase(wid);
    add(wid, to);
  }
  void clear();

 private:
  struct Held {
    uint32_t count = 0;  // workspaces holding the window
    Uuid home;           // the one workspace when count is 1
  };
  // The set of a window in more than one list.
  std::span<const Uuid> several(WindowID wid) const;

  FlatNumberMap<Held> homes_;
  // The sets of the windows in more than one list.
  std::unordered_map<WindowID, std::vector<Uuid>> several_;
};

}  // namespace vemble
