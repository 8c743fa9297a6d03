#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/Geometry.h"
#include "input/core/PieKind.h"
#include "pie/core/PieModel.h"

namespace vemble {

// Where things sit on the pie, relative to its centre, in screen space (y up), angles in radians
// counter-clockwise from the x axis. The ring's 290° of slots start at −125° (left of the bottom
// gap) and run clockwise; every length is a number of points times the scale s.
namespace PieDims {
inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kDeg = kPi / 180;
inline constexpr double kInner = 62, kOuter = 144, kMiddle = 103;
inline constexpr double kRingStart = -125 * kDeg, kRingArc = 290 * kDeg, kGapArc = 70 * kDeg;
inline constexpr int kSlotsPerPage = 12, kMaxGap = 3;
inline constexpr double kIcon = 48, kGapItem = 56, kGapSpacing = 6, kPillButton = 17;
}  // namespace PieDims

// The ring indices one page shows: start ..< end.
struct PieRange {
  int start = 0, end = 0;
  int count() const { return end - start; }
  bool contains(int i) const { return i >= start && i < end; }
  friend bool operator==(const PieRange&, const PieRange&) = default;
};

// How one page's ring is laid out.
struct RingLayout {
  double scale = 1.1;
  double wedge = PieDims::kRingArc;  // radians of one slot
  double itemScale = 1;              // ≤ 1
  int gapCount = 0;
  double reach = 400;  // points beyond the outer radius (times s) that still select; ∞: no limit

  // The layout of a page: `wedges` (absent: the number of angles), its angles and slots.
  static RingLayout of(double scale, std::optional<int> wedges, int angleCount, int slotCount,
                       double reach);
  // The size of a gap item on this page.
  double gapItemSize() const;
  // The angle of gap slot i (0-based among the gap slots).
  double gapAngle(int i) const;
  // Centre of a slot's badge pill of `count` buttons; absent past the gap items.
  std::optional<ScreenPoint> badgePillCenter(int slot, const std::vector<double>& angles,
                                             int count) const;
  // The radius beyond which the pointer selects nothing.
  double outerReach() const { return (PieDims::kOuter + reach) * scale; }
  friend bool operator==(const RingLayout&, const RingLayout&) = default;
};

// One page ready to show: its ring slots (page arrows included) then the gap items; one angle per
// ring slot; the number of equal wedges the ring is divided into.
struct PiePage {
  std::vector<PieItem> slots;
  std::vector<double> angles;
  int wedges = 0;
};

namespace PieGeometry {
// The ring indices of each page: one page up to 12 items, else 11 (and the next arrow), 10 per
// middle page (both arrows), the rest last.
std::vector<PieRange> pages(int count);
// The slot angles of a ring divided into `count` wedges.
std::vector<double> angles(int count);
// Page p (clamped) of the ring and gap items, with its page arrows.
PiePage page(int p, const std::vector<PieItem>& ring, const std::vector<PieItem>& gap);
// The page arrows ("page.previous", "page.next").
PieItem arrow(int step);
}  // namespace PieGeometry

// What goes out to observers when a pie shows.
struct PieSnapshot {
  PieKind kind;
  ScreenPoint center;
  RingLayout layout;
  std::vector<double> angles;
  std::vector<std::string> keys;  // the ring slots' keys, as many as angles
};

}  // namespace vemble
