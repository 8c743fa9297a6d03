// The switch display's card: its three layouts in both looks at both scales, and a swipe's
// in-between state, rendered offscreen over a backdrop and compared with the gallery.
#include <gtest/gtest.h>

#include <QImage>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Gallery.h"
#include "PieDrawSupport.h"
#include "pie/core/CardLayout.h"
#include "pie/draw/CardView.h"
#include "platform/painter/QtCanvas.h"

namespace vemble::hudgallerytest {
namespace {

using piedrawtest::pieColor;
using piedrawtest::tile;

// Card sizes rest on real text metrics: the layout asks the callback for the size of each text,
// and the answer uses the font that piedraw::cardFont gives for that size and weight. single and
// swipe both call test::ensureGuiApp before they get here.
CardLayout::Card layOutCard(const CardModel& model) {
  // Made on the first call and kept for later ones. Being static, it can be used in the lambda
  // without a capture.
  static std::unique_ptr<gfx::Canvas> m = plat::painter::measuringCanvas();
  return CardLayout::layOut(
      model, [](const std::string& text, double size, CardLayout::Weight weight) {
        const gfx::TextMetrics t = m->measure(text, piedraw::cardFont(size, weight));
        return Size{t.advance, t.height};
      });
}

CardModel oneLine(double s) {
  CardModel m;
  m.name = "Design Review";
  m.number = 3;
  m.color = pieColor(piedrawtest::paletteColor(2));
  m.scale = s;
  return m;
}

CardModel twoLines(double s) {
  CardModel m;
  m.name = "Notes — Quarterly plan";
  m.icon = tile(gfx::Rgba::rgb8(255, 204, 0));
  m.sub = NameTag{2, pieColor(piedrawtest::paletteColor(1)), "Writing", {}, 0, {}, {}};
  m.scale = s;
  // The limit is multiplied by the scale here, so a model at scale 2 passes 456.
  m.maxTextWidth = 228 * s;
  m.compact = true;
  return m;
}

CardModel rich(double s) {
  CardModel m;
  m.rich = PieText{};
  m.rich->runs = {
      {PieText::Run::Kind::plain, "Moved ", std::nullopt},
      {PieText::Run::Kind::name, "Notes", PieText::Mark::image(tile(gfx::Rgba::rgb8(255, 204, 0)))},
      {PieText::Run::Kind::plain, " to ", std::nullopt},
      {PieText::Run::Kind::name, "Writing",
       PieText::Mark::badge(2, pieColor(piedrawtest::paletteColor(1)))}};
  // Set after the runs, because the plain name is taken from the same rich text.
  m.name = m.rich->string();
  m.scale = s;
  return m;
}

// One card on its plate with a margin of backdrop around it; or, following a swipe, the panel
// stretched between two cards that stand at their offsets with their brightness.
class Shot final : public gfx::View {
 public:
  // x shifts a card from its centred place in the panel; it is not the card's left edge.
  struct Placed {
    CardLayout::Card card;
    double x = 0, alpha = 1;
  };
  // Needs at least one card: the first one sets the panel's height, and the others are centred
  // against it. The body reads cards_, since the parameter has already been moved from.
  Shot(std::vector<Placed> cards, double width, bool dark, double margin)
      : cards_(std::move(cards)), dark_(dark), margin_(margin) {
    size_ = {width, cards_.front().card.size.h};
  }
  void draw(gfx::Canvas& c, double now) const override {
    c.fill(gfx::Path::ofRect({0, 0, size_.w + 2 * margin_, size_.h + 2 * margin_}),
           gfx::Rgba::rgb8(90, 120, 170));
    // Covers only the left half, so the plate straddles a light and a blue backdrop in one
    // picture.
    c.fill(gfx::Path::ofRect({0, 0, (size_.w + 2 * margin_) / 2, size_.h + 2 * margin_}),
           gfx::Rgba::rgb8(230, 230, 225));
    c.save();
    c.translate(margin_, margin_);
    piedraw::CardLook look;
    look.dark = dark_;
    // Drawn before the clip is set, so only the cards are cut to the panel's rounded outline.
    piedraw::CardPlateView(size_, look).draw(c, now);
    const double r = size_.h / 2;
    c.clip(gfx::Path().roundedRect({0, 0, size_.w, size_.h}, r, r));
    for (const Placed& p : cards_) {
      c.save();
      // Both parts are rounded to keep cards at whole points: a card 181 wide in a panel of 200
      // starts at 10, not 9.5.
      c.translate(std::round(p.x) + std::round((size_.w - p.card.size.w) / 2),
                  std::round((size_.h - p.card.size.h) / 2));
      c.setOpacity(p.alpha);
      piedraw::CardView(p.card, dark_).draw(c, now);
      c.restore();
    }
    c.restore();
  }
  Size idealSize(double) const override { return {size_.w + 2 * margin_, size_.h + 2 * margin_}; }

 private:
  std::vector<Placed> cards_;
  Size size_;
  bool dark_;
  double margin_;
};

QImage single(const CardModel& m, bool dark, double scale) {
  test::ensureGuiApp();
  const CardLayout::Card card = layOutCard(m);
  Shot shot({{card, 0, 1}}, card.size.w, dark, 16);
  return plat::painter::render(shot, shot.idealSize(0), scale);
}

// A swipe from "Design Review" towards "Two" at 35 %.
QImage swipe(bool dark) {
  test::ensureGuiApp();
  CardModel next = oneLine(1);
  next.name = "Two";
  next.number = 4;
  next.color = pieColor(piedrawtest::paletteColor(3));
  const CardLayout::Card from = layOutCard(oneLine(1)), to = layOutCard(next);
  // Half of both widths is the distance between the centres at which the cards just touch: widths
  // of 200 and 100 give 150.
  const double p = 0.35, travel = std::round((from.size.w + to.size.w) / 2);
  const double width = std::round(from.size.w + (to.size.w - from.size.w) * p);
  // With that travel of 150 the cards stand at -52.5 and 97.5, and the panel is 165 wide. The 0.4
  // is a fixed brightness, not worked out from p.
  Shot shot({{from, -travel * p, 1}, {to, (1 - p) * travel, 0.4}}, width, dark, 16);
  return plat::painter::render(shot, shot.idealSize(0), 2);
}

TEST(HUDGallery, TheCardsLayoutsInBothLooksAndScales) {
  const std::vector<std::pair<std::string, std::function<CardModel(double)>>> layouts = {
      {"hud-one-line", oneLine}, {"hud-two-lines", twoLines}, {"hud-rich", rich}};
  for (const auto& [name, model] : layouts)
    for (bool dark : {false, true})
      for (double scale : {1.0, 2.0}) {
        const std::string file = name + (dark ? "-dark" : "") + (scale > 1 ? "@2" : "");
        SCOPED_TRACE(file);
        // The model stays at scale 1 for both sizes; scale only changes the pixels per point, so
        // the layout is the same in the plain and the "@2" pictures.
        test::expectMatchesGallery(single(model(1), dark, scale), file);
      }
}

TEST(HUDGallery, ASwipesInBetweenState) {
  test::expectMatchesGallery(swipe(false), "hud-swipe@2");
  test::expectMatchesGallery(swipe(true), "hud-swipe-dark@2");
}

}  // namespace
}  // namespace vemble::hudgallerytest
