#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "base/Geometry.h"
#include "base/Ids.h"
#include "store/Upcall.h"

namespace vemble {

// What window visibility asks of the subsystems above it: the hooks of a switch into the covers
// over parked windows, called in the switch's order. Unconnected, a switch runs without covers.
struct VisibilityCalls {
  // Told, from an application's queue, the windows its moves are about to park. [any thread]
  using CoverSink = std::function<void(const std::vector<WindowID>&)>;

  // Before any window moves: the shown windows that land in a covered corner, in raising order.
  static inline Upcall<std::vector<WindowID>(const std::vector<std::pair<WindowID, Rect>>&,
                                             std::optional<WindowID>)>
      coverCornerIncoming{[](const std::vector<std::pair<WindowID, Rect>>&,
                             std::optional<WindowID>) { return std::vector<WindowID>{}; }};
  // After the write-ahead record: what is about to show and park (adding: a late application's).
  static inline Upcall<void(const std::vector<std::pair<WindowID, Rect>>&,
                            const std::vector<WindowID>&, bool)>
      coverWillShow{
          [](const std::vector<std::pair<WindowID, Rect>>&, const std::vector<WindowID>&, bool) {}};
  // Taken on the main thread before the move jobs start, handed to them; empty: nobody listens.
  static inline Upcall<CoverSink()> coverSink{[] { return CoverSink{}; }};
  // Between move slices and after focus was handed back: follows the windows sent so far.
  static inline Upcall<void()> coverServiceWatch{[] {}};
  // After the moves: the windows that went to their park positions.
  static inline Upcall<void(const std::vector<WindowID>&)> coverParked{
      [](const std::vector<WindowID>&) {}};
  // Refreshes the covers at once when they run.
  static inline Upcall<void()> coverRefreshNow{[] {}};
  // After focus was handed back, when nothing incoming was raised before the moves.
  static inline Upcall<void()> coverRaiseIncoming{[] {}};
};

}  // namespace vemble
