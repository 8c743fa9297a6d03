/*
 * Splits the ring's items into pages and works out where each slot, gap item and badge pill sits.
 * page() combines the page ranges, wedge angles and arrows into one list with ring slots first and
 * gap items last. RingLayout relies on that order: an index at or past the number of angles means
 * a gap item.
 */
#include "pie/core/PieGeometry.h"

#include <algorithm>
#include <cmath>

namespace vemble {

using namespace PieDims;

RingLayout RingLayout::of(double scale, std::optional<int> wedges, int angleCount, int slotCount,
                          double reach) {
  RingLayout l;
  int w = wedges ? *wedges : angleCount;
  l.scale = scale;
  // Below two wedges the single slot takes the whole arc, which also avoids dividing by zero.
  // Items keep full size up to 8 wedges; 12 wedges give 8 / 12, about 0.67.
  l.wedge = w < 2 ? kRingArc : kRingArc / w;
  l.itemScale = w < 2 ? 1.0 : std::min(1.0, 8.0 / w);
  l.gapCount = slotCount - angleCount;
  l.reach = reach;
  return l;
}

double RingLayout::gapItemSize() const {
  double s = scale;
  if (gapCount < 2) return kGapItem * s;
  double m = kMiddle * s;
  // Several items share 90% of the gap's arc, less the spacing between them. At scale 1 the arc
  // part is about 113.2, so three items get (113.2 - 12) / 3, about 33.7, instead of 56.
  return std::min(kGapItem * s, (0.9 * kGapArc * m - (gapCount - 1) * kGapSpacing * s) / gapCount);
}

double RingLayout::gapAngle(int i) const {
  double m = kMiddle * scale;
  double step = (kGapSpacing * scale + gapItemSize()) / m;
  // Spreads the items evenly around straight down (-90°); with three of them, item 1 sits exactly
  // there.
  return (i - (gapCount - 1) / 2.0) * step - 90 * kDeg;
}

std::optional<ScreenPoint> RingLayout::badgePillCenter(int slot, const std::vector<double>& angles,
                                                       int count) const {
  if (slot < 0) return std::nullopt;
  double s = scale, a = 0, k = 0;
  int ringSlots = static_cast<int>(angles.size());
  if (slot < ringSlots) {
    a = angles[static_cast<size_t>(slot)];
    k = kIcon * s * itemScale;
  } else {
    int i = slot - ringSlots;
    if (i >= gapCount) return std::nullopt;
    a = gapAngle(i);
    k = 0.74 * gapItemSize();
  }
  double x = kMiddle * s * std::cos(a) + 0.42 * k;
  double y = kMiddle * s * std::sin(a) + 0.42 * k;
  // Each further button shifts the centre left by half a button, so the pill grows leftwards from
  // the item's upper right: three buttons at scale 1 shift it by 17.
  return ScreenPoint{x - kPillButton / 2 * s * (count - 1), y};
}

namespace PieGeometry {

std::vector<PieRange> pages(int count) {
  int n = std::max(count, 0);
  if (n <= kSlotsPerPage) return {{0, n}};
  std::vector<PieRange> out{{0, 11}};
  int next = 11;
  // The last page has room for 11 because it needs only the back arrow. 25 items give 0–11, 11–21
  // and 21–25.
  while (n - next > 11) {
    out.push_back({next, next + 10});
    next += 10;
  }
  out.push_back({next, n});
  return out;
}

std::vector<double> angles(int count) {
  if (count <= 0) return {};
  int n = count < 2 ? 1 : count;
  std::vector<double> out;
  out.reserve(static_cast<size_t>(count));
  // The half step aims at the middle of each wedge; a lone slot lands at -270°, the top of the
  // ring.
  for (int i = 0; i < count; ++i) out.push_back(kRingStart - (kRingArc / n) * (i + 0.5));
  return out;
}

PieItem arrow(int step) {
  PieItem item;
  item.key = step < 0 ? "page.previous" : "page.next";
  item.label = step < 0 ? PieText("Previous page") : PieText("Next page");
  item.pageStep = step < 0 ? -1 : 1;
  item.isEnabled = true;
  item.onSelect = [](PieAction) {};
  return item;
}

PiePage page(int p, const std::vector<PieItem>& ring, const std::vector<PieItem>& gap) {
  std::vector<PieRange> all = pages(static_cast<int>(ring.size()));
  int last = static_cast<int>(all.size()) - 1;
  p = std::clamp(p, 0, last);
  PieRange r = all[static_cast<size_t>(p)];
  PiePage out;
  if (all.size() > 1 && p >= 1) out.slots.push_back(arrow(-1));
  out.slots.insert(out.slots.end(), ring.begin() + r.start, ring.begin() + r.end);
  if (all.size() > 1 && p != last) out.slots.push_back(arrow(1));
  // With several pages the ring stays divided into 12 even on a short last page, so slots keep
  // their size and places from page to page.
  out.wedges = all.size() > 1 ? kSlotsPerPage : r.count();
  std::vector<double> full = angles(out.wedges);
  // Has to come before the gap items are appended, as the slot count here must be that of the ring
  // alone.
  out.angles.assign(full.begin(), full.begin() + static_cast<long>(out.slots.size()));
  out.slots.insert(out.slots.end(), gap.begin(), gap.end());
  return out;
}

}  // namespace PieGeometry

}  // namespace vemble
