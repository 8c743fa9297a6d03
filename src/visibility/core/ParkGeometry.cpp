/*
 * Measures frames against the displays and picks where a window is parked. isInParkZone builds on
 * isMeaningfullyVisible, and parkPoint uses overlap areas twice, to find the home display and to
 * compare parking places. The constants depend on each other: the 1 pt sliver parkPoint leaves
 * must stay below kVisibleThreshold, and its edges within kZoneTolerance of those isInParkZone
 * tests.
 */
#include "visibility/core/ParkGeometry.h"

#include <algorithm>
#include <cmath>

namespace vemble::ParkGeometry {

namespace {

constexpr double kVisibleThreshold = 3;
constexpr double kZoneTolerance = 2;
constexpr double kLift = 110;
const Rect kFallbackDisplay{0, 0, 1920, 1080};

double overlapArea(const Rect& a, const Rect& b) {
  Rect i = a.intersection(b);
  if (i.isNull()) return 0;
  return i.width() * i.height();
}

}  // namespace

bool isMeaningfullyVisible(const Rect& frame, const std::vector<Rect>& displays) {
  for (const Rect& d : displays) {
    Rect i = frame.intersection(d);
    // Both sides must exceed 3, so a strip 1 pt wide and 800 high does not count.
    if (!i.isEmpty() && i.width() > kVisibleThreshold && i.height() > kVisibleThreshold)
      return true;
  }
  return false;
}

bool isInParkZone(const Rect& frame, const std::vector<Rect>& displays) {
  // The edges first: most frames asked about are nowhere near one, and they cost less to test.
  bool atEdge = false;
  for (const Rect& d : displays) {
    // For a display from 0 to 1920, a left edge from 1917 to 1921 passes, which covers parking
    // with no sliver at 1920.
    if (std::fabs(frame.minX() - (d.maxX() - 1)) <= kZoneTolerance ||
        std::fabs(frame.maxX() - (d.minX() + 1)) <= kZoneTolerance) {
      atEdge = true;
      break;
    }
  }
  // A window flush with the left of a second display also passes the edge test; being visible
  // there rules it out.
  return atEdge && !isMeaningfullyVisible(frame, displays);
}

Point parkPoint(const Rect& restoreFrame, std::string_view bundleID,
                const std::vector<Rect>& displays) {
  Rect home = kFallbackDisplay;
  if (!displays.empty()) {
    auto centred = std::find_if(displays.begin(), displays.end(),
                                [&](const Rect& d) { return d.contains(restoreFrame.center()); });
    if (centred != displays.end()) {
      home = *centred;
    } else {
      home = displays.front();
      // Only a larger area replaces the first display, so it also wins ties and frames that
      // overlap none.
      double best = overlapArea(restoreFrame, home);
      for (size_t i = 1; i < displays.size(); ++i) {
        double area = overlapArea(restoreFrame, displays[i]);
        if (area > best) best = area, home = displays[i];
      }
    }
  }
  const double s = bundleID == kNoSliverBundleID ? 0 : 1;
  const double w = restoreFrame.width(), h = restoreFrame.height();
  const double y0 = std::min(home.maxY() - s, std::max(restoreFrame.minY(), home.minY()));
  // Top-left corners, in order of preference. With home starting at 0 and w 800, the left ones are
  // at -799, leaving the right edge at 1.
  const Point candidates[] = {{home.maxX() - s, home.maxY() - s},
                              {home.minX() + s - w, home.maxY() - s},
                              {home.maxX() - s, y0},
                              {home.minX() + s - w, y0}};
  if (displays.size() < 2) return candidates[0];

  auto score = [&](const Point& c) {
    // On a home 1080 high, a corner at 1079 is scored from 970, so a display alongside weighs in
    // with more than a 1 pt strip.
    Rect lifted{c.x, std::min(c.y, home.maxY() - kLift), w, h};
    double sum = 0;
    for (const Rect& d : displays) {
      double area = overlapArea(lifted, d);
      // The sliver along the home display's own edges is allowed.
      if (d == home) area = std::max(0.0, area - s * (w + h));
      sum += area;
    }
    return sum;
  };
  Point chosen = candidates[0];
  double best = score(chosen);
  for (size_t i = 1; i < std::size(candidates); ++i) {
    double sc = score(candidates[i]);
    // Strictly less, so a tie keeps the earlier candidate.
    if (sc < best) best = sc, chosen = candidates[i];
  }
  return chosen;
}

Rect centredFrame(const Rect& frame, const Rect& visibleFrame) {
  double w = std::min(frame.width(), visibleFrame.width());
  double h = std::min(frame.height(), visibleFrame.height());
  return {visibleFrame.midX() - w / 2, visibleFrame.midY() - h / 2, w, h};
}

}  // namespace vemble::ParkGeometry
