// The pie's easings, keyframes and open clock, and the glide of a reload.
#include "pie/core/PieMotion.h"

#include <algorithm>
#include <cmath>

namespace vemble {

namespace PieMotion {

namespace {
constexpr int kKeys = 40;
double clamp01(double x) {
  return std::clamp(x, 0.0, 1.0);
}
}  // namespace

// Runs from exactly 0 at x = 0 to 1 at x = 1, but passes 1 on the way: it peaks near 1.1 at x of
// about 0.58. Callers must accept values above 1, so it suits scales and angles, while opacities
// use cubicOut.
double backOut(double x) {
  const double u = clamp01(x) - 1;
  return 1 + 2.70158 * u * u * u + 1.70158 * u * u;
}

double cubicOut(double x) {
  const double u = 1 - clamp01(x);
  return 1 - u * u * u;
}

// The stagger between items is 0.025 s until the total would pass 0.08 s, then shrinks. Three
// slots take 0.15 + 2 × 0.025 = 0.2 s; from five slots on the span stays at 0.23 s.
double openSpan(int n) {
  if (n < 2) return 0.15;
  const double m = n >= 3 ? n - 1 : 1;
  return 0.15 + std::min(0.08 / m, 0.025) * (n - 1);
}

std::vector<double> keyTimes() {
  std::vector<double> t;
  for (int k = 0; k <= kKeys; ++k) t.push_back(static_cast<double>(k) / kKeys);
  return t;
}

std::vector<double> openScales() {
  std::vector<double> v;
  for (double t : keyTimes()) v.push_back(0.9 + 0.1 * backOut(t));
  return v;
}

CloseScales closeScales(double current) {
  if (current >= kCloseScale) return {{current, kCloseScale}, false};
  CloseScales c{{}, true};
  for (double t : keyTimes()) c.values.push_back(current + (kCloseScale - current) * backOut(t));
  return c;
}

namespace {
// Opening progress played backwards: it starts at elapsed / kOpenSeconds and falls to 0. The cap
// holds it at 1 for the first part when more than kOpenSeconds had passed.
std::vector<double> retractProgress(double elapsed) {
  std::vector<double> p;
  for (double t : keyTimes()) p.push_back(std::min(1.0, (1 - t) * elapsed / kOpenSeconds));
  return p;
}
}  // namespace

std::vector<double> retractScales(double elapsed) {
  std::vector<double> v;
  for (double p : retractProgress(elapsed)) v.push_back(0.9 + 0.1 * backOut(p));
  return v;
}

std::vector<double> retractOpacities(double elapsed, double opacity) {
  const std::vector<double> p = retractProgress(elapsed);
  const std::vector<double> t = keyTimes();
  const double a = cubicOut(p.front());
  std::vector<double> v;
  // Dividing by the first eased value makes the fade start at exactly `opacity`. With almost no
  // opening behind it that divisor nears 0, so a linear fade takes over.
  for (size_t k = 0; k < p.size(); ++k)
    v.push_back(a > 0.001 ? cubicOut(p[k]) * opacity / a : (1 - t[k]) * opacity);
  return v;
}

double OpenClock::at(double now) const {
  const double t = now - openStart;
  if (!retractAt) return t;
  const double x = *retractAt - openStart;
  // Mirrors time around the retract: opened at 0 and retracted at 0.1, the clock reads 0.05 at
  // 0.15 and stays at 0 from 0.2 on.
  return t <= x ? t : std::max(0.0, 2 * x - t);
}

}  // namespace PieMotion

std::optional<PieMorph> PieMorph::make(const Snapshot& from, const std::vector<PieItem>& slots,
                                       const std::vector<double>& angles, const RingLayout& layout,
                                       double now) {
  PieMorph m;
  m.start_ = now;
  // Ring spots are written second, so a key both leaving and on the old ring glides from its ring
  // place.
  for (const Spot& s : from.leaving) m.from_[s.item.key] = s;
  for (const Spot& s : from.ring) m.from_[s.item.key] = s;
  const size_t ring = std::min(angles.size(), slots.size());
  auto onNewRing = [&](const std::string& key) {
    for (size_t j = 0; j < ring; ++j)
      if (slots[j].key == key) return true;
    return false;
  };
  // A key back on the new ring glides there instead of fading. An item that moved into the gap
  // still fades out of its ring place.
  for (const auto* list : {&from.ring, &from.leaving})
    for (const Spot& s : *list)
      if (!onNewRing(s.item.key) && s.vis > 0.01) m.leaving_.push_back(s);
  m.gapFrom_ = from.gap;
  m.wedge_ = from.wedge;
  m.itemScale_ = from.itemScale;

  constexpr double eps = 0.0001;
  // No glide is needed only if nothing leaves, the layout matches, and each new slot was already
  // shown in full at its place. An item still half faded in needs the glide to finish.
  bool still = m.leaving_.empty() && std::abs(from.wedge - layout.wedge) < eps &&
               std::abs(from.itemScale - layout.itemScale) < eps;
  for (size_t j = 0; still && j < ring; ++j) {
    auto it = m.from_.find(slots[j].key);
    still =
        it != m.from_.end() && it->second.vis >= 1 && std::abs(it->second.angle - angles[j]) < eps;
  }
  for (size_t i = ring; still && i < slots.size(); ++i) {
    auto it = from.gap.find(slots[i].key);
    still = it != from.gap.end() && it->second >= 1;
  }
  if (still) return std::nullopt;
  return m;
}

RingFrame PieMorph::frame(const std::vector<PieItem>& slots, const std::vector<double>& angles,
                          const RingLayout& layout, double at) const {
  // The factor 4 is 1 / kSeconds, so q reaches 1 after 0.25 s. Angles, sizes and layout follow the
  // overshooting b, visibility follows c, which stays within 0…1.
  const double q = std::clamp(4 * (at - start_), 0.0, 1.0);
  const double b = PieMotion::backOut(q), c = PieMotion::cubicOut(q);
  RingFrame f;
  f.angles = angles;
  for (size_t i = 0; i < slots.size(); ++i) {
    // u is the visibility the item starts from, 0 for a newcomer, whose size then grows from 0.4
    // to 1. Starting at u avoids a jump when a reload interrupts an earlier glide.
    double u = 0;
    if (i < angles.size()) {
      if (auto it = from_.find(slots[i].key); it != from_.end()) {
        f.angles[i] = it->second.angle + b * (angles[i] - it->second.angle);
        u = it->second.vis;
      }
    } else if (auto it = gapFrom_.find(slots[i].key); it != gapFrom_.end()) {
      u = it->second;
    }
    f.vis.push_back(c * (1 - u) + u);
    f.grow.push_back((u + (1 - u) * b) * 0.6 + 0.4);
  }
  for (const Spot& s : leaving_) {
    const double v = s.vis * (1 - c);
    Spot gone = s;
    gone.vis = v;
    f.leaving.push_back({gone, (s.big ? 1.35 : 1.0) * (v * 0.6 + 0.4)});
  }
  f.layout = layout;
  f.layout.wedge = wedge_ + b * (layout.wedge - wedge_);
  f.layout.itemScale = itemScale_ + b * (layout.itemScale - itemScale_);
  return f;
}

}  // namespace vemble
