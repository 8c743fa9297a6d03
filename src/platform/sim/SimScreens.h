#pragma once

// The screens family over the desktop model: the active displays, the screens in screen space with
// their visible frames, the screen of the key window and the pointer.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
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
  std::optional<std::string> displayUUID(DisplayID id) override;
  std::vector<ScreenInfo> screens() override;
  // The display holding most of the frontmost application's key window.
  std::optional<size_t> mainScreen() override;
  ScreenPoint mouseLocation() override;

  // ---- Script ----
  // The window server answers no display query: the active list fails and no display has a UUID.
  void setDisplayListFails(bool fails) { displayListFails_ = fails; }
  // A display the window server knows but does not draw to (mirrored or asleep): no active
  // display, no screen, only its UUID (none: it has no UUID).
  void setInactiveDisplay(DisplayID id, std::optional<std::string> uuid) {
    inactiveDisplays_[id] = std::move(uuid);
  }

 private:
  DesktopContext& ctx_;
  DisplayLayout& layout_;
  AppTable& apps_;
  WindowStack& windows_;
  bool displayListFails_ = false;
  std::map<DisplayID, std::optional<std::string>> inactiveDisplays_;
};

}  // namespace vemble::plat::sim
