/*
 * Computes the ring's outlines, glow, tints and opening motion from its arguments, and keeps
 * finished pictures for reuse. The lens band and the whole surface are traced by the same pen, so
 * their corners are rounded alike. Shadows go through the picture cache and fall back to direct
 * drawing when the canvas makes no pictures. The cache and its counters are shared by all callers.
 */
#include "pie/draw/RingShapes.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>

namespace vemble::piedraw {

namespace {

// Angles count counter-clockwise with y up while canvas y grows downward, hence the subtracted
// sine.
Point polar(Point c, double r, double a) {
  return {c.x + r * std::cos(a), c.y - r * std::sin(a)};
}

// Draws a path while remembering where it is, for corners rounded between two lines.
struct Pen {
  gfx::Path path;
  Point at;
  void moveTo(Point p) { path.moveTo(p), at = p; }
  // A circular arc of radius r tangent to the line from here to `corner` and to the line from
  // `corner` to `toward`, joined to here by a line.
  void tangentArc(Point corner, Point toward, double r) {
    const double ax = at.x - corner.x, ay = at.y - corner.y;
    const double bx = toward.x - corner.x, by = toward.y - corner.y;
    const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    if (!(la > 0) || !(lb > 0) || !(r > 0)) return lineTo(corner);
    const double ux = ax / la, uy = ay / la, vx = bx / lb, vy = by / lb;
    const double cosT = std::clamp(ux * vx + uy * vy, -1.0, 1.0);
    const double theta = std::acos(cosT) / 2;
    // theta is half the corner's angle. Near 0 the tangent distance would run to infinity, and
    // near 90° (a straight line) the bisector below would have no length to divide by.
    if (!(theta > 1e-9) || theta > kPi / 2 - 1e-9) return lineTo(corner);
    // The arc touches each side r / tan(theta) from the corner, and its centre lies r / sin(theta)
    // along the bisector: a right angle with r = 9 gives 9 and about 12.73.
    const double d = r / std::tan(theta);
    const Point t1{corner.x + ux * d, corner.y + uy * d};
    const Point t2{corner.x + vx * d, corner.y + vy * d};
    double bxs = ux + vx, bys = uy + vy;
    const double lbis = std::hypot(bxs, bys);
    bxs /= lbis, bys /= lbis;
    const double h = r / std::sin(theta);
    const Point o{corner.x + bxs * h, corner.y + bys * h};
    // Screen angles counter-clockwise (as the canvas counts them).
    const double s1 = std::atan2(-(t1.y - o.y), t1.x - o.x);
    const double s2 = std::atan2(-(t2.y - o.y), t2.x - o.x);
    // Wrapped to the short way round: from 170° to -170° the raw difference of -340° becomes 20°.
    double sweep = s2 - s1;
    while (sweep > kPi) sweep -= 2 * kPi;
    while (sweep < -kPi) sweep += 2 * kPi;
    path.arcTo({o.x - r, o.y - r, 2 * r, 2 * r}, s1 * kRadToDeg, sweep * kRadToDeg);
    at = t2;
  }
  void lineTo(Point p) { path.lineTo(p), at = p; }
  // An arc of the circle of radius r about c from angle a to b (radians, y up).
  void arc(Point c, double r, double a, double b) {
    path.arcTo({c.x - r, c.y - r, 2 * r, 2 * r}, a * kRadToDeg, (b - a) * kRadToDeg);
    at = polar(c, r, b);
  }
};

// Starts halfway along the radial edge at a1, so the last rounded corner has a straight piece to
// end on. The outer arc runs from a1 back to a0 and the inner one returns. tangentArc reads the
// pen's position, so the order of calls matters. Each arc gives up an angle of k / r at both ends
// for the corners, so ri must be above zero.
void addBand(Pen& pen, Point c, double ri, double ro, double a0, double a1, double k) {
  auto P = [&](double r, double a) { return polar(c, r, a); };
  const Point e1 = P(ro, a1), e2 = P(ri, a1);
  const Point start{(e1.x + e2.x) / 2, (e1.y + e2.y) / 2};
  pen.moveTo(start);
  pen.tangentArc(P(ro, a1), P(ro, a1 - k / ro), k);
  pen.arc(c, ro, a1 - k / ro, a0 + k / ro);
  pen.tangentArc(P(ro, a0), P(ri, a0), k);
  pen.tangentArc(P(ri, a0), P(ri, a0 + k / ri), k);
  pen.arc(c, ri, a0 + k / ri, a1 - k / ri);
  pen.tangentArc(P(ri, a1), start, k);
  pen.path.close();
}

}  // namespace

gfx::Path Band::path(Point center) const {
  Pen pen;
  addBand(pen, center, inner, outer, mid - span / 2, mid + span / 2, corner);
  return std::move(pen.path);
}

Band lensBand(const RingLayout& layout, double angle, double turn) {
  const double s = layout.scale;
  // Scale changes the radii and corner but not the span, an angle of at most 135 / 103, about 1.31
  // radians.
  return Band{.inner = (PieDims::kInner - 7) * s,
              .outer = (PieDims::kOuter + 7) * s,
              .mid = angle + turn,
              .span = std::min(135.0 / 103, layout.wedge - 6.0 / 103),
              .corner = 9 * s};
}

double gapDiscSize(const RingLayout& layout) {
  return layout.gapItemSize();
}

gfx::Path surfacePath(const RingLayout& layout, Point center) {
  const double s = layout.scale;
  Pen pen;
  addBand(pen, center, PieDims::kInner * s, PieDims::kOuter * s, -55 * kPi / 180, 235 * kPi / 180,
          9 * s);
  const int g = layout.gapCount;
  if (g > 0) {
    const double R = PieDims::kMiddle * s, D = gapDiscSize(layout);
    for (int i = 0; i < g; ++i) {
      const Point p = polar(center, R, layout.gapAngle(i));
      pen.path.ellipse({p.x - D / 2, p.y - D / 2, D, D});
    }
  }
  // Even-odd filling would punch holes where a disc overlaps the band.
  pen.path.setFillRule(gfx::Path::FillRule::NonZero);
  return std::move(pen.path);
}

const std::vector<std::pair<double, double>>& glowCurve() {
  static const std::vector<std::pair<double, double>> curve = [] {
    std::vector<std::pair<double, double>> c{{0, 1}};
    for (int k = 1; k <= 48; ++k)
      c.emplace_back(k / 48.0, std::pow((std::cos(kPi * k / 48) + 1) / 2, 1.4));
    return c;
  }();
  return curve;
}

std::vector<std::pair<double, gfx::Rgba>> glowStops(gfx::Rgba accent, double peak) {
  const auto& curve = glowCurve();
  std::vector<std::pair<double, gfx::Rgba>> stops;
  stops.reserve(99);
  auto at = [&](double alpha) { return accent.withAlpha(accent.a * alpha); };
  stops.emplace_back(0, at(0));
  // Walking the curve backwards, then forwards, keeps the offsets rising, from about 0.29 through
  // 0.5 to 0.71. Stopping at 1 leaves the peak to be added once: 1 + 48 + 1 + 48 + 1 = 99 stops.
  for (size_t i = curve.size() - 1; i >= 1; --i)
    stops.emplace_back(0.5 - curve[i].first * 5 / 24, at(curve[i].second * peak));
  stops.emplace_back(0.5, at(peak));
  for (size_t i = 1; i < curve.size(); ++i)
    stops.emplace_back(0.5 + curve[i].first * 5 / 24, at(curve[i].second * peak));
  stops.emplace_back(1, at(0));
  return stops;
}

double ringTint(bool dark, double g, double lightAlpha) {
  g = std::clamp(g, 0.0, 1.0);
  // Two straight pieces meet at g = 0.5: dark passes 0.32, 0.18 and 0, light passes lightAlpha,
  // 0.12 and 0.
  if (dark) return g <= 0.5 ? 0.32 - 0.28 * g : 0.18 - 0.18 * (2 * g - 1);
  return g <= 0.5 ? lightAlpha + (0.12 - lightAlpha) * 2 * g : 0.12 - 0.12 * (2 * g - 1);
}

double growDelay(int index, int slotCount) {
  // Eight slots step by 0.08 / 7, so the last waits 0.08 seconds; four slots hit the 0.025 cap and
  // the last waits 0.075. Below three slots m is 1, which avoids dividing by zero.
  const double m = slotCount < 3 ? 1 : slotCount - 1;
  return index * std::min(0.08 / m, 0.025);
}

double growProgress(double t, double delay) {
  const double p = (t - delay) / 0.15;
  // v goes from -1 to 0 over 0.15 seconds, and the cubic turns that into 0 to 1, overshooting to
  // about 1.1 near v = -0.42.
  const double v = p <= 0 ? -1 : std::min(p, 1.0) - 1;
  return 1 + 2.70158 * v * v * v + 1.70158 * v * v;
}

std::vector<double> openFrames(double start, double end) {
  if (!(start < end)) return {start};
  std::vector<double> out;
  for (int i = 0;; ++i) {
    // Counting from start keeps rounding from building up. The end is added even off the grid: 0
    // to 0.02 gives 0, 0.0083, 0.0167, 0.02.
    const double t = start + i / 120.0;
    if (!(t < end)) break;
    out.push_back(t);
  }
  out.push_back(end);
  return out;
}

namespace Pictures {

namespace {
uint64_t drawnCount = 0, blurredCount = 0;
}

// Only the key and pixel scale find a picture, so the key must tell apart everything that changes
// it, size included. The pointer leads into the cache and a later call may evict its picture, so
// use it before asking for another.
const plat::Image* get(gfx::Canvas& c, const std::string& key, Size size,
                       const std::function<void(gfx::Canvas&)>& draw) {
  static std::map<std::string, plat::Image> cache;
  const std::string full = key + "@" + std::to_string(c.pixelScale());
  auto it = cache.find(full);
  if (it != cache.end()) return &it->second;
  struct Drawing final : gfx::View {
    const std::function<void(gfx::Canvas&)>* fn = nullptr;
    Size size;
    void draw(gfx::Canvas& canvas, double) const override { (*fn)(canvas); }
    Size idealSize(double) const override { return size; }
  } view;
  view.fn = &draw, view.size = size;
  plat::Image image = c.picture(view, size, 0);
  // A canvas that makes no pictures draws directly, every time.
  if (image.isNull()) return nullptr;
  ++drawnCount;
  // Pictures of sizes and looks long gone are not kept for ever; a ring's body is megabytes, so
  // only the last few of those stay.
  static std::deque<std::string> large;
  if (cache.size() > 512) cache.clear(), large.clear();
  // Measured in device pixels: at pixel scale 2, more than 128 by 128 points is large. The fifth
  // large picture evicts the one made first, however recently that was used.
  if (size.w * size.h * c.pixelScale() * c.pixelScale() > 256.0 * 256.0) {
    large.push_back(full);
    if (large.size() > 4) {
      cache.erase(large.front());
      large.pop_front();
    }
  }
  return &cache.emplace(full, std::move(image)).first->second;
}

uint64_t drawn() {
  return drawnCount;
}
uint64_t blurred() {
  return blurredCount;
}
void countBlur() {
  ++blurredCount;
}

}  // namespace Pictures

void cachedShadow(gfx::Canvas& c, const std::string& key, const gfx::Path& shape, Size box,
                  Point at, gfx::Rgba color, double sigma, double dy) {
  // Room for three sigmas of blur plus the offset: sigma 12 and dy 6 give 43 a side. The offset is
  // drawn into the picture, so placing it leaves dy out.
  const double margin = std::ceil(3 * sigma + std::abs(dy) + 1);
  const Size size{box.w + 2 * margin, box.h + 2 * margin};
  const plat::Image* pic = Pictures::get(c, "shadow:" + key, size, [&](gfx::Canvas& p) {
    Pictures::countBlur();
    p.translate(margin, margin + dy);
    p.shadow(shape, color, sigma);
  });
  if (pic) {
    c.image(*pic, {at.x - margin, at.y - margin, size.w, size.h});
    return;
  }
  c.save();
  c.translate(at.x, at.y + dy);
  c.shadow(shape, color, sigma);
  c.restore();
}

gfx::Rgba ink(bool dark) {
  return dark ? gfx::kWhite : gfx::Rgba{0, 0, 0, 0.85};
}
gfx::Rgba defaultAccent(bool dark) {
  return dark ? gfx::Rgba::rgb8(10, 132, 255) : gfx::Rgba::rgb8(0, 122, 255);
}
gfx::Rgba systemGrey() {
  return gfx::Rgba::rgb8(142, 142, 147);
}
gfx::Rgba systemCyan() {
  return gfx::Rgba::rgb8(50, 173, 230);
}
gfx::Rgba systemRed() {
  return gfx::Rgba::rgb8(255, 59, 48);
}

gfx::Rgba fromDisplayP3(double r, double g, double b) {
  auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  auto enc = [](double v) {
    // Colours outside sRGB are clamped per channel: full P3 red comes out as 1.2249, -0.0420,
    // -0.0197 and ends as 1, 0, 0.
    v = std::clamp(v, 0.0, 1.0);
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
  };
  const double R = lin(r), G = lin(g), B = lin(b);
  // Display P3 to linear sRGB (both D65).
  return {enc(1.2249 * R - 0.2247 * G + 0.0000 * B), enc(-0.0420 * R + 1.0419 * G + 0.0000 * B),
          enc(-0.0197 * R - 0.0786 * G + 1.0979 * B), 1};
}

// Alpha is mixed like the colours, and t isn't clamped: 0 gives a, 1 gives b.
gfx::Rgba mix(gfx::Rgba a, gfx::Rgba b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}

}  // namespace vemble::piedraw
