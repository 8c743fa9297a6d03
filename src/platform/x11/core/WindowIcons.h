#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Application icons as X clients publish them (_NET_WM_ICON) and as icon themes store them.
namespace vemble::X11Core {

// One picture of a _NET_WM_ICON list: where its pixels start and its size.
struct WindowIcon {
  size_t offset = 0;  // of the first pixel, in 32-bit items
  uint32_t width = 0, height = 0;
  friend bool operator==(const WindowIcon&, const WindowIcon&) = default;
};

// The list's pictures (width, height, then width × height pixels each), up to the first one that
// is empty, larger than 1024 on a side or runs past the end.
std::vector<WindowIcon> windowIcons(std::span<const uint32_t> data);
// The picture whose longer side is nearest `pixels`; the larger one on a tie. None for none.
std::optional<WindowIcon> nearestIcon(std::span<const uint32_t> data, int pixels);
// A _NET_WM_ICON pixel (straight alpha, ARGB) with its colour multiplied by its alpha.
uint32_t premultiplied(uint32_t argb);

// Where an icon theme's picture of `name` may lie under one data folder's "icons", best first for
// `pixels`: the hicolor theme's sized folders nearest that size, then its scalable folder. A name
// with a path separator or a leading dot names no theme picture (none).
std::vector<std::string> themeIconPaths(const std::string& dataDir, const std::string& name,
                                        int pixels);

}  // namespace vemble::X11Core
