#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/Geometry.h"
#include "base/Ids.h"
#include "base/Uuid.h"
#include "store/Upcall.h"

namespace vemble {

// What the workspace model and its switch ask of window visibility (the layout of a switch and the
// hidden-here sets), which sits above the model and reads it. Unconnected, nothing is laid out,
// nothing is parked and no application is hidden here.
struct LayoutCalls {
  // Puts the target workspace on the screen; untracked windows join `claimUntrackedInto`.
  static inline Upcall<void(const Uuid&, const std::optional<Uuid>&, bool, bool)> applyLayout{
      [](const Uuid&, const std::optional<Uuid>&, bool, bool) {}};
  // A parked window's frame before it was parked.
  static inline Upcall<std::optional<Rect>(WindowID)> savedFrame{
      [](WindowID) -> std::optional<Rect> { return std::nullopt; }};
  // Where parking puts windows, against the displays now.
  static inline Upcall<bool(const Rect&)> isInParkZone{[](const Rect&) { return false; }};
  // 0.5 s after a switch: the Safari profile of the workspace left.
  static inline Upcall<void(const Uuid&)> rememberSafariProfile{[](const Uuid&) {}};

  // ---- The hidden-here sets ----
  // Drops the sets of workspaces that no longer exist.
  static inline Upcall<void()> pruneHiddenHere{[] {}};
  // Drops the workspace's set; false when it had none.
  static inline Upcall<bool(const Uuid&)> forgetHiddenHereIn{[](const Uuid&) { return false; }};
  // Takes the application out of every set.
  static inline Upcall<void(std::string_view)> forgetHiddenHere{[](std::string_view) {}};
  // Takes the application out of that one workspace's set.
  static inline Upcall<void(std::string_view, const Uuid&)> endHiddenHere{
      [](std::string_view, const Uuid&) {}};
};

}  // namespace vemble
