#include "pie/CardViews.h"

#include "pie/OverlayLook.h"
#include "platform/Panels.h"
#include "platform/Platform.h"
#include "platform/Services.h"

namespace vemble {

namespace {

class NoCardViews final : public CardViews {
 public:
  std::shared_ptr<const gfx::View> card(const CardLayout::Card&, bool) override { return nullptr; }
  std::shared_ptr<const gfx::View> moveRing(Size) override { return nullptr; }
};

struct InstalledCardViews {
  std::unique_ptr<CardViews> views = std::make_unique<NoCardViews>();
};

gfx::Font fontOf(double size, CardLayout::Weight weight) {
  gfx::Font f;
  f.size = size;
  f.weight = weight == CardLayout::Weight::regular  ? gfx::Font::Weight::Regular
             : weight == CardLayout::Weight::medium ? gfx::Font::Weight::Medium
                                                    : gfx::Font::Weight::Semibold;
  return f;
}

}  // namespace

CardViews& CardViews::installed() {
  return *plat::services().get<InstalledCardViews>().views;
}

void CardViews::install(std::unique_ptr<CardViews> views) {
  plat::services().get<InstalledCardViews>().views =
      views ? std::move(views) : std::make_unique<NoCardViews>();
}

CardLayout::Card layOutCard(const CardModel& model) {
  gfx::Canvas& m = plat::panels().measuring();
  return CardLayout::layOut(model,
                            [&m](const std::string& text, double size, CardLayout::Weight weight) {
                              const gfx::TextMetrics t = m.measure(text, fontOf(size, weight));
                              return Size{t.advance, t.height};
                            });
}

CardPlate::CardPlate(Size size, bool dark)
    : size_(size),
      dark_(dark),
      material_(makeMaterial(size, size.h / 2, dark)),
      tint_(CardLayout::tintAlpha(dark, OverlayLook::glass(), OverlayLook::lightFill.a)) {}

void CardPlate::draw(gfx::Canvas& c, double now) const {
  material_->draw(c, now);
  // The light look's wash and hairline are the material's own.
  if (!dark_) return;
  const double r = size_.h / 2;
  const Rect box{0, 0, size_.w, size_.h};
  if (tint_ > 0) c.fill(gfx::Path().roundedRect(box, r, r), gfx::Rgba{0, 0, 0, tint_});
  gfx::Stroke hair;
  hair.width = 0.5;
  const Rect in = box.insetBy(0.25, 0.25);
  c.stroke(gfx::Path().roundedRect(in, r - 0.25, r - 0.25), hair, gfx::Rgba{1, 1, 1, 0.14});
}

}  // namespace vemble
