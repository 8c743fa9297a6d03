#pragma once

#include <memory>
#include <optional>

#include "base/Geometry.h"
#include "pie/draw/CardView.h"
#include "pie/draw/Overlays.h"
#include "pie/draw/RingView.h"
#include "platform/Canvas.h"
#include "platform/Panels.h"
#include "platform/RunLoop.h"

namespace vemble {

// The look every floating overlay shares: dark or light, the material under it and the soft shadow
// panel under light overlays (their drawing is pie/draw/Overlays.h). Every call reads the settings
// afresh, so a changed setting shows at the next build of an overlay.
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
  static constexpr gfx::Rgba lightFill = piedraw::kLightFill;

  // Writes the tint the glass setting asks for under "NSGlassTintAmount" in the program's own
  // domain, or removes it (glass at most 0.5); after a change, posts the system's notice.
  static void applyGlassTint();
  // The same 0.12 s later, replacing a pending run: a moving slider updates the tint once.
  static void applyGlassTintSoon();
};

// The frost alone.
std::shared_ptr<const piedraw::MaterialView> makeFrost(Size size, double cornerRadius, bool dark);
// Glass under frost where the system has glass and the setting shows it; else the frost alone.
std::shared_ptr<const piedraw::MaterialView> makeMaterial(Size size, double cornerRadius,
                                                          bool dark);
// The overlay look as the ring and the name cards' plates are drawn in it.
piedraw::RingLook ringLook(bool dark);
piedraw::CardLook cardLook(bool dark);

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

}  // namespace vemble
