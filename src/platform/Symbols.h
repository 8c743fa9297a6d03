#pragma once

// A small set of named symbols drawn as vector paths through the canvas, at a weight, in two
// layers: the glyph, and for the ".circle.fill" names a filled disc behind it.

#include <optional>
#include <string_view>
#include <vector>

#include "platform/Canvas.h"

namespace vemble::gfx {

struct SymbolStyle {
  Font::Weight weight = Font::Weight::Regular;
  Rgba glyph = kBlack;
  // The disc of a ".circle.fill" symbol; without it the disc takes the glyph's colour and the
  // glyph is drawn in white on it.
  std::optional<Rgba> circle;
};

// Draws the symbol fitted into the square centred in `box`. False, and nothing drawn, for a name
// outside the set.
bool drawSymbol(Canvas& canvas, std::string_view name, const Rect& box,
                const SymbolStyle& style = {});
// The names of the set; each glyph also draws as "<name>.circle.fill", those listed and others.
const std::vector<std::string_view>& symbolNames();

}  // namespace vemble::gfx
