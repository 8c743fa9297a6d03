#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/Geometry.h"
#include "base/Uuid.h"

namespace vemble {

// The switch display's decisions: which notice of the active workspace is a real switch, how
// long a card stays, where it sits, how the panel's frame morphs and how the card follows a
// swipe. Plain values in, plain values out; the service applies them on the media clock.
namespace HUDCore {

// ---- Telling a real switch ----

// What the switch display remembers between notices.
struct Seen {
  std::optional<Uuid> lastID;  // the workspace last announced (per display: last seen active)
  int64_t lastSerial = 0;      // the switch serial at the last per-display switch
  friend bool operator==(const Seen&, const Seen&) = default;
};

// The model's state when an active-workspace notice arrives.
struct Notice {
  std::optional<Uuid> active;
  bool perDisplay = false;
  int64_t serial = 0;
  std::optional<std::string> lastSwitchDisplay;
  std::optional<Uuid> lastSwitchFrom;
};

struct Verdict {
  bool show = false;
  // The display whose screen takes the card (per display only); none: the screen under the
  // pointer.
  std::optional<std::string> display;
  // The workspace switched from, for the sliding card's first frame.
  std::optional<Uuid> previous;
  Seen seen;  // what to remember from now on
};

Verdict tell(const Seen& seen, const Notice& notice);

// ---- Timings and motion ----

inline constexpr double kSwitchSeconds = 1.5, kMoveSeconds = 2.0;
inline constexpr double kFadeIn = 0.18, kSlideSeconds = 0.26, kSettleSeconds = 0.42;
inline constexpr double kTimedFade = 0.25, kClickFade = 0.1, kFollowFadeIn = 0.12;
inline constexpr double kLift = 40, kRise = 6, kGive = 12, kFramePeriod = 1.0 / 120;

// How long a card stays: longer when it tells of a moved window.
inline double duration(bool move) {
  return move ? kMoveSeconds : kSwitchSeconds;
}

// The card's slide (−1, 0, +1): only a relative step slides, and only when there is a card to
// slide from (one showing, or the previous workspace's); never with less motion asked for.
int slide(bool reduceMotion, bool hasPrevious, bool wasShowing, int step);

// Nearest whole point, halves away from zero.
double whole(double v);

// Centred on the visible frame, `kLift` above its bottom (screen space, y up).
ScreenRect place(Size card, const ScreenRect& visible);

// A cubic Bézier timing curve from (0, 0) to (1, 1).
struct Ease {
  double x1, y1, x2, y2;
};
inline constexpr Ease kSlideEase{0.2, 0.8, 0.2, 1.0}, kSettleEase{0.25, 0.1, 0.25, 1.0};

// The eased value at t in [0, 1]: the curve's parameter found by 30 bisection steps of x.
double eased(const Ease& ease, double t);

// One tick of a frame morph: the frame `elapsed` seconds into it, every edge rounded, and
// whether it has arrived.
struct MorphStep {
  ScreenRect frame;
  bool done = false;
};
MorphStep morph(const ScreenRect& from, const ScreenRect& to, double seconds, const Ease& ease,
                double elapsed);

// ---- Following a swipe ----

// The panel's width between the current card's and the neighbour's at a progress.
double followWidth(double fromWidth, double toWidth, double p);
// The distance between the two cards' places: half of both widths, whole points.
double followTravel(double frontWidth, double otherWidth);

// Where a card stands and how bright it is.
struct CardPlace {
  double x = 0;
  double alpha = 1;
  friend bool operator==(const CardPlace&, const CardPlace&) = default;
};
struct FollowPlaces {
  CardPlace front, other;
  bool past = false;       // past half way now
  bool crossFade = false;  // the brightness swapped since the last step
};
// Both cards at a progress p (clamped by the caller), toward the neighbour on the side of
// `step`, or giving way by at most kGive without one. `lastPast` is the previous step's half-way
// state, none right after the neighbour was prepared.
FollowPlaces follow(double p, int step, double travel, bool toward, std::optional<bool> lastPast);

// The haptic tick: the swipe crossed half way since the last frame.
inline bool crossed(double p, bool wasPast) {
  return (p >= 0.5) != wasPast;
}

// How long after a swipe that switched nothing the card hides.
inline double hideAfterSwipe(bool wasShowing) {
  return wasShowing ? 1.0 : 0.6;
}

// How far the cards of a sliding show travel.
double slideTravel(int slide, double cardWidth, double outgoingWidth);

int sign(int v);

}  // namespace HUDCore

}  // namespace vemble
