#pragma once

#include <memory>
#include <optional>

#include "base/Geometry.h"
#include "platform/Canvas.h"
#include "platform/Panels.h"
#include "platform/RunLoop.h"

namespace vemble {

// The look every floating overlay shares: dark or light, the material under it, the light look's
// wash and hairline, a soft shadow panel under light overlays and a pill with a dark edge. Every
// call reads the settings afresh, so a changed setting shows at the next build of an overlay.
//
// Main thread only.
class OverlayLook {
 public:
  OverlayLook() = delete;

  // "overlayAppearance" "light" or "dark"; anything else follows the desktop's colour scheme.
  static bool isDark();
  // The glass setting: "overlayGlass" clamped to 0…1 (0.5 when absent) where the system has
  // glass, else 0.
  static double glass();
  static bool glassShown();
  // How opaque the frost over the glass is: it fades out over the first half of the slider.
  static double frostAlpha();
  static constexpr gfx::Rgba lightFill{1, 1, 1, 0.35}, lightHairline{0, 0, 0, 0.22};

  // Writes the tint the glass setting asks for under "NSGlassTintAmount" in the program's own
  // domain, or removes it (glass at most 0.5); after a change, posts the system's notice.
  static void applyGlassTint();
  // The same 0.12 s later, replacing a pending run: a moving slider updates the tint once.
  static void applyGlassTintSoon();
};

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
  // Glass under the frost (makeMaterial with glass on); the frost's opacity over it.
  bool glass() const { return glass_; }
  double frostAlpha() const { return frostAlpha_; }

 private:
  Size size_;
  double radius_;
  bool dark_, glass_;
  double frostAlpha_;
};

std::shared_ptr<const MaterialView> makeFrost(Size size, double cornerRadius, bool dark);
// Glass under frost where the system has glass and the setting shows it; else the frost alone.
std::shared_ptr<const MaterialView> makeMaterial(Size size, double cornerRadius, bool dark);

// A soft rounded shadow drawn by a panel of its own under a light-look overlay (a dark overlay
// casts its window's own shadow instead).
class ShadowPanel {
 public:
  ShadowPanel() = default;
  ShadowPanel(const ShadowPanel&) = delete;
  ShadowPanel& operator=(const ShadowPanel&) = delete;
  ~ShadowPanel();

  // Light: the window casts none of its own; this panel, 40 − inset points larger on every side,
  // shadows the window's rounded shape (radius, shrunk by `inset`) from just below it, as its
  // child. Dark: the window's own shadow comes back and this panel goes.
  void update(plat::Panel& under, double radius, bool light, double inset);
  // Off screen and detached from the window it was under.
  void detach();
  // The panel once shown; none before.
  plat::Panel* panel() { return panel_.get(); }
  plat::Panel* parent() { return parent_; }

 private:
  std::unique_ptr<plat::Panel> panel_;
  plat::Panel* parent_ = nullptr;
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

}  // namespace vemble
