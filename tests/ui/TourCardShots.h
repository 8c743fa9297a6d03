#pragma once

// Pictures of the tour cards' blocks for the gallery: a block drawn on a card's plate, in the
// light or dark look, at a moment of its motion.

#include <QImage>

#include <functional>
#include <memory>

#include "Gallery.h"
#include "onboarding/draw/CardText.h"
#include "platform/painter/QtCanvas.h"

namespace vemble::tourtest {

using namespace tourdraw;

// A block on a plate with a margin, at `now` of a motion kept between shots.
class PlateShot final : public gfx::View {
 public:
  PlateShot(BlockPtr block, Size size, CardLook look, CardMotion& motion, double now)
      : block_(std::move(block)), size_(size), look_(look), motion_(motion), now_(now) {}
  void draw(gfx::Canvas& c, double) const override {
    const Rect plate{0, 0, size_.w, size_.h};
    c.fill(gfx::Path::ofContinuous(plate, 22),
           look_.dark ? gfx::Rgba{0.16, 0.16, 0.18, 1} : gfx::Rgba{0.96, 0.96, 0.97, 1});
    const Size s = block_->sizeFor(c, size_.w - 2 * kMargin);
    c.save();
    c.translate((size_.w - s.w) / 2, (size_.h - s.h) / 2);
    const Frame f{look_, now_, motion_};
    block_->draw(c, s, f);
    c.restore();
  }
  Size idealSize(double) const override { return size_; }
  static constexpr double kMargin = 16;

 private:
  BlockPtr block_;
  Size size_;
  CardLook look_;
  CardMotion& motion_;
  double now_;
};

// The block's size on the measuring canvas, with the plate's margin.
inline Size plateFor(const BlockPtr& block, double width = 0) {
  std::unique_ptr<gfx::Canvas> m = plat::painter::measuringCanvas();
  const Size s = block->measure(*m, width);
  return {std::ceil(width > 0 ? width + 2 * PlateShot::kMargin : s.w + 2 * PlateShot::kMargin),
          std::ceil(s.h + 2 * PlateShot::kMargin)};
}

inline CardLook lookOf(bool dark, bool reduce = true) {
  CardLook look;
  look.dark = dark;
  look.reduceMotion = reduce;
  return look;
}

// A block drawn once, settled (Reduce Motion: every glide at its end).
inline QImage shot(const BlockPtr& block, bool dark, double width = 0) {
  test::ensureGuiApp();
  CardMotion motion;
  PlateShot view(block, plateFor(block, width), lookOf(dark), motion, 0);
  return plat::painter::render(view, view.idealSize(0), 2);
}

inline void expectBoth(const std::function<BlockPtr()>& build, const std::string& name,
                       double width = 0) {
  test::expectMatchesGallery(shot(build(), false, width), name);
  test::expectMatchesGallery(shot(build(), true, width), name + "-dark");
}

}  // namespace vemble::tourtest
