/*
 * Maps a pointer position or a key step to a slot of the shown page, keeping no state: each answer
 * follows from the arguments alone. Ring slots are numbered first and gap slots follow, so a gap
 * hit is offset by the ring count. Dragging needs the movable bounds first, as dragSpot clamps its
 * target between them.
 */
#include "pie/core/PiePointer.h"

#include <cmath>

namespace vemble::PiePointer {

using namespace PieDims;

namespace {
// Points exactly on a bound must count as on it despite rounding.
constexpr double kSlack = 1e-9;
}  // namespace

// Works across the wrap: 350° and 10° are 20° apart, not 340°.
double angleBetween(double a, double b) {
  double d = std::fmod(std::fabs(a - b), 2 * kPi);
  return d > kPi ? 2 * kPi - d : d;
}

Hit hit(const Scene& scene, ScreenPoint d) {
  const RingLayout& l = scene.layout;
  double s = l.scale;
  double r = std::hypot(d.x, d.y);
  double reach = l.outerReach();
  int ringSlots = static_cast<int>(scene.angles.size());

  if (scene.hovered && *scene.hovered >= 0 && *scene.hovered < scene.slotCount &&
      !scene.hoveredButtons.empty()) {
    int n = static_cast<int>(scene.hoveredButtons.size());
    if (auto c = l.badgePillCenter(*scene.hovered, scene.angles, n)) {
      double f = scene.badgeHot ? 1.12 : 1;
      // The offset is divided by the hot factor, which widens the button areas by 12 % while the
      // badge is hot. Button centres lie symmetrically about the pill's centre: three buttons sit
      // at −1, 0 and 1 button widths.
      double u = (d.x - c->x) / f, v = std::fabs(d.y - c->y) / f;
      for (int q = 0; q < n; ++q)
        if (std::fabs(u - (q - (n - 1) / 2.0) * kPillButton * s) <= kPillButton / 2 * s + 1 &&
            v <= 9.5 * s + 1)
          return {*scene.hovered, scene.hoveredButtons[static_cast<size_t>(q)]};
    }
  }

  bool inBand = r >= kInner * s - kSlack && r <= reach + kSlack;
  double direction = std::atan2(d.y, d.x);
  int gapSlots = scene.slotCount - ringSlots;
  // The gap is a sector of 35° to either side of −90°. It is tested before the ring, so it wins
  // where a ring wedge overlaps it.
  if (gapSlots > 0 && inBand && std::fabs(direction + 90 * kDeg) <= 35 * kDeg + kSlack) {
    if (gapSlots == 1) return {ringSlots, std::nullopt};
    int best = 0;
    double bestDistance = INFINITY;
    for (int i = 0; i < gapSlots; ++i) {
      double distance = std::fabs(direction - l.gapAngle(i));
      if (distance < bestDistance) best = i, bestDistance = distance;
    }
    return {ringSlots + best, std::nullopt};
  }

  if (ringSlots > 0 && inBand)
    for (int i = 0; i < ringSlots; ++i)
      if (angleBetween(direction, scene.angles[static_cast<size_t>(i)]) <= l.wedge / 2 + kSlack)
        return {i, std::nullopt};
  return {};
}

std::optional<int> stepHover(std::optional<int> hovered, int k, int n) {
  if (n <= 0) return std::nullopt;
  // The second modulo keeps negative steps in range: slot 0 stepped by −1 among 5 gives 4.
  if (hovered) return ((*hovered + k) % n + n) % n;
  return k < 1 ? n - 1 : 0;
}

// With the lens at 350° and slot k at 10°, x is about 0.94 and rounds to 1. Adding that full turn
// puts the target at 370°, only 20° away.
double lensTurn(double turn, int lensAt, int k, const std::vector<double>& angles) {
  double x =
      (angles[static_cast<size_t>(lensAt)] + turn - angles[static_cast<size_t>(k)]) / (2 * kPi);
  return 2 * kPi * std::round(x);
}

int firstMovable(const std::vector<bool>& reorderable) {
  for (size_t i = 0; i < reorderable.size(); ++i)
    if (reorderable[i]) return static_cast<int>(i);
  return static_cast<int>(reorderable.size());
}

int lastMovable(int ringSlots, bool endsWithNextArrow) {
  if (ringSlots <= 0) return -1;
  return endsWithNextArrow ? ringSlots - 2 : ringSlots - 1;
}

DragSpot dragSpot(ScreenPoint d, double wedge, int first, int last) {
  double a = std::atan2(d.y, d.x);
  double t = std::fmod(kRingStart - a, 2 * kPi);
  if (t < 0) t += 2 * kPi;
  // A point beyond the ring's arc snaps to the nearer end of it.
  if (t > kRingArc) t = (t - kRingArc < 2 * kPi - t) ? kRingArc : 0;
  DragSpot out;
  out.angle = kRingStart - t;
  int slot = static_cast<int>(std::trunc(t / wedge));
  // `last` is applied last, so it wins if `first` lies beyond it.
  out.target = std::min(last, std::max(slot, first));
  return out;
}

}  // namespace vemble::PiePointer
