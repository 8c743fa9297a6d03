#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/Canvas.h"
#include "ui/StatusLook.h"

namespace vemble::ui {

// The pictures of the menu-bar item and its menu, drawn from their pure description: the ring
// glyph with the workspace's number, and the numbered workspace badge.
namespace StatusArt {

// The ring open at the bottom with the number inside, in an 18 × 18 pt square at the origin, in
// `ink` (black for the template picture; the tray tints it).
void drawGlyph(gfx::Canvas& c, std::optional<int64_t> number, const gfx::Rgba& ink);

// A workspace's number on a disc of its colour, 20u across, centred in a square of `side` points
// at the origin; `current` adds the ring that marks the current workspace.
void drawBadge(gfx::Canvas& c, int64_t number, int64_t colorIndex, bool current, double u,
               bool shadow, bool dark, double side);

// The picture as a view of its side × side points; glyphs are drawn in `templateInk`.
std::shared_ptr<const gfx::View> view(const StatusLook::Art& art,
                                      const gfx::Rgba& templateInk = gfx::kBlack);

// A workspace colour by palette index (−1: Main's grey) in the light or dark look.
gfx::Rgba workspaceColor(int64_t colorIndex, bool dark);

}  // namespace StatusArt

}  // namespace vemble::ui
