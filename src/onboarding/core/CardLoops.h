#pragma once

// The runs-itself card's four looping drawings as plain numbers: for a loop position t in [0, 1)
// how much each piece shows, where it stands and how large it is. Offsets in points, y down.

#include <array>
#include <vector>

namespace vemble::tour {

// Rises from 0 to 1 over [a, a + d] and falls back over [b, b + e], smoothly.
double loopPulse(double t, double a, double d, double b, double e);

// The loop position at `seconds` of a clock: the still position under reduced motion.
double loopPosition(double seconds, double period, double still, bool reduce);

struct LoopSpec {
  double period = 4.5;
  double still = 0;
};
inline constexpr LoopSpec kFreezeLoop{4.5, 0.55}, kRestartLoop{4.5, 0.1}, kPinnedLoop{4.0, 0.55},
    kLinksLoop{4.5, 0.7};

// Idle apps elsewhere freeze: the first app stays awake, the others fade, grey and get a snowflake
// while the memory bar shrinks.
struct FreezeApp {
  double saturation = 1, opacity = 1;
  double badgeOpacity = 0, badgeScale = 0.6;
};
struct FreezeFrame {
  double freeze = 0;
  std::vector<FreezeApp> apps;
  double memoryWidth = 90;  // of 90 points
};
FreezeFrame freezeFrame(double t, int apps);

// Three windows fade and come back one after another while an arrow turns.
struct RestartFrame {
  std::array<double, 3> opacity{}, scale{};
  double arrowOpacity = 0, arrowDegrees = 0;
};
RestartFrame restartFrame(double t);

// The music app slides from under the first workspace to under the second, lighting it.
struct PinnedFrame {
  std::array<double, 2> weight{};  // how lit each workspace is
  double iconX = -43, iconY = 6;
  double borderAlpha(int i) const { return 0.35 + 0.65 * weight[i]; }
  double badgeAlpha(int i) const { return 0.5 + 0.5 * weight[i]; }
};
PinnedFrame pinnedFrame(double t);

// The pointer clicks a link and a second window springs up beside the first.
struct LinksFrame {
  double window = 0, click = 0, travel = 0;
  double windowScale = 0.85, pointerScale = 1, pointerOpacity = 1;
  double pointerX = -60, pointerY = 40;
};
LinksFrame linksFrame(double t);

}  // namespace vemble::tour
