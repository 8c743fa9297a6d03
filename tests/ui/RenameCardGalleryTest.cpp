// The rename card's face in both looks, over a stand-in for its material, with the name the field
// would show; compared with the references in tests/ui/gallery.
#include <gtest/gtest.h>

#include <QImage>

#include "Gallery.h"
#include "PieDrawSupport.h"
#include "pie/draw/RenameCard.h"
#include "platform/painter/QtCanvas.h"

namespace vemble::piedrawtest {
namespace {

using namespace piedraw;

// Paints from back to front: a backdrop, a rounded body in place of the material, the card's own
// face, then the name. The face is built once from the look, and draw reads dark back from it, so
// the body and text can't disagree with it.
class CardShot final : public gfx::View {
 public:
  explicit CardShot(RenameCardLook look) : face_(std::move(look)) {}
  void draw(gfx::Canvas& c, double now) const override {
    const bool dark = face_.look().dark;
    c.fill(gfx::Path::ofRect({0, 0, 340, 112}), gfx::Rgba::rgb8(90, 120, 170));
    c.save();
    // Leaves a margin of 20 on each side (300 + 40 = 340, 72 + 40 = 112). The face and the name's
    // field then share the card's corner as origin.
    c.translate(20, 20);
    const Rect card{0, 0, 300, 72};
    c.fill(gfx::Path::ofContinuous(card, 26),
           dark ? gfx::Rgba{0.16, 0.16, 0.18, 0.92} : gfx::Rgba{0.97, 0.97, 0.98, 0.92});
    face_.draw(c, now);
    gfx::Font font;
    font.size = 15;
    font.weight = gfx::Font::Weight::Medium;
    c.text("Design Review", font, renameCard::kField, gfx::Align::Left,
           dark ? gfx::Rgba{1, 1, 1, 1} : gfx::Rgba{0.11, 0.11, 0.12, 1});
    c.restore();
  }
  Size idealSize(double) const override { return {340, 112}; }

 private:
  RenameCardView face_;
};

// The colours table has four entries, so icons must stay between 0 and 4. The selected dot and the
// colour both use 5 and should change together.
QImage cardShot(bool dark, int icons) {
  test::ensureGuiApp();
  RenameCardLook look;
  look.dark = dark;
  const gfx::Rgba colours[] = {gfx::Rgba::rgb8(52, 199, 89), gfx::Rgba::rgb8(255, 45, 85),
                               gfx::Rgba::rgb8(88, 86, 214), gfx::Rgba::rgb8(255, 204, 0)};
  for (int i = 0; i < icons; ++i) look.icons.push_back(tile(colours[i]));
  look.number = 3;
  look.selected = 5;
  look.color = pieColor(paletteColor(5));
  CardShot view(look);
  return plat::painter::render(view, {340, 112}, 2);
}

TEST(RenameCardGallery, TheCardMatchesItsReferenceInBothLooks) {
  test::expectMatchesGallery(cardShot(false, 3), "rename-card");
  test::expectMatchesGallery(cardShot(true, 1), "rename-card-dark");
}

// Eight dots of 14 with seven gaps of 7 make a row 161 wide. A point 6.9 right of a centre still
// hits, just inside the radius of 7.
TEST(RenameCardGallery, EachDotSitsWhereAClickFindsIt) {
  const ColorDotsLayout dots = renameCard::kDotsLayout;
  EXPECT_EQ(dots.fitting().w, 8 * 14 + 7 * 7);
  for (int i = 0; i < 8; ++i) {
    Point c = dots.centre(i);
    EXPECT_EQ(dots.hit(c), i);
    EXPECT_EQ(dots.hit({c.x + 6.9, c.y}), i);
  }
  // Between two dots, and above the row, nothing.
  EXPECT_EQ(dots.hit({14 + 3.5, 8}), std::nullopt);
  EXPECT_EQ(dots.hit({7, -1}), std::nullopt);
}

}  // namespace
}  // namespace vemble::piedrawtest
