/*
 * Works out where the overlay's callouts point and where their labels stand, and where the bar and
 * a card go beside a window. pieCallouts reads a pie's snapshot for the current step, and
 * hoverCallout then picks a side by the labels it is given. A callout is built as target, label
 * position, text and ring radius, with 0 for no ring. Positions are screen points with y growing
 * upward, so a larger y is higher.
 */
#include "onboarding/core/TourPointers.h"

#include <algorithm>
#include <cmath>

namespace vemble::tour {
namespace {

// The pie's measures at its current scale: R is the outer radius, and r the circle on which the
// callouts find items and gaps.
struct Ring {
  double s, R, r;
  explicit Ring(const PieSnapshot& p)
      : s(p.layout.scale), R(144 * p.layout.scale), r(103 * p.layout.scale) {}
};

ScreenPoint at(ScreenPoint c, double radius, double a) {
  return {c.x + radius * std::cos(a), c.y + radius * std::sin(a)};
}

// Keys and angles are parallel lists, read only as far as the shorter one. There is no angle when
// the key is unset or not in the pie.
std::optional<double> angleOf(const PieSnapshot& pie, const std::optional<std::string>& key) {
  if (!key) return std::nullopt;
  for (size_t i = 0; i < pie.keys.size() && i < pie.angles.size(); ++i)
    if (pie.keys[i] == *key) return pie.angles[i];
  return std::nullopt;
}

}  // namespace

double pieOuterRadius(const PieSnapshot& pie) {
  return Ring(pie).R;
}

std::vector<Callout> pieCallouts(Step step, const PieSnapshot& pie, const PieLabels& l) {
  const Ring g(pie);
  const ScreenPoint c = pie.center;
  // The first gap is the spot both "+" callouts point at.
  const ScreenPoint p0 = at(c, g.r, pie.layout.gapAngle(0));
  const double gapRing = pie.layout.gapItemSize() / 2 + 6;
  // Half the item's drawn size and 10 points of air: 34 when both scales are 1.
  const double itemRing = 48 * g.s * pie.layout.itemScale / 2 + 10;
  const bool workspace = pie.kind == PieKind::workspace();
  switch (step) {
    case Step::spinOff:
      if (!workspace) return {};
      return {{p0, {p0.x + g.R + 40, p0.y - 40}, "Shift-click +", gapRing}};
    case Step::askHere:
      if (!workspace || l.askPhase != 0) return {};
      return {{p0, {p0.x + g.R + 40, p0.y - 40}, "Click +", gapRing}};
    case Step::switchBack: {
      if (!workspace) return {};
      auto a = angleOf(pie, l.practiceKey);
      if (!a) return {};
      // The label stands 70 points outside the ring and is turned 0.35 radians, about 20 degrees,
      // from the item, so the arrow comes in at a slant.
      return {{at(c, g.r, *a), at(c, g.R + 70, *a + 0.35), "Click " + l.practiceName, itemRing}};
    }
    case Step::appPie: {
      if (pie.kind != PieKind::app()) return {};
      if (auto a = angleOf(pie, l.appTargetKey))
        return {{at(c, g.r, *a), at(c, g.R + 80, *a + 0.35), l.appLabel, itemRing}};
      // The target is not in this pie, so the callout points at the ring's upper right edge and
      // circles nothing.
      ScreenPoint t = at(c, g.R, 0.45);
      return {{t, {t.x + 150, t.y + 40}, l.appLabel, 0}};
    }
    case Step::keys: {
      if (!workspace) return {};
      std::vector<Callout> out;
      std::vector<std::pair<bool, double>> placed;  // (left, y) of each label
      auto label = [&](const std::optional<std::string>& key, std::string text, bool nudge) {
        auto a = angleOf(pie, key);
        if (!a) return;
        ScreenPoint p = at(c, g.r, *a);
        bool left = c.x > p.x;
        // Keeps the label from standing lower than half the radius under the centre, however low
        // its item is.
        double y = std::max(p.y, c.y - g.r / 2);
        // Labels on one side share an x, so they need 40 points between them. With one at 500, a
        // label at 520 goes to 544.
        if (nudge)
          for (const auto& [side, py] : placed)
            if (side == left && std::fabs(py - y) < 40) {
              y = py + 44;
              break;
            }
        placed.emplace_back(left, y);
        double x = left ? c.x - (g.R + 110) : c.x + (g.R + 110);
        out.push_back({p, {x, y}, std::move(text), 0});
      };
      // Placed first, because the practice label below is nudged away from labels already in the
      // list.
      label(l.homeKey, "Your windows wait here", false);
      std::string here = "You're here";
      // The keys are shown for one-digit numbers only: 4 adds the prefix and "4", while 12 leaves
      // "You're here".
      if (l.herePrefix && l.practiceNumber && *l.practiceNumber < 10)
        here += ": " + *l.herePrefix + std::to_string(*l.practiceNumber);
      label(l.practiceKey, here, true);
      return out;
    }
    default:
      return {};
  }
}

Callout hoverCallout(const PieSnapshot& pie, const std::vector<Callout>& labels) {
  const Ring g(pie);
  int left = 0, right = 0;
  for (const Callout& k : labels) (k.from.x < pie.center.x ? left : right)++;
  // Goes to the side with fewer labels, and to the left on a tie or when there are none.
  double x = right < left ? pie.center.x + (g.R + 110) : pie.center.x - (g.R + 110);
  return {pie.center, {x, pie.center.y}, "Its name shows here", 0};
}

Callout projectBCallout(const Rect& window, double primaryHeight) {
  // The window's rectangle is y down from the primary display's top, so it is flipped here. With a
  // height of 900 and a window top at 100, the target is 786, 14 points under the window's top
  // edge.
  double x = window.midX(), y = primaryHeight - window.minY() - 14;
  return {{x, y}, {x + 60, y + 70}, "Move this one", 0};
}

Callout buttonCallout(const ScreenRect& button, const ScreenRect& card, const ScreenRect& screen,
                      std::string text) {
  // The label takes the side of the card with more screen beside it, the right on a tie, and the
  // arrow meets the button's edge on that same side.
  const bool right = screen.maxX() - card.maxX() >= card.minX() - screen.minX();
  const double side = right ? 1 : -1;
  const ScreenPoint target{right ? button.maxX() + 4 : button.minX() - 4, button.midY()};
  const ScreenPoint from{(right ? card.maxX() : card.minX()) + side * 120, button.midY() + 70};
  return {target, from, std::move(text), 0};
}

Callout menuBarCallout(ScreenPoint center, Size icon) {
  return {center,
          {center.x - 150, center.y - 70},
          "Your workspace number lives here",
          std::max(icon.w, icon.h) / 2 + 5};
}

ScreenPoint barOrigin(const ScreenRect& window, const std::optional<ScreenRect>& list,
                      const ScreenRect& screen) {
  constexpr double W = 340, H = 60;
  ScreenRect area;
  if (list) {
    area = *list;
  } else {
    // Without a known list, the left 32 percent is left out, up to 260 points: 192 for a window
    // 600 wide, 260 for one 1000 wide.
    double cut = std::min(0.32 * window.width(), 260.0);
    area = {window.minX() + cut, window.minY(), window.width() - cut, window.height()};
  }
  double x = area.midX() - W / 2;
  double y = area.minY() - 10 - H;
  // Under the area there is no room above the screen's bottom margin, so the bar goes inside it,
  // 14 points up from its lower edge.
  if (y < screen.minY() + 8) y = area.minY() + 14;
  // The min comes last, so the right margin wins on a screen too narrow for both; the same holds
  // for the top margin below.
  x = std::min(std::max(x, screen.minX() + 8), screen.maxX() - W - 8);
  y = std::min(std::max(y, screen.minY() + 8), screen.maxY() - H - 8);
  return {x, y};
}

ScreenPoint cardBeside(const ScreenRect& w, Size card, const ScreenRect& v) {
  // The right side is used only if the whole card fits there: a window ending at 1000 and a card
  // 400 wide need the visible frame to reach 1418. The left side stops 8 points inside the frame,
  // even if the card then covers part of the window.
  double x = v.maxX() >= w.maxX() + 18 + card.w ? w.maxX() + 18
                                                : std::max(v.minX() + 8, w.minX() - 18 - card.w);
  double y = w.midY() - card.h / 2;
  y = std::max(y, v.minY() + 8);
  y = std::min(y, v.maxY() - card.h - 8);
  return {x, y};
}

bool showsOnAnyDisplay(const Rect& frame, bool onScreen, const std::vector<Rect>& displays) {
  if (!onScreen) return false;
  for (const Rect& d : displays) {
    Rect i = frame.intersection(d);
    // More than 60 points each way must show on a single display; parts on two displays are not
    // added together.
    if (!i.isNull() && i.width() > 60 && i.height() > 60) return true;
  }
  return false;
}

}  // namespace vemble::tour
