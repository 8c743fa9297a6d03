#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/Value.h"
#include "platform/Types.h"

namespace vemble::plat {

// One window's description; every field may be missing.
struct WinDesc {
  std::optional<WindowID> number;
  std::optional<Pid> owner;
  std::optional<std::string> ownerName;
  std::optional<int64_t> layer;
  std::optional<Rect> bounds;
  std::optional<bool> onScreen;
  std::optional<double> alpha;
};

enum ListOpt : uint32_t {
  kListAll = 0,
  kListOnScreenOnly = 1,
  kListOnScreenAbove = 2,
  kListExcludeDesktop = 16,
};

enum class LevelKey : int { Floating = 5, Status = 9, PopUpMenu = 11, DesktopIcon = 18 };

// The window server. Lists are front to back; a failed list or description is nullopt, distinct
// from an empty one. Nothing here blocks on other applications. [any thread]
struct WindowServer {
  virtual ~WindowServer() = default;
  virtual std::optional<std::vector<WinDesc>> list(uint32_t options, WindowID relativeTo = 0) = 0;
  // Descriptions of the given windows in one request; unknown numbers are absent.
  virtual std::optional<std::vector<WinDesc>> describe(std::span<const WindowID> ids) = 0;
  // The frames of the given windows in one request, in the order asked; unknown numbers are
  // absent. What describe tells of them, without owners, levels or on-screen tests: for a watch
  // that reads many windows every few milliseconds.
  virtual std::optional<std::vector<std::pair<WindowID, Rect>>> frames(
      std::span<const WindowID> ids) = 0;
  // The on-screen windows above the given one (a private call); nullopt when unsupported.
  virtual std::optional<std::vector<WindowID>> above(WindowID id) = 0;
  virtual int64_t levelForKey(LevelKey key) = 0;
  // The Spaces holding a window; empty when none or on failure.
  virtual std::vector<SpaceID> spaces(WindowID id, int mask = 7) = 0;
  // The Space shown on the display that has the keyboard focus (the main display); nullopt when
  // it cannot be told.
  virtual std::optional<SpaceID> activeSpace() = 0;
  // Per display (UUID text), its number of Spaces.
  virtual std::optional<std::vector<std::pair<std::string, int>>> displaySpaces() = 0;
  // The login session's dictionary, shared and never changed (a change replaces it); none when
  // it cannot be read. Read per application in a switch, so it is not copied per read.
  virtual std::shared_ptr<const Dict> sessionDictionary() = 0;
  virtual bool postKeyToPid(Pid pid, uint16_t key, uint64_t flags, bool down) = 0;
};

}  // namespace vemble::plat
