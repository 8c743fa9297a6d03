// The progress dots.
#include "onboarding/draw/ProgressDots.h"

#include <algorithm>

#include "onboarding/core/CardRules.h"

namespace vemble::tourdraw {

namespace {

// Draws a row of step dots from a current step and a step count held as a pair. Measuring uses the
// widths the dots have at rest, while drawing works out its own widths and brightness from a step
// number that glides by spring. The two agree once the spring settles. With reduced motion the
// step number is used as it is, so nothing glides.
class Dots final : public Block {
 public:
  explicit Dots(std::pair<int, int> progress) : progress_(progress) {}

  Size measure(gfx::Canvas&, double) const override {
    const std::vector<tour::ProgressDot> dots = tour::progressDots(progress_);
    double w = 0;
    for (const tour::ProgressDot& d : dots) w += d.width();
    w += tour::kDotSpacing * static_cast<double>(dots.size() - 1);
    return {w, tour::kDotHeight};
  }

  void draw(gfx::Canvas& c, Size size, const Frame& f) const override {
    const std::vector<tour::ProgressDot> dots = tour::progressDots(progress_);
    // The step glides with a spring: each dot's width and light follow the glided step.
    const double current = f.look.reduceMotion
                               ? progress_.first
                               : f.motion.follow("dots", progress_.first, f.now,
                                                 anim::Timing::springResponse(0.3, 0.825), 0);
    std::vector<double> widths, lights;
    double total = 0;
    for (size_t i = 0; i < dots.size(); ++i) {
      // Steps count from 1. Halfway from step 2 to 3 the glided step is 2.5: dots 2 and 3 are both
      // 11 wide, dot 3 is half lit and dot 2 fully. The clamps hold widths and light in range if
      // the spring overshoots.
      const double k = static_cast<double>(i + 1);
      const double bar = std::clamp(1 - std::abs(current - k), 0.0, 1.0);
      widths.push_back(6 + 10 * bar);
      lights.push_back(std::clamp(current - k + 1, 0.0, 1.0));
      total += widths.back();
    }
    total += tour::kDotSpacing * static_cast<double>(dots.size() - 1);
    double x = (size.w - total) / 2;
    const gfx::Rgba dim = f.look.ink(0.2);
    for (size_t i = 0; i < dots.size(); ++i) {
      const Rect r{x, (size.h - tour::kDotHeight) / 2, widths[i], tour::kDotHeight};
      const gfx::Path shape = gfx::Path::ofContinuous(r, tour::kDotHeight / 2);
      c.fill(shape, dim);
      if (lights[i] > 0) {
        const gfx::Rgba a = f.look.accent;
        c.fill(shape, a.withAlpha(a.a * lights[i]));
      }
      x += widths[i] + tour::kDotSpacing;
    }
  }

 private:
  std::pair<int, int> progress_;
};

}  // namespace

BlockPtr progressDots(const tour::CoachModel& model) {
  return std::make_shared<Dots>(model.progress);
}

}  // namespace vemble::tourdraw
