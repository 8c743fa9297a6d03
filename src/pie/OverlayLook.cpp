// The overlays' shared look: dark or light, glass and frost, the glass tint and the shadow panel
// under light overlays.
#include "pie/OverlayLook.h"

#include <algorithm>

#include "base/Value.h"
#include "platform/Defaults.h"
#include "platform/InputDevices.h"
#include "platform/Notifications.h"
#include "platform/Platform.h"
#include "platform/Processes.h"
#include "platform/Services.h"

namespace vemble {

namespace {

constexpr const char* kTintKey = "NSGlassTintAmount";

bool hasGlass() {
  return plat::system().has(plat::SystemInfo::Cap::Glass);
}

struct PendingTint {
  std::shared_ptr<plat::WorkItem> work;
};

}  // namespace

bool OverlayLook::isDark() {
  // A value that is not a string, or is another word, falls through to the system's preference.
  if (auto v = plat::defaults().get("overlayAppearance")) {
    if (const auto* s = std::get_if<std::string>(&*v)) {
      if (*s == "light") return false;
      if (*s == "dark") return true;
    }
  }
  return plat::systemLook().prefersDark();
}

double OverlayLook::glass() {
  if (!hasGlass()) return 0;
  auto v = plat::defaults().get("overlayGlass");
  // A value that can't be read as a number counts as 0.5, like an absent one; 1.7 becomes 1.
  return v ? std::clamp(asDouble(*v).value_or(0.5), 0.0, 1.0) : 0.5;
}

bool OverlayLook::glassShown() {
  if (!hasGlass()) return false;
  auto v = plat::defaults().get("overlayGlass");
  // Absent or unreadable counts as shown, in step with the 0.5 that glass() gives then; a stored 0
  // or less hides the glass.
  return !v || asDouble(*v).value_or(0.5) > 0;
}

double OverlayLook::frostAlpha() {
  if (!hasGlass()) return 1;
  // Glass 0 gives 1, 0.25 gives 0.5, and from 0.5 upwards the frost is gone. Without system glass
  // the frost is fully opaque.
  return std::max(0.0, 1 - 2 * glass());
}

void OverlayLook::applyGlassTint() {
  double g = glass();
  plat::Defaults& d = plat::defaults();
  Dict own = d.persistentDomain();
  // Looked up in the program's own domain, so that a global value is not taken for one written
  // here.
  const Value* stored = own.find(kTintKey);
  bool currentIsDouble = stored && std::holds_alternative<double>(*stored);
  if (g > 0.5) {
    double base = 0.5;
    // The base comes from the global domain, not from the program's own value: otherwise each run
    // would scale the result of the last.
    if (auto v = plat::prefs().read(plat::Prefs::kGlobal, kTintKey))
      base = asForeignDouble(*v).value_or(0.5);
    // Falls from the base towards 0 over the upper half of the setting: with base 0.5, glass 0.75
    // gives 0.25 and glass 1 gives 0.
    double target = (2 - 2 * g) * base;
    // The same inputs give the same double, so an exact comparison is enough to skip the write and
    // the notice.
    if (currentIsDouble && std::get<double>(*stored) == target) return;
    d.set(kTintKey, target);
  } else {
    // With no double stored there is nothing to take back; a value of another type is left as it
    // is.
    if (!currentIsDouble) return;
    d.remove(kTintKey);
  }
  plat::distributed().post("NSGlassTintAmountDidChangeNotification");
}

void OverlayLook::applyGlassTintSoon() {
  PendingTint& pending = plat::services().get<PendingTint>();
  // Cancelling restarts the delay, so the tint is written once the calls have paused for 0.12 s.
  if (pending.work) pending.work->cancel();
  pending.work = plat::mainLoop().postAfter(
      0.12, [] { applyGlassTint(); }, "OverlayLook.applyGlassTint");
}

// ---- Materials ----

std::shared_ptr<const piedraw::MaterialView> makeFrost(Size size, double cornerRadius, bool dark) {
  return std::make_shared<piedraw::MaterialView>(size, cornerRadius, dark, false, 1.0);
}

std::shared_ptr<const piedraw::MaterialView> makeMaterial(Size size, double cornerRadius,
                                                          bool dark) {
  if (OverlayLook::glass() > 0)
    return std::make_shared<piedraw::MaterialView>(
        size, cornerRadius, dark, OverlayLook::glassShown(), OverlayLook::frostAlpha());
  return makeFrost(size, cornerRadius, dark);
}

piedraw::RingLook ringLook(bool dark) {
  piedraw::RingLook look;
  look.dark = dark;
  look.glass = OverlayLook::glass();
  look.frostAlpha = OverlayLook::frostAlpha();
  look.lightFillAlpha = OverlayLook::lightFill.a;
  return look;
}

// A snapshot: the settings are copied in at this call, so a look kept after a setting changes
// still holds the old values.
piedraw::CardLook cardLook(bool dark) {
  piedraw::CardLook look;
  look.dark = dark;
  look.glass = OverlayLook::glass();
  look.glassShown = OverlayLook::glassShown();
  look.frostAlpha = OverlayLook::frostAlpha();
  look.lightFillAlpha = OverlayLook::lightFill.a;
  return look;
}

// ---- Shadow panel ----

ShadowPanel::~ShadowPanel() {
  detach();
}

void ShadowPanel::update(plat::Panel& under, double radius, bool light, double inset) {
  if (!light) {
    under.setShadow(plat::PanelShadow{});
    if (panel_ && parent_) {
      under.removeChild(*panel_);
      parent_ = nullptr;
    }
    // Hidden but not destroyed, so a later light update at the same level can use the panel again.
    if (panel_ && panel_->visible()) panel_->orderOut();
    return;
  }
  under.setShadow(std::nullopt);
  // Unblended, a soft shadow shows nothing (none of it reaches half opacity), yet drawing it would
  // hold the main thread while the window it is under moves and fades in.
  if (!plat::panels().blends(under)) {
    // Detach before the reset, so that the window is not left with a child that no longer exists.
    detach();
    panel_.reset();
    return;
  }
  // The level is given when a panel is made, so a window at another level needs a new one, and the
  // old one must leave its parent first.
  if (!panel_ || panel_->spec().level != under.spec().level) {
    detach();
    plat::PanelSpec spec;
    spec.level = under.spec().level;
    spec.ignoresMouse = true;
    spec.collection = under.spec().collection;
    panel_ = plat::panels().make(spec);
  }
  // With a reach of 40 and an inset of 4 the panel grows by 36 on each side: a window 200 wide
  // gets a shadow panel 272 wide.
  const double grow = piedraw::kShadowReach - inset;
  ScreenRect f = under.frame();
  panel_->setFrame({f.x - grow, f.y - grow, f.w + 2 * grow, f.h + 2 * grow});
  Size size{f.w + 2 * grow, f.h + 2 * grow};
  panel_->setContent(std::make_shared<piedraw::RoundShadowView>(size, radius));
  // At the window's alpha before it is shown with it: a fading window's shadow is not drawn whole
  // first.
  panel_->setAlpha(under.alpha());
  // Repeated updates for the same window keep the link; for another window the old parent lets go
  // before the new one takes the panel.
  if (parent_ != &under) {
    if (parent_) parent_->removeChild(*panel_);
    under.addChild(*panel_, false);
    parent_ = &under;
  }
}

// Uses the raw parent_ pointer, so it must run while that window still exists. The panel itself is
// kept, and a second call finds no parent and does no harm.
void ShadowPanel::detach() {
  if (!panel_) return;
  if (parent_) parent_->removeChild(*panel_);
  parent_ = nullptr;
  if (panel_->visible()) panel_->orderOut();
}

}  // namespace vemble
