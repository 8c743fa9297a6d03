#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>

#include "app/core/StatusLook.h"

namespace vemble::ui {

// The pictures of the menu-bar item and its menu, drawn from their pure description: the ring
// glyph with the workspace's number, and the numbered workspace badge.
namespace StatusArt {

// The ring open at the bottom with the number inside, in an 18 × 18 pt square at the origin, in
// `ink` (black for the template picture; the tray tints it).
void drawGlyph(QPainter& p, std::optional<int64_t> number, const QColor& ink);

// A workspace's number on a disc of its colour, 20u across, centred in a square of `side` points
// at the origin; `current` adds the ring that marks the current workspace.
void drawBadge(QPainter& p, int64_t number, int64_t colorIndex, bool current, double scale,
               bool shadow, bool dark, double side);

// The picture at `pixelScale` pixels per point; a null image when it cannot be made. Glyphs are
// drawn in `templateInk`.
QImage render(const StatusLook::Art& art, double pixelScale, const QColor& templateInk = Qt::black);

// A workspace colour by palette index (−1: Main's grey) in the light or dark look.
QColor workspaceColor(int64_t colorIndex, bool dark);

}  // namespace StatusArt

}  // namespace vemble::ui
