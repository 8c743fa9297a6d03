/*
 * Turns a loop position into the numbers that draw each of four repeating pictures. loopPosition
 * folds clock seconds into one turn of the loop, and the frame functions place overlapping
 * loopPulse and smoothstep ramps along it. No state is kept between calls, so equal positions give
 * equal frames.
 */
#include "onboarding/core/CardLoops.h"

#include <cmath>

#include "onboarding/core/CardRules.h"

namespace vemble::tour {

double loopPulse(double t, double a, double d, double b, double e) {
  return smoothstep((t - a) / d) * (1 - smoothstep((t - b) / e));
}

double loopPosition(double seconds, double period, double still, bool reduce) {
  if (reduce || period <= 0) return still;
  // fmod keeps the sign of the seconds: −1 s of a 4 s loop gives −0.25, moved up to 0.75. A tiny
  // negative can round to 1, which wraps to 0.
  double p = std::fmod(seconds, period) / period;
  if (p < 0) p += 1;
  return p >= 1 ? 0 : p;
}

FreezeFrame freezeFrame(double t, int apps) {
  FreezeFrame out;
  out.freeze = loopPulse(t, 0.25, 0.15, 0.85, 0.12);
  for (int i = 0; i < apps; ++i) {
    const double a = i == 0 ? 0 : out.freeze;
    out.apps.push_back({1 - 0.8 * a, 1 - 0.35 * a, a, 0.6 + 0.4 * a});
  }
  out.memoryWidth = 90 * (1 - 0.6 * out.freeze);
  return out;
}

RestartFrame restartFrame(double t) {
  RestartFrame out;
  const double fade = loopPulse(t, 0.3, 0.12, 0.62, 0.12);
  for (int i = 0; i < 3; ++i) {
    // The fade is complete from 0.42 to 0.62, so changing formula at 0.6 makes no jump: both give
    // opacity 0.2 and scale 0.92. The windows then return from 0.62, 0.67 and 0.72.
    if (t < 0.6) {
      out.opacity[i] = 1 - 0.8 * fade;
      out.scale[i] = 1 - 0.08 * fade;
    } else {
      const double u = smoothstep((t - (0.62 + 0.05 * i)) / 0.1);
      out.opacity[i] = 0.2 + 0.8 * u;
      out.scale[i] = 0.92 + 0.08 * u;
    }
  }
  out.arrowOpacity = fade;
  out.arrowDegrees = smoothstep((t - 0.36) / 0.34) * 360;
  return out;
}

PinnedFrame pinnedFrame(double t) {
  PinnedFrame out;
  const double m = loopPulse(t, 0.3, 0.15, 0.8, 0.15);
  out.weight = {1 - m, m};
  out.iconX = 86 * m - 43;
  return out;
}

LinksFrame linksFrame(double t) {
  LinksFrame out;
  out.window = loopPulse(t, 0.42, 0.13, 0.88, 0.09);
  out.click = loopPulse(t, 0.32, 0.04, 0.36, 0.06);
  out.travel = smoothstep((t - 0.1) / 0.2);
  out.windowScale = 0.85 + 0.15 * out.window;
  out.pointerScale = 1 - 0.15 * out.click;
  out.pointerOpacity = 1 - 0.6 * out.window;
  out.pointerX = -30 - 30 * (1 - out.travel);
  out.pointerY = 20 + 20 * (1 - out.travel);
  return out;
}

}  // namespace vemble::tour
