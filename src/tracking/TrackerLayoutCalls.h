#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Geometry.h"
#include "base/Ids.h"
#include "base/Uuid.h"
#include "platform/Accessibility.h"
#include "platform/Apps.h"
#include "store/Upcall.h"

namespace vemble {

// What the window registry asks of window visibility (the layout of a switch, the parked windows,
// the hidden-here sets), which sits above the registry and reads it. Unconnected, nothing is
// parked, no application is hidden here or by us, and the registry's events lay nothing out.
struct TrackerLayoutCalls {
  // ---- Launch ----
  // Puts back what a previous run left parked or hidden.
  static inline Upcall<void()> recoverFromPreviousRun{[] {}};

  // ---- Windows and applications that change outside a switch ----
  // Lays the application out again against the active workspace.
  static inline Upcall<void(const plat::AppInfo&)> refresh{[](const plat::AppInfo&) {}};
  static inline Upcall<void(WindowID, const plat::AXElement&)> windowMoved{
      [](WindowID, const plat::AXElement&) {}};
  // A new window of the active workspace: its frame after placement, when it could be placed.
  static inline Upcall<std::optional<Rect>(const plat::AXElement&, const plat::AppInfo&)>
      placeNewWindow{[](const plat::AXElement&, const plat::AppInfo&) -> std::optional<Rect> {
        return std::nullopt;
      }};
  // True when a New Window press was scheduled; `otherwise` runs later only when it cannot be made.
  static inline Upcall<bool(const plat::AppInfo&, std::function<void()>)> openNewWindowHere{
      [](const plat::AppInfo&, std::function<void()>) { return false; }};
  // Whether the application offers New Window; absent until it was asked.
  static inline Upcall<std::optional<bool>(const std::string&)> offersNewWindow{
      [](const std::string&) -> std::optional<bool> { return std::nullopt; }};
  static inline Upcall<void(const plat::AppInfo&, const std::optional<plat::AXElement>&)>
      showPrompt{[](const plat::AppInfo&, const std::optional<plat::AXElement>&) {}};
  // Readies Cmd+Tab for the workspace with `front` in front.
  static inline Upcall<void(const Uuid&, const plat::AppInfo&)> primeSwitcher{
      [](const Uuid&, const plat::AppInfo&) {}};

  // ---- Parked windows ----
  static inline Upcall<bool(WindowID)> isParked{[](WindowID) { return false; }};
  // The frame a parked window gets back, not its park position.
  static inline Upcall<std::optional<Rect>(WindowID)> savedFrame{
      [](WindowID) -> std::optional<Rect> { return std::nullopt; }};
  // The main window a switch parked while other windows of the application stayed.
  static inline Upcall<std::optional<WindowID>(Pid)> parkedMainWindow{
      [](Pid) -> std::optional<WindowID> { return std::nullopt; }};
  // Where parking puts windows, against the displays now.
  static inline Upcall<bool(const Rect&)> isInParkZone{[](const Rect&) { return false; }};
  static inline Upcall<void(WindowID)> forgetParked{[](WindowID) {}};
  // A window came back under a new number after a wake.
  static inline Upcall<void(WindowID, WindowID)> remapParked{[](WindowID, WindowID) {}};
  static inline Upcall<void()> requestReparkAll{[] {}};

  // ---- Applications hidden by us or here ----
  // Hidden by window visibility, or asked by it to unhide and not yet seen unhidden.
  static inline Upcall<bool(Pid)> isOurs{[](Pid) { return false; }};
  static inline Upcall<void(Pid)> mainIsHere{[](Pid) {}};
  static inline Upcall<void(Pid)> forgetApp{[](Pid) {}};
  static inline Upcall<void(Pid)> userUnhid{[](Pid) {}};
  static inline Upcall<void(const plat::AppInfo&)> hideForWorkspace{[](const plat::AppInfo&) {}};
  static inline Upcall<void(const plat::AppInfo&)> keepFocusHere{[](const plat::AppInfo&) {}};
  // The running, unhidden pinned applications with a normal window on screen, but `except`.
  static inline Upcall<std::vector<plat::AppInfo>(Pid)> shownPinnedApps{
      [](Pid) { return std::vector<plat::AppInfo>{}; }};
  static inline Upcall<bool(std::string_view, const Uuid&)> isHiddenHere{
      [](std::string_view, const Uuid&) { return false; }};
  // The application stays hidden in the active workspace.
  static inline Upcall<void(const plat::AppInfo&)> keepHiddenHere{[](const plat::AppInfo&) {}};
  // Out of the active workspace's set, refreshed when asked.
  static inline Upcall<void(const plat::AppInfo&, bool)> showHere{
      [](const plat::AppInfo&, bool) {}};
  // Out of every workspace's set.
  static inline Upcall<void(std::string_view)> forgetHiddenHere{[](std::string_view) {}};
};

}  // namespace vemble
