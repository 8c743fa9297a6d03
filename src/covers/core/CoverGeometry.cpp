/*
 * Turns the slivers of parked windows into the rectangles of a cover and cuts the cover's picture
 * out of the wallpaper strips. The core and area that corner derives are the rectangles crop
 * expects: crop picks the strip holding the area, has CoverPixels::drawScaled fill the picture,
 * then fades it by each pixel's distance to the core. Nothing is kept between calls, and the
 * strips are borrowed for the call.
 */
#include "covers/core/CoverGeometry.h"

#include <cmath>

#include "covers/core/CoverPixels.h"

namespace vemble::CoverGeometry {

Classes classify(const std::vector<Win>& windows, const Rect& display,
                 const std::function<bool(int64_t)>& isCover) {
  Classes out;
  classifyInto(windows, display, isCover, out);
  return out;
}

Rect integral(const Rect& r) {
  if (r.isNull()) return r;
  double x0 = std::floor(r.minX()), y0 = std::floor(r.minY());
  double x1 = std::ceil(r.maxX()), y1 = std::ceil(r.maxY());
  return {x0, y0, x1 - x0, y1 - y0};
}

Corner corner(const Rect& u, const Rect& display) {
  // A sliver at x 0–3, y 100–700 on a 1440 × 900 display at the origin gives a core of x 0–29, y
  // 88–726 and an area of x 0–45, y 72–742.
  Rect core =
      Rect{u.minX() - 26, u.minY() - 12, u.width() + 52, u.height() + 38}.intersection(display);
  Rect area = integral(core.insetBy(-16, -16).intersection(display));
  return {core, area};
}

double softEdge(double distance) {
  // A smoothstep: 1 at the core's edge, 0.5 at 8 pt, 0 from 16 pt on, level at both ends so that
  // no line shows where the fade starts or stops.
  if (distance <= 0) return 1;
  double t = std::min(1.0, distance / 16);
  return 1 - (3 - 2 * t) * t * t;
}

namespace {

double distanceToCore(const Rect& r, double x, double y) {
  double dx = std::max({r.minX() - x, 0.0, x - r.maxX()});
  double dy = std::max({r.minY() - y, 0.0, y - r.maxY()});
  return std::hypot(dx, dy);
}

// One factor for alpha and colours alike keeps the pixel premultiplied. It must lie in 0 … 1, or a
// channel would spill into its neighbour.
uint32_t fadedPixel(uint32_t pixel, double f) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    double channel = static_cast<double>(pixel >> shift & 0xff) * f;
    out |= static_cast<uint32_t>(std::lround(channel)) << shift;
  }
  return out;
}

}  // namespace

std::optional<Pixels> crop(const Strips& strips, const Rect& area, const Rect& core,
                           const Rect& display) {
  Rect a = area.offsetBy(-display.minX(), -display.minY()).standardized();
  double dw = display.width();
  const Pixels* strip = nullptr;
  double offset = 0;
  // On a 1440 pt display the right strip starts at 1312. An area reaching out of both strips finds
  // none.
  if (a.minX() >= dw - kStripWidth) {
    strip = strips.right, offset = dw - kStripWidth;
  } else if (a.maxX() <= kStripWidth) {
    strip = strips.left;
  }
  if (!strip) return std::nullopt;
  double s = strips.scale;
  long width = std::lround(a.width() * s), height = std::lround(a.height() * s);
  if (width <= 0 || height <= 0) return std::nullopt;
  Pixels out{static_cast<int>(width), static_cast<int>(height), {}};
  out.data.assign(static_cast<size_t>(width * height), 0);
  if (strip->data.size() < static_cast<size_t>(strip->width) * static_cast<size_t>(strip->height)) {
    return std::nullopt;
  }
  // The strip's pixel grid and the cover's share the scale, so only whole-pixel shifts occur for
  // areas on whole points and the strip is copied; a strip kept at a fraction of its size is
  // scaled up over the cover's pixels only.
  long dx = std::lround((a.minX() - offset) * s), dy = std::lround(a.minY() * s);
  // With k = 8, a strip 32 pixels wide is stretched back over 256.
  const int k = std::max(1, strip->reduced);
  CoverPixels::drawScaled(
      out, {strip->data.data(), strip->width, strip->height},
      {static_cast<double>(-dx), static_cast<double>(-dy), static_cast<double>(strip->width) * k,
       static_cast<double>(strip->height) * k});
  for (long j = 0; j < height; ++j) {
    for (long i = 0; i < width; ++i) {
      // Measured from the pixel's centre in window-server points, hence `area` here and not the
      // display-relative `a`.
      double f = softEdge(distanceToCore(core, area.minX() + (static_cast<double>(i) + 0.5) / s,
                                         area.minY() + (static_cast<double>(j) + 0.5) / s));
      uint32_t& pixel = out.data[static_cast<size_t>(j * width + i)];
      if (f < 1) pixel = fadedPixel(pixel, f);
    }
  }
  return out;
}

}  // namespace vemble::CoverGeometry
