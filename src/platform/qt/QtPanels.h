#pragma once

// Our own panels as real windows: override-redirect top-level Qt windows stacked by us among
// themselves and above other applications' windows, drawn through the canvas. With a compositing
// manager they are per-pixel translucent; without one their shape is cut to the content's opaque
// pixels (XShape) so that nothing clear shows as black.

#include <functional>
#include <map>
#include <memory>

#include "platform/Clock.h"
#include "platform/PanelAnimator.h"
#include "platform/Panels.h"
#include "platform/RunLoop.h"

namespace vemble::plat::qt {

class QtPanels final : public Panels {
 public:
  // `reduceMotion`: the system look's setting, asked as each animation starts.
  QtPanels(Clock& clock, MainLoop& main, std::function<bool()> reduceMotion = {});
  ~QtPanels() override;

  std::unique_ptr<Panel> make(const PanelSpec& spec) override;
  gfx::Canvas& measuring() override;
  bool blends(const Panel& panel) override { return compositing(panel.number()); }
  Animator& animator() { return animator_; }
  // Whether a compositing manager runs on the display's default X screen.
  static bool compositing();
  // Whether one runs on the X screen of that window (a panel's number is its window); asked at
  // each panel's showing.
  static bool compositing(WindowID window);

 private:
  class QtPanel;
  friend class QtPanel;
  // Restacks our visible panels: each level above the lower ones, children beside their parents.
  void restack();

  Clock& clock_;
  PanelAnimator animator_;
  std::unique_ptr<gfx::Canvas> measuring_;
  std::map<WindowID, QtPanel*> live_;
  uint64_t order_ = 0;
};

}  // namespace vemble::plat::qt
