#pragma once

#include <optional>
#include <vector>

#include "base/Geometry.h"
#include "base/Ids.h"
#include "platform/Apps.h"
#include "store/Upcall.h"

namespace vemble {

// What the window tracker asks of the subsystems above it.
struct TrackerCalls {
  // Whether only one workspace shows windows, written into the hotkey manager under its lock.
  static inline Upcall<void(bool)> hotkeySoloWorkspace;
  // Starts the switch display at the tracker's start.
  static inline Upcall<void()> startSwitchDisplay;

  // The covers over parked windows: started with the tracker, refreshed when a window moves or
  // resizes. Unconnected, there are none.
  static inline Upcall<void()> startParkCover{[] {}};
  static inline Upcall<void()> parkCoverNeedsRefresh{[] {}};

  // The launch cover over an application opening a window here. Unconnected, none is shown.
  // Shows it over the rectangles; true when shown.
  static inline Upcall<bool(const plat::AppInfo&, const std::vector<Rect>&)> launchCoverShow{
      [](const plat::AppInfo&, const std::vector<Rect>&) { return false; }};
  // A window of the covered process appeared (where, when known).
  static inline Upcall<void(Pid, const std::optional<Rect>&)> launchCoverWindowAppeared{
      [](Pid, const std::optional<Rect>&) {}};
  static inline Upcall<void(Pid)> launchCoverActivated{[](Pid) {}};
  // Dismissed unless its application activates within the time.
  static inline Upcall<void(double)> launchCoverExpectActivation{[](double) {}};
  static inline Upcall<void()> launchCoverDismiss{[] {}};
};

}  // namespace vemble
