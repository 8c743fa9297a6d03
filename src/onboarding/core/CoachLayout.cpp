/*
 * Names and titles each step's card, sizes and places the floating panel, and works out the
 * overlay's arrows and ring pulse. Each function depends on its arguments alone, so nothing is
 * kept between calls. Screen points and rectangles have y growing upward, and overlayPoint turns
 * them into the top-left, y-down space of a view. arrowInset and arrowTailInset give the two trims
 * arrowGeometry takes, and pulseSwell gives the value ringPulse takes.
 */
#include "onboarding/core/CoachLayout.h"

#include <algorithm>
#include <cmath>

namespace vemble::tour {

std::string_view cardName(Card card) {
  switch (card) {
    case Card::welcome:
      return "WelcomeView";
    case Card::permission:
      return "PermissionView";
    case Card::keys:
      return "KeysView";
    case Card::spinOff:
      return "SpinOffView";
    case Card::switchBack:
      return "SwitchBackView";
    case Card::appPie:
      return "AppPieView";
    case Card::askHere:
      return "AskHereView";
    case Card::runsItself:
      return "RunsItselfView";
    case Card::finish:
      return "FinishView";
  }
  // Each enumerator returns above, so only a value outside the enum gets here.
  return "";
}

std::string_view cardTitle(Card card) {
  switch (card) {
    case Card::welcome:
      return "A workspace for every project.";
    case Card::permission:
      return "Let Vemble arrange your windows";
    case Card::keys:
      return "The workspace pie";
    case Card::spinOff:
      return "Your own workspace";
    case Card::switchBack:
      return "Switching workspaces";
    case Card::appPie:
      return "The app pie";
    case Card::askHere:
      return "Apps open where you are";
    case Card::runsItself:
      return "It runs itself";
    case Card::finish:
      return "You're set";
  }
  return "";
}

Size measuredCardSize(Size ideal) {
  const double w = std::ceil(ideal.w), h = std::ceil(ideal.h);
  // Written as a negated test so that NaN, which fails every comparison, also takes the fallback.
  // One bad side drops both: 300 by 2400 gives 360 by 200.
  if (!(w >= 1 && w <= card::kLargestSide && h >= 1 && h <= card::kLargestSide))
    return card::kFallback;
  return {w, h};
}

std::optional<Size> refitSize(Size reported, Size panel) {
  const double w = std::ceil(reported.w), h = std::ceil(reported.h);
  if (!(w > 0 && h > 0)) return std::nullopt;
  // Compared after rounding up: for a panel 300 wide, 299.6 becomes 300 and changes nothing, while
  // 300.2 becomes 301 and resizes it.
  if (std::abs(w - panel.w) < 1 && std::abs(h - panel.h) < 1) return std::nullopt;
  return Size{w, h};
}

double wholePoint(double v) {
  return std::round(v);
}

ScreenPoint cardOrigin(CardPlacement placement, Size size, const ScreenRect& vf,
                       const std::optional<ScreenRect>& statusItem, ScreenPoint at) {
  const double w = size.w, h = size.h;
  ScreenPoint o = at;
  switch (placement) {
    case CardPlacement::at:
      break;
    case CardPlacement::center:
      o = {vf.midX() - w / 2, vf.midY() - h / 2 + 40};
      break;
    case CardPlacement::bottom:
      o = {vf.midX() - w / 2, vf.minY() + 110};
      break;
    case CardPlacement::belowMenuBar: {
      // Without a status item the anchor is 200 points in from the right edge. On a frame from 0
      // to 1440 that is 1240, and a card 400 wide starts at 1240 - 200 - 140 = 900.
      const double anchor = statusItem ? statusItem->midX() : vf.maxX() - 200;
      double x = anchor - w / 2 - 140;
      x = std::max(x, vf.minX() + 12);
      x = std::min(vf.maxX() - w - 12, x);
      o = {x, vf.maxY() - h - 120};
      break;
    }
  }
  const double m = card::kMargin;
  // Nested min and max rather than std::clamp, which is undefined when the low bound passes the
  // high one, as it does for a card too large for the frame.
  o.x = std::min(vf.maxX() - w - m, std::max(o.x, vf.minX() + m));
  o.y = std::min(vf.maxY() - h - m, std::max(o.y, vf.minY() + m));
  return {wholePoint(o.x), wholePoint(o.y)};
}

ScreenPoint clearOf(ScreenPoint origin, Size size, const ScreenRect& vf, const ScreenRect& avoid) {
  const ScreenRect card{origin.x, origin.y, size.w, size.h};
  if (!card.intersects(avoid)) return origin;
  constexpr double kGap = 12;
  const double m = card::kMargin;
  auto fits = [&](ScreenPoint o) {
    return o.x >= vf.minX() + m && o.x + size.w <= vf.maxX() - m && o.y >= vf.minY() + m &&
           o.y + size.h <= vf.maxY() - m;
  };
  // Each choice moves the card along one axis and keeps the other coordinate, so an origin already
  // outside the margins on the kept axis rules that choice out.
  const ScreenPoint choices[] = {
      {origin.x, avoid.minY() - kGap - size.h},  // below
      {origin.x, avoid.maxY() + kGap},           // above
      {avoid.minX() - kGap - size.w, origin.y},  // left
      {avoid.maxX() + kGap, origin.y},           // right
  };
  std::optional<ScreenPoint> best;
  double bestDistance = 0;
  for (const ScreenPoint& o : choices) {
    if (!fits(o)) continue;
    const double d = std::hypot(o.x - origin.x, o.y - origin.y);
    // The strict comparison lets the earlier choice win a tie. For a 200 by 100 card at (100, 100)
    // and an area at (150, 150) sized 100 by 300, below is 62 points away and right is 162, so the
    // card goes to (100, 38) if that fits.
    if (!best || d < bestDistance) best = o, bestDistance = d;
  }
  if (!best) return origin;
  return {wholePoint(best->x), wholePoint(best->y)};
}

ScreenRect pieArea(ScreenPoint c, double outer) {
  // The name tag stands over the ring, the tip and the key hints under it, a little wider.
  constexpr double kSides = 30, kAbove = 20, kBelow = 60;
  // The origin is the lower left corner, so the space below moves it and the space above only adds
  // height. A radius of 144 at (500, 500) gives (326, 296), 348 wide and 368 high.
  return {c.x - outer - kSides, c.y - outer - kBelow, 2 * (outer + kSides),
          2 * outer + kAbove + kBelow};
}

Point overlayPoint(ScreenPoint p, const ScreenRect& frame) {
  return {p.x - frame.minX(), frame.maxY() - p.y};
}

ArrowGeometry arrowGeometry(Point from, Point to, double inset, double tailInset) {
  const double dx = to.x - from.x, dy = to.y - from.y;
  // At least 1, so that two equal points do not divide by zero; the shaft then shrinks to a point.
  const double d = std::max(1.0, std::hypot(dx, dy));
  const double ux = dx / d, uy = dy / d;
  ArrowGeometry g;
  g.start = {from.x + ux * tailInset, from.y + uy * tailInset};
  g.end = {to.x - ux * inset, to.y - uy * inset};
  const Point mid{(g.start.x + g.end.x) / 2, (g.start.y + g.end.y) / 2};
  // (-uy, ux) is the shaft's direction turned a quarter, and d is the untrimmed length, so the
  // insets do not flatten the bow. From (0, 0) to (100, 0) without insets the control point is
  // (50, 18).
  g.control = {mid.x - uy * d * kArrowBow, mid.y + ux * d * kArrowBow};
  // The head bends as the untrimmed curve would: its tail inset does not move it.
  g.tip = g.end;
  const Point headMid{(from.x + g.tip.x) / 2, (from.y + g.tip.y) / 2};
  const Point headControl{headMid.x - uy * d * kArrowBow, headMid.y + ux * d * kArrowBow};
  // A quadratic curve ends along the line from its control point to its end, which gives the
  // head's direction.
  const double a = std::atan2(g.tip.y - headControl.y, g.tip.x - headControl.x);
  g.arrival = a;
  g.barbA = {g.tip.x - kBarbLength * std::cos(a - kBarbAngle),
             g.tip.y - kBarbLength * std::sin(a - kBarbAngle)};
  g.barbB = {g.tip.x - kBarbLength * std::cos(a + kBarbAngle),
             g.tip.y - kBarbLength * std::sin(a + kBarbAngle)};
  return g;
}

double arrowInset(double ring) {
  return ring > 0 ? ring + 4 : 2;
}

double arrowTailInset(bool hasLabel) {
  return hasLabel ? 18 : 0;
}

RingPulse ringPulse(double swell) {
  const double s = std::clamp(swell, 0.0, 1.0);
  return {0.96 + (1.12 - 0.96) * s, 1 + (0.55 - 1) * s};
}

double pulseSwell(double seconds) {
  if (seconds <= 0) return 0;
  // A triangle wave: up for the first 0.9 s, down for the next. At 1.575 s, t is 2 - 1.75 = 0.25,
  // which eases to about 0.156.
  const double cycle = std::fmod(seconds, 2 * kPulseSeconds);
  const double t = cycle < kPulseSeconds ? cycle / kPulseSeconds : 2 - cycle / kPulseSeconds;
  // Ease in and out.
  return t * t * (3 - 2 * t);
}

}  // namespace vemble::tour
