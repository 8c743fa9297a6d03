#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pie/core/PieGeometry.h"
#include "pie/core/PieModel.h"

namespace vemble {

// The pointer side of a shown pie as pure arithmetic: what lies under a point, how the hover
// steps, how the lens turns, and where a dragged item would land. Points are relative to the
// pie's centre, screen space.
namespace PiePointer {

struct Hit {
  std::optional<int> slot;
  std::optional<BadgeButton> badge;
  friend bool operator==(const Hit&, const Hit&) = default;
};

// The shown page as the hit test sees it.
struct Scene {
  RingLayout layout;
  std::vector<double> angles;  // one per ring slot
  int slotCount = 0;           // ring slots then gap slots
  std::optional<int> hovered;
  std::vector<BadgeButton> hoveredButtons;  // the hovered item's badge pill
  bool badgeHot = false;
};

// The hovered item's badge pill first, then the gap, then the ring.
Hit hit(const Scene& scene, ScreenPoint d);

// The angular distance of two directions, 0 … π.
double angleBetween(double a, double b);

// The slot a step of k slots reaches among n (ring and gap slots wrap); absent when n is 0.
std::optional<int> stepHover(std::optional<int> hovered, int k, int n);

// The whole turns added to the lens so that moving it from `lensAt` to ring slot k goes the short
// way round.
double lensTurn(double turn, int lensAt, int k, const std::vector<double>& angles);

// The first ring slot whose item may move (the ring slot count when none); the last drop position
// (before a closing next arrow); −1 without ring slots.
int firstMovable(const std::vector<bool>& reorderable);
int lastMovable(int ringSlots, bool endsWithNextArrow);

struct DragSpot {
  double angle = 0;  // where the dragged item is drawn
  int target = 0;    // the ring slot where it would land
};
DragSpot dragSpot(ScreenPoint d, double wedge, int first, int last);

// The curves of the pie's animated changes: a spring by response and damping fraction, or an
// ease-out by duration.
struct Curve {
  enum class Kind { spring, easeOut };
  Kind kind = Kind::spring;
  double seconds = 0;  // response, or duration
  double damping = 1;  // spring only
  friend bool operator==(const Curve&, const Curve&) = default;
};
namespace Curves {
inline constexpr Curve kHover{Curve::Kind::spring, 0.2, 0.78};
inline constexpr Curve kBadge{Curve::Kind::spring, 0.22, 0.72};
inline constexpr Curve kClearHover{Curve::Kind::spring, 0.2, 0.78};
inline constexpr Curve kNextHint{Curve::Kind::easeOut, 0.15, 1};
inline constexpr Curve kDragStart{Curve::Kind::spring, 0.2, 0.7};
inline constexpr Curve kDragTarget{Curve::Kind::spring, 0.32, 0.72};
inline constexpr Curve kDragEnd{Curve::Kind::spring, 0.22, 0.8};
// The action's caption change when the modifiers change.
inline constexpr Curve kAction{Curve::Kind::spring, 0.22, 0.8};
}  // namespace Curves

}  // namespace PiePointer

}  // namespace vemble
