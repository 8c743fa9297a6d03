#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pie/core/PieGeometry.h"
#include "pie/core/PieModel.h"

namespace vemble {

// How the pie moves, as values: the easings, the open span, the keyframes of the opening, closing
// and retract, the open clock that runs back after a retract, and the glide of a reload. The pie
// window hands these to the panel animator; nothing here reads a clock.
namespace PieMotion {

// The back ease-out (overshoot 1.70158) and the cubic ease-out, for a progress clamped to 0…1.
double backOut(double x);
double cubicOut(double x);

// How long an opening of n slots runs: the items' 0.15 s grow-in plus the last one's stagger.
double openSpan(int n);

// Key times of the keyframed animations: k/40 for k = 0…40.
std::vector<double> keyTimes();
inline constexpr double kOpenSeconds = 0.15, kCloseSeconds = 0.12;
inline constexpr double kCloseScale = 0.97;

// The scales of the opening: 0.9 + 0.1 × E(k/40).
std::vector<double> openScales();
// The scales of a close that starts at the scale `current`: two values for the eased shrink when
// it is at least 0.97, else keyframes that overshoot past 0.97 and settle there (linear between).
struct CloseScales {
  std::vector<double> values;
  bool keyframed = false;
};
CloseScales closeScales(double current);
// The retract over `elapsed` seconds of opening: scales and opacities at the key times, starting
// where the opening stands and ending at nothing; the opacities start at `opacity`.
std::vector<double> retractScales(double elapsed);
std::vector<double> retractOpacities(double elapsed, double opacity);

// The curves the panels' fades follow (cubic Béziers' control points).
struct Curve {
  double x1, y1, x2, y2;
};
inline constexpr Curve kOpenCurve{0.33, 1, 0.68, 1}, kCloseCurve{0, 0, 0.58, 1};

// When the current pie began to open and to retract, media seconds. The distant past when no pie
// opened.
struct OpenClock {
  double openStart = -1e9;
  std::optional<double> retractAt;
  double framesUntil = -1e9;
  // Seconds of opening at `now`, running back from a retract down to 0.
  double at(double now) const;
};

// The hover swell's spring: a response of 0.2 s at a damping fraction of 0.78.
inline constexpr double kSwell = 1.03;
inline constexpr double kSwellMass = 1, kSwellStiffness = 100 * PieDims::kPi * PieDims::kPi,
                        kSwellDamping = 15.6 * PieDims::kPi;

}  // namespace PieMotion

// An item where a window drew it: its angle (radians), visibility 0…1, and whether it was drawn
// enlarged as the hovered, enabled item.
struct PieSpot {
  PieItem item;
  double angle = 0;
  double vis = 1;
  bool big = false;
};

// One shown ring as the item views draw it in one frame.
struct RingFrame {
  struct Leaving {
    PieSpot spot;
    double grow = 1;
  };
  std::vector<double> angles;
  RingLayout layout;
  std::vector<double> vis, grow;  // per slot of the page
  std::vector<Leaving> leaving;
};

// The glide of a reload from what the old window showed to the new page over 0.25 s.
class PieMorph {
 public:
  using Spot = PieSpot;
  // What a window shows at one moment.
  struct Snapshot {
    std::vector<Spot> ring, leaving;
    std::map<std::string, double> gap;
    double wedge = 0, itemScale = 1;
  };
  static constexpr double kSeconds = 0.25;

  // None when nothing would move. `now`: media seconds.
  static std::optional<PieMorph> make(const Snapshot& from, const std::vector<PieItem>& slots,
                                      const std::vector<double>& angles, const RingLayout& layout,
                                      double now);
  RingFrame frame(const std::vector<PieItem>& slots, const std::vector<double>& angles,
                  const RingLayout& layout, double at) const;

  double start() const { return start_; }
  // The glide starts again when the window comes on screen.
  void restart(double now) { start_ = now; }

 private:
  double start_ = 0;
  std::map<std::string, Spot> from_;
  std::map<std::string, double> gapFrom_;
  std::vector<Spot> leaving_;
  double wedge_ = 0, itemScale_ = 1;
};

}  // namespace vemble
