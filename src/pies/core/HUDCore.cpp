/*
 * Computes what the switch display shows and where, keeping no state of its own. tell() weighs a
 * notice against what was remembered and returns a verdict; the caller must store its `seen` for
 * the next call, or the same switch would count twice. The other functions turn widths, progress
 * and elapsed time into places and frames, mostly rounded to whole points.
 */
#include "pies/core/HUDCore.h"

#include <algorithm>
#include <cmath>

namespace vemble::HUDCore {

Verdict tell(const Seen& seen, const Notice& n) {
  Verdict v;
  v.seen = seen;
  if (!n.active) return v;
  if (n.perDisplay) {
    if (n.serial == seen.lastSerial) {
      // Not a switch of ours (a rename, an assignment): only follow what is active now.
      v.seen.lastID = n.active;
      return v;
    }
    v.seen.lastSerial = n.serial;
    v.display = n.lastSwitchDisplay;
    v.previous = n.lastSwitchFrom;
  } else {
    // With one workspace for all displays a changed id is the whole test, and the serial is left
    // untouched.
    if (n.active == seen.lastID) return v;
    v.previous = seen.lastID;
  }
  v.seen.lastID = n.active;
  v.show = true;
  return v;
}

int sign(int v) {
  return (v > 0) - (v < 0);
}

int slide(bool reduceMotion, bool hasPrevious, bool wasShowing, int step) {
  if (reduceMotion || !(hasPrevious || wasShowing)) return 0;
  return sign(step);
}

double whole(double v) {
  return std::round(v);
}

ScreenRect place(Size card, const ScreenRect& visible) {
  return {whole(visible.midX() - card.w * 0.5), visible.minY() + kLift, card.w, card.h};
}

namespace {
double bez(double u, double a, double b) {
  return 3 * (1 - u) * (1 - u) * u * a + 3 * (1 - u) * u * u * b + u * u * u;
}
}  // namespace

double eased(const Ease& e, double t) {
  double lo = 0, hi = 1;
  for (int i = 0; i < 30; ++i) {
    const double m = (lo + hi) / 2;
    // Halving works because x rises with u while `x1` and `x2` lie in 0…1, as they do in both
    // curves of the header.
    if (t > bez(m, e.x1, e.x2))
      lo = m;
    else
      hi = m;
  }
  return bez((lo + hi) / 2, e.y1, e.y2);
}

MorphStep morph(const ScreenRect& from, const ScreenRect& to, double seconds, const Ease& ease,
                double elapsed) {
  // A duration of 0 or less counts as finished, which also avoids dividing by zero.
  const double t = seconds > 0 ? std::min(std::max(elapsed, 0.0) / seconds, 1.0) : 1.0;
  const double e = eased(ease, t);
  auto step = [e](double a, double b) { return whole(a + (b - a) * e); };
  return {{step(from.x, to.x), step(from.y, to.y), step(from.w, to.w), step(from.h, to.h)}, t >= 1};
}

double followWidth(double fromWidth, double toWidth, double p) {
  return whole(fromWidth + (toWidth - fromWidth) * p);
}

double followTravel(double frontWidth, double otherWidth) {
  return whole((frontWidth + otherWidth) * 0.5);
}

FollowPlaces follow(double p, int step, double travel, bool toward, std::optional<bool> lastPast) {
  const double g = sign(step);
  FollowPlaces f;
  f.past = p >= 0.5;
  if (!toward) {
    f.front = {-kGive * g * p, 1};
    f.other = {0, 0};
    return f;
  }
  // With step +1, travel 200 and p 0.25 the front card stands at −50 and the other at 150: always
  // one travel apart.
  f.front = {-g * travel * p, f.past ? 0.4 : 1.0};
  f.other = {(1 - p) * g * travel, f.past ? 1.0 : 0.4};
  f.crossFade = lastPast && *lastPast != f.past;
  return f;
}

double slideTravel(int slide, double cardWidth, double outgoingWidth) {
  // Step −1 with widths 200 and 240 gives −132.
  return slide * std::max(cardWidth, outgoingWidth) * 0.55;
}

}  // namespace vemble::HUDCore
