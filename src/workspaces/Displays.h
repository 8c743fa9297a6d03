#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/Ids.h"
#include "platform/Screens.h"
#include "workspaces/core/PerDisplayCore.h"

namespace vemble {

// The connected displays, named by their UUID text. The list is asked of the window server once
// per screen-parameter change and answered from a cache otherwise. [main]
namespace Displays {

struct Loaded {
  std::vector<PerDisplayCore::Display> all;  // window-server order
  std::optional<std::string> main;
};

// The connected displays (those with a UUID) and the main display's identifier; nothing is cached
// when the window server cannot list them.
Loaded load();
// The display identifier of a numeric display id, active or not (mirrored, asleep); none when
// the window server knows no such display or it has no UUID.
std::optional<std::string> uuid(DisplayID id);
// The display identifier of a screen ("NSScreenNumber"); none when it has no number or UUID.
std::optional<std::string> id(const plat::ScreenInfo& screen);
// The display under the pointer, else the main display.
std::optional<std::string> underPointer();
// The display a URL command's "display" value names ("main", "secondary", a number, a UUID),
// over the active displays asked of the window server now; none when it names none.
std::optional<std::string> resolve(const std::string& param);
// The screen of a display identifier.
std::optional<plat::ScreenInfo> screen(const std::string& id);

}  // namespace Displays

}  // namespace vemble
