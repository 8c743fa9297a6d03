#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/Geometry.h"
#include "base/Ids.h"
#include "platform/x11/core/X11Windows.h"

// The X11 desktop as one read of the server sees it, the applications it makes up, and what
// changed between two reads, in the order the program's observers expect: an application's launch
// before its windows, its windows' ends before its termination, a deactivation before the next
// activation.
namespace vemble::X11Core {

struct ClientWindow {
  WindowID id = 0;
  Pid pid = 0;  // 0 when the server cannot tell
  std::string title;
  Rect frame;  // window-server space
  WinType type = WinType::None;
  WinStates states;
  bool transient = false;
  // Iconified by a hide of its whole application; any other iconic window is minimised.
  bool hiddenWithApp = false;
  bool viewable = true;
  std::optional<uint32_t> desktop;
  friend bool operator==(const ClientWindow&, const ClientWindow&) = default;
};

struct DesktopModel {
  std::vector<ClientWindow> clients;  // managed windows, bottom to top
  WindowID active = 0;
  uint32_t currentDesktop = 0;
  const ClientWindow* find(WindowID id) const;
};

// An application: the client windows that share a pid.
struct AppModel {
  Pid pid = 0;
  bool regular = false;           // has a normal window shown in taskbars
  bool hidden = false;            // every window iconic, one at least by the app's hide
  bool active = false;            // owns the active window
  std::vector<WindowID> windows;  // bottom to top
  friend bool operator==(const AppModel&, const AppModel&) = default;
};
// The applications in system order: those of `order` first as they stand there, then new ones in
// the order their first windows appear in the stacking.
std::vector<AppModel> applications(const DesktopModel& model, const std::vector<Pid>& order);

struct Change {
  enum class Kind {
    Launched,
    WindowCreated,
    WindowMoved,
    WindowResized,
    TitleChanged,
    Hidden,
    Unhidden,
    PolicyChanged,
    Deactivated,
    Activated,
    FocusedWindowChanged,
    WindowDestroyed,
    Terminated,
    ActiveSpaceChanged,
  };
  Kind kind;
  Pid pid = 0;
  WindowID window = 0;
  friend bool operator==(const Change&, const Change&) = default;
};

// What changed from `before` to `after`. Windows without a pid belong to no application and
// report nothing.
std::vector<Change> changes(const DesktopModel& before, const DesktopModel& after);

}  // namespace vemble::X11Core
