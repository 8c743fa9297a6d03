// The per-process Accessibility queues and the one-call read of a window's state.

#include <array>
#include <string>
#include <string_view>

#include "platform/Accessibility.h"
#include "platform/Dispatch.h"
#include "platform/Platform.h"
#include "visibility/WindowVisibility.h"

namespace vemble {

namespace {

// Read in this order, in one call.
constexpr std::array<std::string_view, 5> kStateAttributes = {
    plat::ax::kPosition, plat::ax::kSize, plat::ax::kMinimized, plat::ax::kFullScreen,
    plat::ax::kTitle};

}  // namespace

std::shared_ptr<plat::Queue> WindowVisibility::axQueue(Pid pid) {
  auto& queue = axQueues[pid];
  if (!queue)
    queue =
        plat::dispatch().serial("com.vemble.ax." + std::to_string(pid), plat::Qos::UserInteractive);
  return queue;
}

std::optional<WindowVisibility::WindowState> WindowVisibility::readState(
    const plat::AXElement& element) {
  auto answer = plat::accessibility().copyMany(element, kStateAttributes);
  if (!answer.ok() || answer.value.size() != kStateAttributes.size()) return std::nullopt;
  const auto& v = answer.value;
  WindowState state;
  const Point* origin = std::get_if<Point>(&v[0]);
  const Size* size = std::get_if<Size>(&v[1]);
  if (origin && size) state.frame = Rect::of(*origin, *size);
  if (const bool* b = std::get_if<bool>(&v[2])) state.minimized = *b;
  if (const bool* b = std::get_if<bool>(&v[3])) state.fullScreen = *b;
  if (const std::string* s = std::get_if<std::string>(&v[4])) state.title = *s;
  return state;
}

}  // namespace vemble
