#pragma once

#include <memory>

#include "base/Geometry.h"
#include "pie/core/CardLayout.h"
#include "platform/Canvas.h"

namespace vemble {

// Makes the views of name cards (the switch display's card, the workspace pie's name tag) and of
// the ring around a moved window. The program installs the cards' drawing; until then they draw
// nothing and only their plates show.
class CardViews {
 public:
  virtual ~CardViews() = default;
  virtual std::shared_ptr<const gfx::View> card(const CardLayout::Card& card, bool dark) = 0;
  virtual std::shared_ptr<const gfx::View> moveRing(Size window) = 0;
  // The card's plate (material, tint and edge) in the overlay look as it is set now.
  virtual std::shared_ptr<const gfx::View> plate(Size size, bool dark) = 0;

  static CardViews& installed();
  static void install(std::unique_ptr<CardViews> views);
};

// The card laid out with the text measured as panels draw it.
CardLayout::Card layOutCard(const CardModel& model);

// A card laid out and its view from the installed drawing.
struct DrawnCard {
  Size size;
  std::shared_ptr<const gfx::View> view;
};
// The card for this model in this look. Every switch shows a card again, mostly one it showed
// before: the last few are kept, so that showing one again lays out and measures nothing.
DrawnCard drawnCard(const CardModel& model, bool dark);

}  // namespace vemble
