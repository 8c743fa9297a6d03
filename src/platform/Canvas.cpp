#include "platform/Canvas.h"

#include <atomic>
#include <cmath>
#include <numbers>

namespace vemble::gfx {

Canvas::Canvas() {
  // Canvases are made on the main thread and on render queues alike.
  static std::atomic<uint64_t> made{0};
  serial_ = ++made;
}

namespace {

// Rec. 709 luminance.
constexpr double kLr = 0.2126, kLg = 0.7152, kLb = 0.0722;

// One corner of a continuous rounded rectangle as offsets from the corner in radii: along the
// edge it comes from (u) and along the edge it goes to (v). Three cubics leave the straight edge
// 1.5287 radii before the corner with zero curvature and reach the next edge the same way.
struct CornerStep {
  double u1, v1, u2, v2, u, v;
};
constexpr double kCornerStart = 1.52866483;
constexpr CornerStep kCorner[3] = {
    {1.08849323, 0, 0.86840689, 0, 0.63149399, 0.07491100},
    {0.37282383, 0.16905899, 0.16905899, 0.37282383, 0.07491100, 0.63149399},
    {0, 0.86840689, 0, 1.08849323, 0, kCornerStart},
};

}  // namespace

Path& Path::continuousRoundedRect(const Rect& box, double radius) {
  const double r = std::clamp(radius, 0.0, std::min(box.w, box.h) / 2 / kCornerStart);
  if (!(r > 0)) return rect(box);
  // Clockwise on screen from the top edge: each corner as (corner point, the unit vector back
  // along the incoming edge, the unit vector along the outgoing edge).
  struct Corner {
    Point at, back, out;
  };
  const Corner corners[4] = {
      {{box.x + box.w, box.y}, {-1, 0}, {0, 1}},
      {{box.x + box.w, box.y + box.h}, {0, -1}, {-1, 0}},
      {{box.x, box.y + box.h}, {1, 0}, {0, -1}},
      {{box.x, box.y}, {0, 1}, {1, 0}},
  };
  auto at = [&](const Corner& c, double u, double v) {
    return Point{c.at.x + (c.back.x * u + c.out.x * v) * r,
                 c.at.y + (c.back.y * u + c.out.y * v) * r};
  };
  moveTo(at(corners[3], 0, kCornerStart));
  for (const Corner& c : corners) {
    lineTo(at(c, kCornerStart, 0));
    for (const CornerStep& s : kCorner)
      cubicTo(at(c, s.u1, s.v1), at(c, s.u2, s.v2), at(c, s.u, s.v));
  }
  return close();
}

ColorMatrix ColorMatrix::saturation(double s) {
  ColorMatrix c;
  const double l[3] = {kLr, kLg, kLb};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) c.m[i][j] = l[j] * (1 - s) + (i == j ? s : 0);
  return c;
}

ColorMatrix ColorMatrix::brightness(double b) {
  ColorMatrix c;
  for (int i = 0; i < 3; ++i) c.m[i][4] = b;
  return c;
}

ColorMatrix ColorMatrix::hueRotation(double degrees) {
  const double a = degrees * std::numbers::pi / 180, co = std::cos(a), si = std::sin(a);
  ColorMatrix c;
  c.m[0] = {kLr + co * (1 - kLr) - si * kLr, kLg - co * kLg - si * kLg,
            kLb - co * kLb + si * (1 - kLb), 0, 0};
  c.m[1] = {kLr - co * kLr + si * 0.143, kLg + co * (1 - kLg) + si * 0.140,
            kLb - co * kLb - si * 0.283, 0, 0};
  c.m[2] = {kLr - co * kLr - si * (1 - kLr), kLg - co * kLg + si * kLg,
            kLb + co * (1 - kLb) + si * kLb, 0, 0};
  return c;
}

ColorMatrix ColorMatrix::tinted(Rgba tint) {
  ColorMatrix c;
  const double t[3] = {tint.r, tint.g, tint.b};
  for (int i = 0; i < 3; ++i) c.m[i] = {kLr * t[i], kLg * t[i], kLb * t[i], 0, 0};
  return c;
}

ColorMatrix ColorMatrix::after(const ColorMatrix& first) const {
  ColorMatrix out;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 5; ++j) {
      double v = j == 4 ? m[i][4] : 0;
      for (int k = 0; k < 4; ++k) v += m[i][k] * first.m[k][j];
      out.m[i][j] = v;
    }
  }
  return out;
}

}  // namespace vemble::gfx
