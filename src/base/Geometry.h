#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <ostream>

namespace vemble {

// Two coordinate spaces that must never mix implicitly:
//  - window-server space (Rect, Point): origin at the primary display's top-left, y down;
//  - screen space (ScreenRect, ScreenPoint): origin at the primary display's bottom-left, y up.
struct WindowServerSpace {};
struct ScreenSpace {};

struct Size {
  double w = 0, h = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

template <class Space>
struct BasicPoint {
  double x = 0, y = 0;
  friend bool operator==(const BasicPoint&, const BasicPoint&) = default;
};

// A rectangle with the window server's semantics: a negative width or height is normalised by
// every geometric operation; the null rectangle is what a failed intersection answers.
template <class Space>
struct BasicRect {
  double x = 0, y = 0, w = 0, h = 0;

  static BasicRect null() {
    constexpr double inf = std::numeric_limits<double>::infinity();
    return {inf, inf, 0, 0};
  }
  static BasicRect of(BasicPoint<Space> origin, Size size) {
    return {origin.x, origin.y, size.w, size.h};
  }

  BasicPoint<Space> origin() const { return {x, y}; }
  Size size() const { return {w, h}; }

  BasicRect standardized() const {
    BasicRect r = *this;
    if (r.w < 0) r.x += r.w, r.w = -r.w;
    if (r.h < 0) r.y += r.h, r.h = -r.h;
    return r;
  }
  double minX() const { return std::min(x, x + w); }
  double maxX() const { return std::max(x, x + w); }
  double minY() const { return std::min(y, y + h); }
  double maxY() const { return std::max(y, y + h); }
  double midX() const { return x + w / 2; }
  double midY() const { return y + h / 2; }
  double width() const { return std::fabs(w); }
  double height() const { return std::fabs(h); }
  BasicPoint<Space> center() const { return {midX(), midY()}; }

  bool isNull() const { return std::isinf(x) || std::isinf(y); }
  // A rectangle with an undefined coordinate contains nothing and meets nothing. (std::min and
  // std::max would silently drop a NaN operand on one side, so the tests below check first.)
  bool hasNaN() const { return std::isnan(x) || std::isnan(y) || std::isnan(w) || std::isnan(h); }
  // Empty: null, or no area.
  bool isEmpty() const { return isNull() || w == 0 || h == 0; }

  // A point on the max edges is outside, as the window server counts it.
  bool contains(BasicPoint<Space> p) const {
    if (isNull() || hasNaN()) return false;
    return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
  }
  bool contains(const BasicRect& r) const {
    if (isNull() || r.isNull() || hasNaN() || r.hasNaN()) return false;
    return r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() && r.maxY() <= maxY();
  }
  // The overlap; null when the rectangles do not overlap (touching edges give a zero-area rect).
  BasicRect intersection(const BasicRect& o) const {
    if (isNull() || o.isNull() || hasNaN() || o.hasNaN()) return null();
    double x0 = std::max(minX(), o.minX()), x1 = std::min(maxX(), o.maxX());
    double y0 = std::max(minY(), o.minY()), y1 = std::min(maxY(), o.maxY());
    if (!(x0 <= x1) || !(y0 <= y1)) return null();
    return {x0, y0, x1 - x0, y1 - y0};
  }
  // True when the rectangles share area (touching edges do not count). The same answers as a
  // non-null intersection() with positive sides, without building it: window lists ask this of
  // every window. (An overlap starting at an infinite edge would be a null intersection.)
  bool intersects(const BasicRect& o) const {
    if (isNull() || o.isNull() || hasNaN() || o.hasNaN()) return false;
    double x0 = std::max(minX(), o.minX()), x1 = std::min(maxX(), o.maxX());
    double y0 = std::max(minY(), o.minY()), y1 = std::min(maxY(), o.maxY());
    return x1 - x0 > 0 && y1 - y0 > 0 && !std::isinf(x0) && !std::isinf(y0);
  }
  BasicRect united(const BasicRect& o) const {
    if (isNull()) return o.standardized();
    if (o.isNull()) return standardized();
    double x0 = std::min(minX(), o.minX()), x1 = std::max(maxX(), o.maxX());
    double y0 = std::min(minY(), o.minY()), y1 = std::max(maxY(), o.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
  }
  BasicRect insetBy(double dx, double dy) const {
    BasicRect r = standardized();
    return {r.x + dx, r.y + dy, r.w - 2 * dx, r.h - 2 * dy};
  }
  BasicRect offsetBy(double dx, double dy) const { return {x + dx, y + dy, w, h}; }

  // Field-wise; NaN never compares equal.
  friend bool operator==(const BasicRect&, const BasicRect&) = default;
};

using Point = BasicPoint<WindowServerSpace>;
using Rect = BasicRect<WindowServerSpace>;
using ScreenPoint = BasicPoint<ScreenSpace>;
using ScreenRect = BasicRect<ScreenSpace>;

// Conversions between the two spaces, keyed on the height H of the primary screen's frame. H is
// passed explicitly because callers differ on what it is when no screen exists.
inline Rect toWS(const ScreenRect& r, double primaryHeight) {
  return {r.minX(), primaryHeight - r.maxY(), r.width(), r.height()};
}
inline Point toWS(const ScreenPoint& p, double primaryHeight) {
  return {p.x, primaryHeight - p.y};
}
inline ScreenRect toScreen(const Rect& r, double primaryHeight) {
  return {r.minX(), primaryHeight - r.maxY(), r.width(), r.height()};
}
inline ScreenPoint toScreen(const Point& p, double primaryHeight) {
  return {p.x, primaryHeight - p.y};
}

template <class S>
std::ostream& operator<<(std::ostream& os, const BasicPoint<S>& p) {
  return os << "(" << p.x << ", " << p.y << ")";
}
template <class S>
std::ostream& operator<<(std::ostream& os, const BasicRect<S>& r) {
  return os << "(" << r.x << ", " << r.y << ", " << r.w << " x " << r.h << ")";
}
inline std::ostream& operator<<(std::ostream& os, const Size& s) {
  return os << s.w << " x " << s.h;
}

}  // namespace vemble
