#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/Types.h"

namespace vemble::plat {

struct DisplayInfo {
  DisplayID id = 0;
  Rect bounds;                      // window-server space
  std::optional<std::string> uuid;  // 36 upper-case hexadecimal characters in groups
};

struct ScreenInfo {
  std::optional<DisplayID> number;  // "NSScreenNumber"; may be missing
  ScreenRect frame;                 // screen space
  ScreenRect visibleFrame;          // without menu bar and Dock
  double backingScale = 1;
  bool hasColorSpace = true;
};

struct Screens {
  virtual ~Screens() = default;
  // Active displays in window-server order, at most `max`; nullopt on failure. [any thread]
  virtual std::optional<std::vector<DisplayInfo>> activeDisplays(size_t max = 16) = 0;
  virtual DisplayID mainDisplay() = 0;  // [any thread]
  // The UUID of any display the window server knows, active or not (mirrored, asleep); none for
  // an unknown display or one without a UUID. A backend that knows only the active displays
  // answers from them. [any thread]
  virtual std::optional<std::string> displayUUID(DisplayID id) {
    if (auto displays = activeDisplays())
      for (const DisplayInfo& d : *displays)
        if (d.id == id) return d.uuid;
    return std::nullopt;
  }
  // Screens in platform order; [0] is the primary. [main]
  virtual std::vector<ScreenInfo> screens() = 0;
  // The index of the screen holding the key window; none when there is none. [main]
  virtual std::optional<size_t> mainScreen() = 0;
  // The pointer in screen space. [main]
  virtual ScreenPoint mouseLocation() = 0;
};

}  // namespace vemble::plat
