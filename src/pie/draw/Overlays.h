#pragma once

// The pieces the pie's floating overlays are drawn with: the rounded material (frost over an
// optional glass), the soft shadow under a light-look overlay, the capsule with a dark edge, a
// view set in from its panel's edge and the faint wash that lets a panel take the pointer.

#include <memory>

#include "base/Geometry.h"
#include "platform/Canvas.h"

namespace vemble::piedraw {

// The light look's wash and hairline over the frost.
inline constexpr gfx::Rgba kLightFill{1, 1, 1, 0.35}, kLightHairline{0, 0, 0, 0.22};

// A rounded material: the frost (the desktop's blur where a compositor gives one, its tint
// alone otherwise), washed white and edged with a hairline in the light look; under it the glass
// where the system has one.
class MaterialView final : public gfx::View {
 public:
  MaterialView(Size size, double radius, bool dark, bool glass, double frostAlpha);
  void draw(gfx::Canvas& canvas, double now) const override;
  Size idealSize(double) const override { return size_; }
  double radius() const { return radius_; }
  bool dark() const { return dark_; }
  // Glass under the frost; the frost's opacity over it.
  bool glass() const { return glass_; }
  double frostAlpha() const { return frostAlpha_; }

 private:
  Size size_;
  double radius_;
  bool dark_, glass_;
  double frostAlpha_;
};

// How far the shadow under a light-look overlay reaches past its shape on every side.
inline constexpr double kShadowReach = 40;

// The shadow of a rounded rectangle set `kShadowReach` points in from the view's edges, only
// outside it.
class RoundShadowView final : public gfx::View {
 public:
  RoundShadowView(Size size, double radius) : size_(size), radius_(radius) {}
  void draw(gfx::Canvas& canvas, double now) const override;
  Size idealSize(double) const override { return size_; }

 private:
  Size size_;
  double radius_;
};

// A capsule around one view: a shadow and a dark edge outside it, a faint highlight inside; 48
// points wider and taller than the view, which sits at (24, 24).
class EdgedPill final : public gfx::View {
 public:
  EdgedPill(std::shared_ptr<const gfx::View> wrapped, Size size);
  void draw(gfx::Canvas& canvas, double now) const override;
  Size idealSize(double) const override { return {size_.w + 48, size_.h + 48}; }
  double cornerRadius() const { return size_.h / 2; }

 private:
  std::shared_ptr<const gfx::View> wrapped_;
  Size size_;
};

// A view placed `margin` points in from the top left of a larger one.
class InsetView final : public gfx::View {
 public:
  InsetView(std::shared_ptr<const gfx::View> inner, Size size, double margin)
      : inner_(std::move(inner)), size_(size), margin_(margin) {}
  void draw(gfx::Canvas& canvas, double now) const override;
  Size idealSize(double) const override { return size_; }

 private:
  std::shared_ptr<const gfx::View> inner_;
  Size size_;
  double margin_;
};

// A wash too faint to see: the desktop hands the pointer to a window only where it draws.
class FaintView final : public gfx::View {
 public:
  explicit FaintView(Size size) : size_(size) {}
  void draw(gfx::Canvas& canvas, double now) const override;
  Size idealSize(double) const override { return size_; }

 private:
  Size size_;
};

}  // namespace vemble::piedraw
