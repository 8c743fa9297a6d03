#pragma once

// A panel's shape on a display without a compositing manager, worked out from its picture. In a
// file of its own, so that its pixel loop can be compiled optimised in every build.

#include <xcb/xcb.h>

#include <QImage>

#include <vector>

namespace vemble::plat::qt {

// The rectangles of a picture's pixels that show at `alpha`: those at half opacity or more, as
// the server shows nothing in between. Rows that cut alike share their rectangles.
std::vector<xcb_rectangle_t> opaqueRects(const QImage& picture, double alpha);

}  // namespace vemble::plat::qt
