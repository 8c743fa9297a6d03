#pragma once

#include <optional>
#include <vector>

#include "base/Geometry.h"
#include "base/Ids.h"
#include "platform/Apps.h"

namespace vemble {

// The icon panel that covers an application opening a window in the active workspace until the
// window lands.
//
// For now this is the service's face only: no cover is ever shown, so every operation that acts
// on a shown cover does nothing. The cover comes with its own subsystem.
//
// Main thread only.
class LaunchCover {
 public:
  LaunchCover() = default;
  LaunchCover(const LaunchCover&) = delete;
  LaunchCover& operator=(const LaunchCover&) = delete;

  // The program's single instance, created on first use.
  static LaunchCover& shared();

  // Shows the icon over the union of the rectangles; true when shown. For now: never shown.
  bool show(const plat::AppInfo& /*app*/, const std::vector<Rect>& /*over*/) { return false; }
  // A window of the covered process appeared.
  void windowAppeared(Pid /*pid*/, const std::optional<Rect>& /*frame*/) {}
  // An application activated.
  void noteActivation(Pid /*pid*/) {}
  // Dismisses the cover unless its application activates within the time.
  void expectActivation(double /*within*/) {}
  void dismiss() {}
};

}  // namespace vemble
