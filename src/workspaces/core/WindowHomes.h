#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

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
    const Slot* s = find(wid);
    if (!s) return {};
    if (s->count == 1) return {&s->home, 1};
    return several(wid);
  }
  bool contains(WindowID wid) const { return find(wid) != nullptr; }
  size_t size() const { return used_; }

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
  struct Slot {
    WindowID wid = 0;
    uint32_t count = 0;  // workspaces holding the window; 0 marks a free slot
    Uuid home;           // the one workspace when count is 1
  };
  size_t start(WindowID wid) const {
    // Fibonacci hashing: window numbers handed out in a row spread over the table.
    return static_cast<size_t>((static_cast<uint64_t>(wid) * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  const Slot* find(WindowID wid) const {
    if (used_ == 0) return nullptr;
    const size_t mask = slots_.size() - 1;
    for (size_t i = start(wid);; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (s.count == 0) return nullptr;
      if (s.wid == wid) return &s;
    }
  }
  // The set of a window in more than one list.
  std::span<const Uuid> several(WindowID wid) const;
  Slot* find(WindowID wid) {
    return const_cast<Slot*>(static_cast<const WindowHomes*>(this)->find(wid));
  }
  void grow();
  // Empties the slot and moves later slots of its run back, so no lookup stops short.
  void vacate(Slot* slot);

  std::vector<Slot> slots_;  // a power of two in size, at most half full
  int shift_ = 64;           // 64 less the bits of the size
  size_t used_ = 0;
  // The sets of the windows in more than one list.
  std::unordered_map<WindowID, std::vector<Uuid>> several_;
};

}  // namespace vemble
