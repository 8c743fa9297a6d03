#pragma once

#include <vector>

// The timing curves of our own animations as pure functions of time: cubic Béziers, springs and
// keyframe tracks. Platforms sample them on the media clock; nothing here reads a clock.
namespace vemble::anim {

// The eased progress at `t` in [0, 1] of the cubic Bézier from (0, 0) to (1, 1) with control
// points (x1, y1) and (x2, y2): x(s) = t is solved for s by bisection, the answer is y(s).
double bezier(double t, double x1, double y1, double x2, double y2);

// The displacement, from 0 towards 1, of a spring released at rest: ω0 = 2π / response, damping
// ratio ζ = dampingFraction. Underdamped springs overshoot 1 and settle on it.
double spring(double t, double response, double dampingFraction);
// The same family by mass, stiffness and damping: ω0 = √(k/m), ζ = c / (2√(km)).
double springMSK(double t, double mass, double stiffness, double damping);
// When the spring's envelope has fallen below `eps`: the duration a spring animation runs for.
// An undamped spring never settles (infinity).
double settlingTime(double response, double dampingFraction, double eps = 1e-3);
double settlingTimeMSK(double mass, double stiffness, double damping, double eps = 1e-3);

// A keyframe track at `t` in [0, 1]: linear between key times. Without key times the values are
// spaced evenly; before the first key time the first value holds, after the last the last.
double keyframes(double t, const std::vector<double>& values, const std::vector<double>& keyTimes);

// How an animation's progress follows time.
struct Timing {
  enum class Kind { Linear, EaseOut, Default, Bezier, Spring, Keyframes };
  Kind kind = Kind::Default;
  double x1 = 0, y1 = 0, x2 = 1, y2 = 1;           // Bezier
  double mass = 1, stiffness = 100, damping = 20;  // Spring
  std::vector<double> values, keyTimes;            // Keyframes: progress values over [0, 1]

  static Timing linear() { return {Kind::Linear}; }
  static Timing easeOut() { return {Kind::EaseOut}; }
  static Timing standard() { return {Kind::Default}; }
  static Timing cubic(double x1, double y1, double x2, double y2) {
    return {Kind::Bezier, x1, y1, x2, y2};
  }
  static Timing springOf(double mass, double stiffness, double damping) {
    Timing t{Kind::Spring};
    t.mass = mass, t.stiffness = stiffness, t.damping = damping;
    return t;
  }
  // A declarative spring (response, damping fraction) as mass 1 and its stiffness and damping.
  static Timing springResponse(double response, double dampingFraction);
  static Timing keyframed(std::vector<double> values, std::vector<double> keyTimes = {}) {
    Timing t{Kind::Keyframes};
    t.values = std::move(values), t.keyTimes = std::move(keyTimes);
    return t;
  }
};

// The progress (0 at the start, 1 at the end; springs may overshoot) `elapsed` seconds into an
// animation of `duration` seconds. Springs follow their own time and ignore the duration; every
// curve answers its end value from the end on.
double progress(const Timing& timing, double elapsed, double duration);

// A value between `from` and `to` at a progress.
inline double mix(double from, double to, double p) {
  return from + (to - from) * p;
}

}  // namespace vemble::anim
