#pragma once

#include <optional>
#include <string>

#include "base/Ids.h"
#include "platform/Accessibility.h"
#include "platform/Apps.h"

namespace vemble {

// The pies' shared queries. For now the one the URL scheme's "move" needs; the pies' contents come
// with their own subsystem.
//
// Main thread only.
namespace Pies {

struct Movable {
  WindowID wid = 0;
  plat::AppInfo app;
  plat::AXElement element;
};

// The window a move would take: the front application's focused window when it belongs to the
// workspace shown (not with a display given), else the most recently focused window of that
// workspace (on that display, when given) whose application is managed and not pinned.
// `cached`: the front application's window from the focus history instead of asking it.
std::optional<Movable> movableWindow(bool cached, const std::optional<std::string>& display);

// The window the application has focused; none while Dodar Idovav holds it stopped.
std::optional<WindowID> focusedWindowID(const plat::AppInfo& app);

}  // namespace Pies

}  // namespace vemble
