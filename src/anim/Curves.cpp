/*
 * Turns elapsed animation time into eased progress, where 0 is the start value and 1 the target.
 * progress is the entry point that picks a curve by timing kind: springs run on raw elapsed time,
 * the others on a clamped fraction of the duration. Springs given as mass, stiffness and damping
 * are first converted to response and damping fraction, the form the spring and settling formulas
 * work in. Nothing here keeps state between calls.
 */
#include "anim/Curves.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace vemble::anim {

namespace {

double cubicAt(double s, double p1, double p2) {
  const double u = 1 - s;
  return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
}

}  // namespace

double bezier(double t, double x1, double y1, double x2, double y2) {
  // The negated test also sends NaN to 0.
  if (!(t > 0)) return 0;
  if (t >= 1) return 1;
  // x(s) rises monotonically for control x in [0, 1]: bisection always converges, where Newton's
  // steps can stall on flat stretches.
  double lo = 0, hi = 1;
  // Halving the unit interval reaches the 1e-12 tolerance after 40 steps, so 64 is only a
  // backstop.
  for (int i = 0; i < 64 && hi - lo > 1e-12; ++i) {
    const double mid = (lo + hi) / 2;
    if (cubicAt(mid, x1, x2) < t)
      lo = mid;
    else
      hi = mid;
  }
  return cubicAt((lo + hi) / 2, y1, y2);
}

double spring(double t, double response, double dampingFraction) {
  if (!(t > 0)) return 0;
  if (!(response > 0)) return 1;
  const double w0 = 2 * std::numbers::pi / response;
  const double z = std::max(0.0, dampingFraction);
  // Each damping regime needs its own form, since wd here and r2 - r1 below both become zero at z
  // == 1 and would divide by zero.
  if (z < 1) {
    const double wd = w0 * std::sqrt(1 - z * z);
    return 1 - std::exp(-z * w0 * t) * (std::cos(wd * t) + z * w0 / wd * std::sin(wd * t));
  }
  if (z == 1) return 1 - std::exp(-w0 * t) * (1 + w0 * t);
  const double root = std::sqrt(z * z - 1);
  const double r1 = -w0 * (z - root), r2 = -w0 * (z + root);
  return 1 - (r2 * std::exp(r1 * t) - r1 * std::exp(r2 * t)) / (r2 - r1);
}

namespace {

struct Natural {
  double response, fraction;
};

Natural natural(double m, double k, double c) {
  // A zero response makes spring return 1 for positive t and settlingTime return 0, so a
  // degenerate spring jumps straight to its target.
  if (!(m > 0) || !(k > 0)) return {0, 1};
  const double w0 = std::sqrt(k / m);
  // With m = 1, k = 100, c = 10, w0 is 10, giving a response of about 0.628 and a fraction of 0.5.
  return {2 * std::numbers::pi / w0, c / (2 * std::sqrt(k * m))};
}

}  // namespace

double springMSK(double t, double mass, double stiffness, double damping) {
  Natural n = natural(mass, stiffness, damping);
  return spring(t, n.response, n.fraction);
}

double settlingTime(double response, double dampingFraction, double eps) {
  if (!(response > 0)) return 0;
  if (!(dampingFraction > 0)) return std::numeric_limits<double>::infinity();
  const double w0 = 2 * std::numbers::pi / response, z = dampingFraction;
  // An overdamped spring creeps in at its slower rate.
  const double rate = z <= 1 ? z * w0 : w0 * (z - std::sqrt(z * z - 1));
  // Solves exp(-rate * t) = eps for t.
  return -std::log(eps) / rate;
}

double settlingTimeMSK(double mass, double stiffness, double damping, double eps) {
  Natural n = natural(mass, stiffness, damping);
  return settlingTime(n.response, n.fraction, eps);
}

double keyframes(double t, const std::vector<double>& values, const std::vector<double>& keyTimes) {
  if (values.empty()) return 0;
  const size_t n = values.size();
  auto timeOf = [&](size_t i) {
    // Key times count only when there is one per value; otherwise five values sit at 0, 0.25, 0.5,
    // 0.75 and 1.
    if (keyTimes.size() == n) return keyTimes[i];
    return n == 1 ? 0.0 : static_cast<double>(i) / static_cast<double>(n - 1);
  };
  if (!(t > timeOf(0))) return values.front();
  for (size_t i = 1; i < n; ++i) {
    const double t0 = timeOf(i - 1), t1 = timeOf(i);
    // The strict comparison makes repeated key times a jump: with times 0, 0.5, 0.5, 1, t = 0.5
    // yields the third value.
    if (t < t1) return t1 > t0 ? mix(values[i - 1], values[i], (t - t0) / (t1 - t0)) : values[i];
  }
  return values.back();
}

Timing Timing::springResponse(double response, double dampingFraction) {
  const double w0 = 2 * std::numbers::pi / response;
  // Unit mass lets natural recover the same w0 and fraction.
  return springOf(1, w0 * w0, 2 * dampingFraction * w0);
}

double progress(const Timing& timing, double elapsed, double duration) {
  using K = Timing::Kind;
  if (timing.kind == K::Spring) {
    // Snaps to exactly 1 once settled; an undamped spring has infinite settling time and keeps
    // oscillating.
    if (elapsed >= settlingTimeMSK(timing.mass, timing.stiffness, timing.damping)) return 1;
    return springMSK(elapsed, timing.mass, timing.stiffness, timing.damping);
  }
  const double t = duration > 0 ? std::clamp(elapsed / duration, 0.0, 1.0) : 1.0;
  switch (timing.kind) {
    case K::Linear:
      return t;
    case K::EaseOut:
      return bezier(t, 0, 0, 0.58, 1);
    case K::Default:
      return bezier(t, 0.25, 0.1, 0.25, 1);
    case K::Bezier:
      return bezier(t, timing.x1, timing.y1, timing.x2, timing.y2);
    case K::Keyframes:
      return keyframes(t, timing.values, timing.keyTimes);
    case K::Spring:
      break;
  }
  return t;
}

}  // namespace vemble::anim
