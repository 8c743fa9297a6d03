#pragma once

// The screens family over the desktop model: the active displays, the screens in screen space with
// their visible frames, the screen of the key window and the pointer.

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/Screens.h"
#include "platform/sim/AppTable.h"
#include "platform/sim/DesktopContext.h"
#include "platform/sim/DisplayLayout.h"
#include "platform/sim/WindowStack.h"

namespace vemble::plat::sim {

class SimScreens final : public Screens {
 public:
  SimScreens(DesktopContext& ctx, DisplayLayout& layout, AppTable& apps, WindowStack& windows)
      : ctx_(ctx), layout_(layout), apps_(apps), windows_(windows) {}

  std::optional<std::vector<DisplayInfo>> activeDisplays(size_t max) override;
  DisplayID mainDisplay() override;
  std::vector<ScreenInfo> screens() override;
  // The display holding most of the frontmost application's key window.
  std::optional<size_t> mainScreen() override;
  ScreenPoint mouseLocation() override;

  // ---- Script ----
  void setDisplayListFails(bool fails) { displayListFails_ = fails; }

 private:
  DesktopContext& ctx_;
  DisplayLayout& layout_;
  AppTable& apps_;
  WindowStack& windows_;
  bool displayListFails_ = false;
};

}  // namespace vemble::plat::sim
