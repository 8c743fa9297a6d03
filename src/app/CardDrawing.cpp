/*
 * Supplies the views for name cards, their plates and the move ring, through one factory object
 * that installCardDrawing hands to CardViews and that builds a new view at each call.
 */
#include "app/CardDrawing.h"

#include <memory>

#include "pie/CardViews.h"
#include "pie/OverlayLook.h"
#include "pie/draw/CardView.h"

namespace vemble {

namespace {

class DrawnCardViews final : public CardViews {
 public:
  std::shared_ptr<const gfx::View> card(const CardLayout::Card& card, bool dark) override {
    return std::make_shared<piedraw::CardView>(card, dark);
  }
  std::shared_ptr<const gfx::View> moveRing(Size window) override {
    return std::make_shared<piedraw::MoveRingView>(window);
  }
  // The overlay look is read at each call, so a plate built after a change gets the new values.
  std::shared_ptr<const gfx::View> plate(Size size, bool dark) override {
    piedraw::CardLook look;
    look.dark = dark;
    look.glass = OverlayLook::glass();
    look.glassShown = OverlayLook::glassShown();
    look.frostAlpha = OverlayLook::frostAlpha();
    look.lightFillAlpha = OverlayLook::lightFill.a;
    return std::make_shared<piedraw::CardPlateView>(size, look);
  }
};

}  // namespace

void installCardDrawing() {
  CardViews::install(std::make_unique<DrawnCardViews>());
}

}  // namespace vemble
