#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "base/Geometry.h"
#include "base/Ids.h"
#include "base/Lifetime.h"
#include "platform/Apps.h"
#include "platform/Panels.h"
#include "platform/RunLoop.h"

namespace vemble {

// The icon panel that covers an application opening a window in the active workspace until the
// window lands: a floating rounded panel in the window background colour with the application's
// icon in its middle. When the window appears the panel morphs into its frame while fading out;
// otherwise it fades out in place, at the latest 2 s after it was shown.
//
// Main thread only.
class LaunchCover {
 public:
  LaunchCover() = default;
  ~LaunchCover();
  LaunchCover(const LaunchCover&) = delete;
  LaunchCover& operator=(const LaunchCover&) = delete;

  // The program's single instance, created on first use.
  static LaunchCover& shared();

  // Shows the icon over the union of the rectangles (window-server space), clipped to the visible
  // frame of the screen they meet; true when a cover is shown. A region of 80 pt or less in
  // either direction is refused.
  bool show(const plat::AppInfo& app, const std::vector<Rect>& over);
  // A window of the covered process appeared at `frame` (none: where is not known).
  void windowAppeared(Pid pid, const std::optional<Rect>& frame);
  // An application activated.
  void noteActivation(Pid pid);
  // Dismisses the cover unless its application activates within the time.
  void expectActivation(double within);
  void dismiss();

  // The cover window while it is ordered in (diagnostics).
  std::optional<WindowID> window() const;

 private:
  void makePanel();
  void fade(const std::optional<Rect>& target);
  double primaryHeight() const;

  std::unique_ptr<plat::Panel> panel_;
  std::optional<Pid> pid_;
  std::shared_ptr<plat::WorkItem> timeout_, activationCheck_;
  bool activated_ = false;
  Lifetime alive_;
};

}  // namespace vemble
