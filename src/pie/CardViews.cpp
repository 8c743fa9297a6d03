#include "pie/CardViews.h"

#include "platform/Panels.h"
#include "platform/Platform.h"
#include "platform/Services.h"

namespace vemble {

namespace {

class NoCardViews final : public CardViews {
 public:
  std::shared_ptr<const gfx::View> card(const CardLayout::Card&, bool) override { return nullptr; }
  std::shared_ptr<const gfx::View> moveRing(Size) override { return nullptr; }
  std::shared_ptr<const gfx::View> plate(Size, bool) override { return nullptr; }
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

}  // namespace vemble
