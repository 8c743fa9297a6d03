#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "base/Ids.h"
#include "platform/Accessibility.h"
#include "store/Upcall.h"
#include "workspaces/core/WindowPrint.h"

namespace vemble {

// A copy of both focus lists of the window registry, put back after a deletion's closes.
struct FocusSnapshot {
  std::vector<WindowID> windows;
  std::vector<Pid> apps;
};

// What the workspace model asks of the window registry (tracking), which sits above it and reads
// it. Unconnected, the registry knows no window and keeps no focus history.
struct RegistryCalls {
  // The window's owner and element, when the registry tracks it.
  static inline Upcall<std::optional<Pid>(WindowID)> pid{
      [](WindowID) -> std::optional<Pid> { return std::nullopt; }};
  static inline Upcall<std::optional<plat::AXElement>(WindowID)> element{
      [](WindowID) -> std::optional<plat::AXElement> { return std::nullopt; }};
  // The windows most recently focused first.
  static inline Upcall<std::vector<WindowID>()> windowMRU{[] { return std::vector<WindowID>{}; }};
  static inline Upcall<FocusSnapshot()> focusSnapshot{[] { return FocusSnapshot{}; }};
  static inline Upcall<void(const FocusSnapshot&)> restoreFocusHistory{[](const FocusSnapshot&) {}};
  // A restored session's focus order.
  static inline Upcall<void(const std::vector<WindowID>&)> adoptFocusOrder{
      [](const std::vector<WindowID>&) {}};
  // Forgets the window the user was last heading for.
  static inline Upcall<void()> forgetIntent{[] {}};
  // The prints of those windows the registry can describe.
  static inline Upcall<std::vector<PrintedWindow>(const std::vector<WindowID>&)> windowPrints{
      [](const std::vector<WindowID>&) { return std::vector<PrintedWindow>{}; }};
  // The membership changed: the solo-workspace flag is computed again.
  static inline Upcall<void()> refreshSolo{[] {}};
  // A switch is laying out: the activations it causes are not the user's.
  static inline Upcall<void()> suppressActivationJumps{[] {}};
};

}  // namespace vemble
