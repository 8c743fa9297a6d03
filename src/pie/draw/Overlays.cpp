/*
 * Paints each overlay piece from back to front in its own top-left coordinates: glass wash, frost,
 * then hairline, or the pill's edge, its wrapped view, then the highlight. Clips, opacity and
 * offsets sit inside save and restore pairs, so they don't leak into what is drawn next. The time
 * argument is only passed on to wrapped views.
 */
#include "pie/draw/Overlays.h"

#include <algorithm>

namespace vemble::piedraw {

MaterialView::MaterialView(Size size, double radius, bool dark, bool glass, double frostAlpha)
    : size_(size), radius_(radius), dark_(dark), glass_(glass), frostAlpha_(frostAlpha) {}

void MaterialView::draw(gfx::Canvas& c, double) const {
  const Rect box{0, 0, size_.w, size_.h};
  const gfx::Path shape = gfx::Path().roundedRect(box, radius_, radius_);
  if (glass_) {
    // A clear lens: a faint wash of the look's colour.
    c.fill(shape, dark_ ? gfx::Rgba{0.1, 0.1, 0.12, 0.25} : gfx::Rgba{1, 1, 1, 0.25});
  }
  // The glass wash is already painted, outside the opacity set below, so a frost alpha of zero
  // leaves it on its own.
  if (frostAlpha_ <= 0) return;
  c.save();
  c.setOpacity(frostAlpha_);
  gfx::Material hud;
  hud.tint = dark_ ? gfx::Rgba{0.12, 0.12, 0.13, 0.78} : gfx::Rgba{0.93, 0.93, 0.94, 0.78};
  c.frost(shape, hud);
  if (!dark_) {
    c.fill(shape, kLightFill);
    gfx::Stroke hair;
    hair.width = 0.5;
    // Set in by half the 0.5 line width, so the stroke stays wholly inside the box.
    const Rect in{0.25, 0.25, size_.w - 0.5, size_.h - 0.5};
    const double r = std::max(0.0, radius_ - 0.25);
    c.stroke(gfx::Path().roundedRect(in, r, r), hair, kLightHairline);
  }
  c.restore();
}

void RoundShadowView::draw(gfx::Canvas& c, double) const {
  const Rect shape{kShadowReach, kShadowReach, size_.w - 2 * kShadowReach,
                   size_.h - 2 * kShadowReach};
  if (shape.w <= 0 || shape.h <= 0) return;
  const gfx::Path rounded = gfx::Path().roundedRect(shape, radius_, radius_);
  gfx::Path outside = gfx::Path().rect({0, 0, size_.w, size_.h});
  outside.roundedRect(shape, radius_, radius_).setFillRule(gfx::Path::FillRule::EvenOdd);
  c.save();
  // Even-odd leaves only the area around the shape. Clipping before the shift down by 6 keeps the
  // hole on the shape while the shadow moves.
  c.clip(outside);
  c.translate(0, 6);
  c.shadow(rounded, gfx::Rgba{0, 0, 0, 0.25}, 12);
  c.restore();
}

EdgedPill::EdgedPill(std::shared_ptr<const gfx::View> wrapped, Size size)
    : wrapped_(std::move(wrapped)), size_(size) {}

void EdgedPill::draw(gfx::Canvas& c, double now) const {
  const Rect bounds{0, 0, size_.w + 48, size_.h + 48};
  const Rect capsuleBox{24, 24, size_.w, size_.h};
  const double r = size_.h / 2;
  const gfx::Path capsule = gfx::Path().roundedRect(capsuleBox, r, r);
  gfx::Path outside = gfx::Path().rect(bounds);
  outside.roundedRect(capsuleBox, r, r).setFillRule(gfx::Path::FillRule::EvenOdd);

  c.save();
  c.clip(outside);
  c.save();
  c.translate(0, 6);
  c.shadow(capsule, gfx::Rgba{0, 0, 0, 0.27}, 5);
  c.restore();
  gfx::Stroke edge;
  edge.width = 1.25;
  // The stroke straddles the outline and the clip drops its inner half, so 1.25 shows as 0.625
  // outside.
  c.stroke(capsule, edge, gfx::Rgba{0, 0, 0, 0.85});
  c.restore();

  if (wrapped_) {
    c.save();
    c.translate(24, 24);
    wrapped_->draw(c, now);
    c.restore();
  }

  c.save();
  c.clip(capsule);
  gfx::Stroke inner;
  inner.width = 2;
  c.stroke(capsule, inner, gfx::Rgba{1, 1, 1, 0.09});
  c.restore();
}

void InsetView::draw(gfx::Canvas& c, double now) const {
  c.save();
  c.translate(margin_, margin_);
  inner_->draw(c, now);
  c.restore();
}

void FaintView::draw(gfx::Canvas& c, double) const {
  c.fill(gfx::Path::ofRect({0, 0, size_.w, size_.h}), gfx::Rgba{1, 1, 1, 0.01});
}

}  // namespace vemble::piedraw
