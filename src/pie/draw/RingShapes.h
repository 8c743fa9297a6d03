#pragma once

// The shapes and numbers the pie's drawing is built from: the rounded annular band of lenses and
// of the ring body, the body with the discs of its gap items, the light sweep's gradient, the
// body's tint, the open stagger and grow-in, and pictures drawn once and reused.
//
// Angles are radians, 0 pointing right and growing counter-clockwise with y up; a point at angle a
// and radius r lies at (cx + r·cos a, cy − r·sin a) on the y-down canvas.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/Geometry.h"
#include "pie/core/PieGeometry.h"
#include "platform/Canvas.h"

namespace vemble::piedraw {

inline constexpr double kPi = PieDims::kPi;
inline constexpr double kRadToDeg = 180 / kPi;  // degrees per radian

// A square of side d centred on the origin.
inline Rect centred(double d) {
  return {-d / 2, -d / 2, d, d};
}

// The side of the square canvas one pie is drawn on: the outer radius plus a margin of 86, twice.
inline double canvasSide(double s) {
  return 2 * (PieDims::kOuter + 86) * s;
}

// An annular wedge with rounded corners, centred on `mid`.
struct Band {
  double inner = 0, outer = 0, mid = 0, span = 0, corner = 0;
  gfx::Path path(Point center) const;
};

// The lens over ring slot `index` turned by `turn` radians: 7 beyond the ring on both sides, at
// most 75° wide and leaving 6 of arc (at the middle radius) to its neighbours.
Band lensBand(const RingLayout& layout, double angle, double turn);

// The ring body: the band open by 70° at the bottom, and the discs of the gap items.
gfx::Path surfacePath(const RingLayout& layout, Point center);
// The side of one gap item's disc.
double gapDiscSize(const RingLayout& layout);

// The light sweep's falloff: 49 pairs (at, alpha) from (0, 1) to (1, 0).
const std::vector<std::pair<double, double>>& glowCurve();
// The 99 stops of the sweep around location 0.5, peaking at `peak` opacity of `accent`.
std::vector<std::pair<double, gfx::Rgba>> glowStops(gfx::Rgba accent, double peak);

// The opacity of the body's tint (black when dark, white when light) for the glass setting `g`;
// `lightAlpha` is the alpha of the light look's fill.
double ringTint(bool dark, double g, double lightAlpha);

// The open stagger: how long slot `index` of `slotCount` waits before it grows in.
double growDelay(int index, int slotCount);
// The grow-in at `t` seconds of the open clock: 0 before the delay, 1 once settled, slightly
// above 1 in between.
double growProgress(double t, double delay);
// The dates a growing or morphing view redraws at, from `start`: every 1/120 s before `end`, then
// `end` once; `start` alone when it is not before `end`.
std::vector<double> openFrames(double start, double end);

// The opacity of what is drawn from here on multiplied by `alpha`, until it goes out of scope.
class Faded {
 public:
  Faded(gfx::Canvas& c, double alpha) : c_(c), was_(c.opacity()) { c.setOpacity(was_ * alpha); }
  ~Faded() { c_.setOpacity(was_); }
  Faded(const Faded&) = delete;
  Faded& operator=(const Faded&) = delete;

 private:
  gfx::Canvas& c_;
  double was_;
};

// Pictures drawn once per size, scale and look and reused every frame: blurred shadows, the ring
// body, outlines. Main thread only.
namespace Pictures {
// The picture under `key` (which must name everything it depends on but the surface's scale),
// drawn by `draw` into `size` points the first time; null where the canvas makes no pictures.
const plat::Image* get(gfx::Canvas& c, const std::string& key, Size size,
                       const std::function<void(gfx::Canvas&)>& draw);
// How many pictures have been drawn since the process started (a frame that reuses its pictures
// draws none).
uint64_t drawn();
// How many of them were blurred (shadows, halos); the drawing counts each one it blurs.
uint64_t blurred();
void countBlur();
}  // namespace Pictures

// The soft shadow of `shape` (in a box of `box` points whose top left is drawn at `at`), blurred
// by `sigma` and offset by `dy` downward, from a cached picture.
void cachedShadow(gfx::Canvas& c, const std::string& key, const gfx::Path& shape, Size box,
                  Point at, gfx::Rgba color, double sigma, double dy);

// Colours of the look.
gfx::Rgba ink(bool dark);  // white, or the primary label colour
gfx::Rgba defaultAccent(bool dark);
gfx::Rgba systemGrey();
gfx::Rgba systemCyan();
gfx::Rgba systemRed();
// A Display P3 colour in sRGB (clamped).
gfx::Rgba fromDisplayP3(double r, double g, double b);
// `a` blended `t` of the way towards `b`.
gfx::Rgba mix(gfx::Rgba a, gfx::Rgba b, double t);

}  // namespace vemble::piedraw
