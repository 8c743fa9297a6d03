#pragma once

// The name card's drawing over its laid-out pieces (pie/core/CardLayout.h): discs, icons and
// text, white on the dark look, the label colour on the light one. The plate under it (frost,
// tint, hairline) is its owner's; this draws only the card's content.

#include <memory>

#include "pie/core/CardLayout.h"
#include "platform/Canvas.h"

namespace vemble::piedraw {

gfx::Font cardFont(double size, CardLayout::Weight weight);

class CardView final : public gfx::View {
 public:
  CardView(CardLayout::Card card, bool dark) : card_(std::move(card)), dark_(dark) {}
  void draw(gfx::Canvas& c, double now) const override;
  Size idealSize(double) const override { return card_.size; }
  const CardLayout::Card& card() const { return card_; }

 private:
  CardLayout::Card card_;
  bool dark_;
};

// What the card's plate follows of the overlay look.
struct CardLook {
  bool dark = true;
  double glass = 0;  // 0…1; 0 where the system has no glass
  bool glassShown = false;
  double frostAlpha = 1;
  double lightFillAlpha = 0.35;
};

// The card's plate, rounded to a capsule: the frost (over the glass's wash where there is glass),
// the light look's wash and hairline, and the tint and edge the glass value asks for.
class CardPlateView final : public gfx::View {
 public:
  CardPlateView(Size size, CardLook look) : size_(size), look_(look) {}
  void draw(gfx::Canvas& c, double now) const override;
  Size idealSize(double) const override { return size_; }

 private:
  Size size_;
  CardLook look_;
};

// The pie's name tag: the compact name card on its plate.
class NameTagView final : public gfx::View {
 public:
  NameTagView(const CardLayout::Card& card, CardLook look)
      : plate_(card.size, look), card_(card, look.dark) {}
  void draw(gfx::Canvas& c, double now) const override {
    plate_.draw(c, now);
    card_.draw(c, now);
  }
  Size idealSize(double) const override { return card_.idealSize(0); }
  const CardView& card() const { return card_; }

 private:
  CardPlateView plate_;
  CardView card_;
};

// The ring flashed around a moved window: a blue rounded outline 2 points outside the window, in
// a panel 6 points larger than the window on every side.
class MoveRingView final : public gfx::View {
 public:
  explicit MoveRingView(Size window) : window_(window) {}
  void draw(gfx::Canvas& c, double now) const override;
  Size idealSize(double) const override { return {window_.w + 12, window_.h + 12}; }

 private:
  Size window_;
};

}  // namespace vemble::piedraw
