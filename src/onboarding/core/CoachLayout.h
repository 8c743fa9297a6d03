#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/Geometry.h"

// Where the tour's floating card goes and how big it is, and the geometry of the overlay's
// arrows: pure rules, in points.
namespace vemble::tour {

// The tour's step cards, one for each step.
enum class Card {
  welcome,
  permission,
  keys,
  spinOff,
  switchBack,
  appPie,
  askHere,
  runsItself,
  finish
};
// The card's view's name ("SpinOffView").
std::string_view cardName(Card card);
// The title a card shows at its top; the same whatever the step's state.
std::string_view cardTitle(Card card);

// A button of a card: its rectangle (the card's points, y down) and the action it calls.
struct CardButton {
  Rect rect;
  std::string action;
  friend bool operator==(const CardButton&, const CardButton&) = default;
};

// Where a card goes on the screen under the pointer.
enum class CardPlacement { at, center, bottom, belowMenuBar };

namespace card {
inline constexpr double kRadius = 22;
inline constexpr Size kFallback{360, 200};
inline constexpr double kLargestSide = 2000;
inline constexpr double kMargin = 8;
inline constexpr double kFadeIn = 0.28, kMove = 0.25, kFadeOut = 0.2;
// A card fading in starts this far below its place.
inline constexpr double kRise = 10;
// A moving card is drawn again this often: the displays' usual refresh.
inline constexpr double kFramePeriod = 1.0 / 60;
}  // namespace card

// The panel's size for a view that measures `ideal`: whole points up, the fallback when a side
// is out of 1…2000.
Size measuredCardSize(Size ideal);

// The panel's new size when the view reports `reported` while the panel is `panel`; none when a
// side is not positive or neither side changes by a whole point.
std::optional<Size> refitSize(Size reported, Size panel);

// Halves away from zero.
double wholePoint(double v);

// The panel's origin for a placement on a visible frame, clamped 8 points inside it (the right
// and top margins win when the card is too large) and rounded. `statusItem` is the frame of the
// status item's window, when there is one; `at` the origin asked for by `at`.
ScreenPoint cardOrigin(CardPlacement placement, Size size, const ScreenRect& visible,
                       const std::optional<ScreenRect>& statusItem, ScreenPoint at = {});

// The card's origin moved clear of `avoid` (an open pie and its captions): above or below it
// where the card fits between the visible frame's margins, else beside it, whichever is nearest
// the origin asked for; the origin itself when it is clear already or fits nowhere.
ScreenPoint clearOf(ScreenPoint origin, Size size, const ScreenRect& visible,
                    const ScreenRect& avoid);
// What an open pie covers on the screen (y up): its ring and the captions around it. `outer` is
// the ring's outer radius.
ScreenRect pieArea(ScreenPoint center, double outer);

// A point of the screen (y up) in the overlay's view of a screen frame (origin top left, y down).
Point overlayPoint(ScreenPoint p, const ScreenRect& frame);

// The overlay's arrow between two view points: the shaft's quadratic curve and the head's barbs.
struct ArrowGeometry {
  Point start, control, end;  // the shaft
  Point barbA, tip, barbB;    // the head, drawn barbA → tip → barbB
  double arrival = 0;         // the head's direction, radians
};
inline constexpr double kArrowBow = 0.18, kBarbLength = 11, kBarbAngle = 0.62;

// `inset`: how far short of `to` the arrow ends; `tailInset`: how far after `from` the shaft
// starts.
ArrowGeometry arrowGeometry(Point from, Point to, double inset, double tailInset);
// The insets of a callout with a ring of that radius (0 or less: none) and a label or not.
double arrowInset(double ring);
double arrowTailInset(bool hasLabel);

// The ring's pulse: scale and opacity at a pulse value in 0…1 (0 at rest, 1 swelled), and the
// pulse value at a time since the overlay appeared (0.9 s each way, eased in and out, forever).
struct RingPulse {
  double scale = 1, opacity = 1;
};
inline constexpr double kPulseSeconds = 0.9;
// The overlay is a whole screen: its rings, a slow swell, are drawn again at half the card's rate.
inline constexpr double kPulseFramePeriod = 1.0 / 30;
RingPulse ringPulse(double swell);
double pulseSwell(double seconds);

}  // namespace vemble::tour
