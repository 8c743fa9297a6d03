#pragma once

// Free functions through which the whole program reads and acts on other applications' windows:
// the Accessibility interface, the window server and the two private process-activation calls.
// They keep no state (apart from the private calls resolved once per run), never log and never
// throw; every failure gives the function's empty answer.
//
// Rectangles are in the window server's space (origin at the primary display's top-left, y
// down); only mainVisibleFrameQuartz converts from the screens' bottom-left space.
//
// Threads: the readers and axClose may run on any thread; mainVisibleFrameQuartz,
// activateWithoutRaising and focusDesktop run on the main thread. An Accessibility reader blocks
// its thread until the application answers or the messaging time-out passes.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/Geometry.h"
#include "base/Ids.h"
#include "platform/Accessibility.h"
#include "platform/WindowServer.h"

namespace vemble {

// A window as the registries and window visibility pass it around.
struct WindowEntry {
  WindowID id = 0;
  plat::AXElement element;
  friend bool operator==(const WindowEntry&, const WindowEntry&) = default;
};

// A window's frame and owner, as one description request answers them.
struct FrameAndOwner {
  Rect frame;
  Pid pid = 0;
};

// ---- Window server ----

// The description of one window; absent when the server does not describe it.
std::optional<plat::WinDesc> windowDescription(WindowID wid);
std::optional<Pid> windowOwnerPID(WindowID wid);
std::optional<Rect> windowBounds(WindowID wid);
std::optional<int64_t> windowLayer(WindowID wid);
// False when the flag cannot be told.
bool windowIsOnScreen(WindowID wid);
// Frames and owners of many windows in one request; an empty list asks nothing.
std::unordered_map<WindowID, FrameAndOwner> windowBoundsAndOwners(std::span<const WindowID> ids);
// The bounds of every active display, in the window server's order; empty on failure.
std::vector<Rect> displayBounds();
// The Spaces holding the window (all-Spaces mask); empty when none or on failure.
std::vector<SpaceID> windowSpaces(WindowID wid);
// The Space shown on the display that has the keyboard focus; absent when it cannot be told.
std::optional<SpaceID> activeSpace();
bool screenIsLocked();

// ---- Accessibility ----

// The attribute when it reads as a string.
std::optional<std::string> axString(const plat::AXElement& element, std::string_view attribute);
// The attribute when it reads as a Boolean; false in every other case.
bool axBool(const plat::AXElement& element, std::string_view attribute);
// "AXPosition" and "AXSize" as one rectangle; absent when either cannot be read.
std::optional<Rect> axFrame(const plat::AXElement& element);
// The window number of a window element; absent on failure and for 0.
std::optional<WindowID> axWindowNumber(const plat::AXElement& element);
// "AXWindows" when it reads as a non-empty list, else the "AXChildren" whose role is "AXWindow".
std::vector<plat::AXElement> axWindowList(Pid pid);

// ---- Classification ----

// Whether workspaces may own the window (a standard window or dialog at an ordinary level, or a
// real panel of a regular application at the floating level).
bool isTrackableWindow(const plat::AXElement& element);
// The application's trackable windows with a readable number, in its order.
std::vector<WindowEntry> trackableWindowList(Pid pid);
struct SplitWindows {
  std::vector<WindowEntry> trackable;
  std::vector<WindowEntry> extras;  // other windows at an ordinary level (0 up to the status level)
};
SplitWindows splitWindowList(Pid pid);

// ---- Screens ----

// The visible frame of the screen with the key window (else the first screen) in window-server
// space; (0, 0, 1440, 900) without screens. [main]
Rect mainVisibleFrameQuartz();

// ---- Actions ----

// Closes the window as a user would; true when the close was sent.
bool axClose(const plat::AXElement& window);
// Makes the process frontmost without raising any of its windows; false when the private calls
// are missing or refuse. [main]
bool activateWithoutRaising(Pid pid);
// Gives key focus to the application's desktop-icon window; true when the records were posted.
// [main]
bool focusDesktop(Pid pid);

// The 248-byte event record that hands key focus to a window.
std::array<uint8_t, 248> focusEventRecord(WindowID window, uint8_t sequence);

}  // namespace vemble
