// The overlays' shared look: dark or light, glass and frost, the glass tint, the shadow panel
// under light overlays and the edged pill.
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
  return v ? std::clamp(asDouble(*v).value_or(0.5), 0.0, 1.0) : 0.5;
}

bool OverlayLook::glassShown() {
  if (!hasGlass()) return false;
  auto v = plat::defaults().get("overlayGlass");
  return !v || asDouble(*v).value_or(0.5) > 0;
}

double OverlayLook::frostAlpha() {
  if (!hasGlass()) return 1;
  return std::max(0.0, 1 - 2 * glass());
}

void OverlayLook::applyGlassTint() {
  double g = glass();
  plat::Defaults& d = plat::defaults();
  Dict own = d.persistentDomain();
  const Value* stored = own.find(kTintKey);
  bool currentIsDouble = stored && std::holds_alternative<double>(*stored);
  if (g > 0.5) {
    double base = 0.5;
    if (auto v = plat::prefs().read(plat::Prefs::kGlobal, kTintKey))
      base = asForeignDouble(*v).value_or(0.5);
    double target = (2 - 2 * g) * base;
    if (currentIsDouble && std::get<double>(*stored) == target) return;
    d.set(kTintKey, target);
  } else {
    if (!currentIsDouble) return;
    d.remove(kTintKey);
  }
  plat::distributed().post("NSGlassTintAmountDidChangeNotification");
}

void OverlayLook::applyGlassTintSoon() {
  PendingTint& pending = plat::services().get<PendingTint>();
  if (pending.work) pending.work->cancel();
  pending.work = plat::mainLoop().postAfter(
      0.12, [] { applyGlassTint(); }, "OverlayLook.applyGlassTint");
}

// ---- Materials ----

MaterialView::MaterialView(Size size, double radius, bool dark, bool glass, double frostAlpha)
    : size_(size), radius_(radius), dark_(dark), glass_(glass), frostAlpha_(frostAlpha) {}

void MaterialView::draw(gfx::Canvas& c, double) const {
  const Rect box{0, 0, size_.w, size_.h};
  const gfx::Path shape = gfx::Path().roundedRect(box, radius_, radius_);
  if (glass_) {
    // A clear lens: a faint wash of the look's colour.
    c.fill(shape, dark_ ? gfx::Rgba{0.1, 0.1, 0.12, 0.25} : gfx::Rgba{1, 1, 1, 0.25});
  }
  if (frostAlpha_ <= 0) return;
  c.save();
  c.setOpacity(frostAlpha_);
  gfx::Material hud;
  hud.tint = dark_ ? gfx::Rgba{0.12, 0.12, 0.13, 0.78} : gfx::Rgba{0.93, 0.93, 0.94, 0.78};
  c.frost(shape, hud);
  if (!dark_) {
    c.fill(shape, OverlayLook::lightFill);
    gfx::Stroke hair;
    hair.width = 0.5;
    const Rect in{0.25, 0.25, size_.w - 0.5, size_.h - 0.5};
    const double r = std::max(0.0, radius_ - 0.25);
    c.stroke(gfx::Path().roundedRect(in, r, r), hair, OverlayLook::lightHairline);
  }
  c.restore();
}

std::shared_ptr<const MaterialView> makeFrost(Size size, double cornerRadius, bool dark) {
  return std::make_shared<MaterialView>(size, cornerRadius, dark, false, 1.0);
}

std::shared_ptr<const MaterialView> makeMaterial(Size size, double cornerRadius, bool dark) {
  if (OverlayLook::glass() > 0)
    return std::make_shared<MaterialView>(size, cornerRadius, dark, OverlayLook::glassShown(),
                                          OverlayLook::frostAlpha());
  return makeFrost(size, cornerRadius, dark);
}

// ---- Shadow panel ----

namespace {

constexpr double kShadowReach = 40;

// The shadow of a rounded rectangle, only outside it.
class RoundShadow final : public gfx::View {
 public:
  RoundShadow(Size size, double radius) : size_(size), radius_(radius) {}
  void draw(gfx::Canvas& c, double) const override {
    const Rect shape{kShadowReach, kShadowReach, size_.w - 2 * kShadowReach,
                     size_.h - 2 * kShadowReach};
    if (shape.w <= 0 || shape.h <= 0) return;
    const gfx::Path rounded = gfx::Path().roundedRect(shape, radius_, radius_);
    gfx::Path outside = gfx::Path().rect({0, 0, size_.w, size_.h});
    outside.roundedRect(shape, radius_, radius_).setFillRule(gfx::Path::FillRule::EvenOdd);
    c.save();
    c.clip(outside);
    c.translate(0, 6);
    c.shadow(rounded, gfx::Rgba{0, 0, 0, 0.25}, 12);
    c.restore();
  }
  Size idealSize(double) const override { return size_; }

 private:
  Size size_;
  double radius_;
};

}  // namespace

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
    if (panel_ && panel_->visible()) panel_->orderOut();
    return;
  }
  under.setShadow(std::nullopt);
  // Unblended, a soft shadow shows nothing (none of it reaches half opacity), yet drawing it would
  // hold the main thread while the window it is under moves and fades in.
  if (!plat::panels().blends(under)) {
    detach();
    panel_.reset();
    return;
  }
  if (!panel_ || panel_->spec().level != under.spec().level) {
    detach();
    plat::PanelSpec spec;
    spec.level = under.spec().level;
    spec.ignoresMouse = true;
    spec.collection = under.spec().collection;
    panel_ = plat::panels().make(spec);
  }
  const double grow = kShadowReach - inset;
  ScreenRect f = under.frame();
  panel_->setFrame({f.x - grow, f.y - grow, f.w + 2 * grow, f.h + 2 * grow});
  Size size{f.w + 2 * grow, f.h + 2 * grow};
  panel_->setContent(std::make_shared<RoundShadow>(size, radius));
  // At the window's alpha before it is shown with it: a fading window's shadow is not drawn whole
  // first.
  panel_->setAlpha(under.alpha());
  if (parent_ != &under) {
    if (parent_) parent_->removeChild(*panel_);
    under.addChild(*panel_, false);
    parent_ = &under;
  }
}

void ShadowPanel::detach() {
  if (!panel_) return;
  if (parent_) parent_->removeChild(*panel_);
  parent_ = nullptr;
  if (panel_->visible()) panel_->orderOut();
}

// ---- Edged pill ----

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

}  // namespace vemble
