#pragma once

#include <memory>

#include "base/Geometry.h"
#include "pie/core/CardLayout.h"
#include "platform/Canvas.h"

namespace vemble {

// The name card (the switch display's card, the workspace pie's name tag) laid out with the text
// measured as panels draw it.
CardLayout::Card layOutCard(const CardModel& model);

// A card laid out and its view (pie/draw/CardView.h).
struct DrawnCard {
  Size size;
  std::shared_ptr<const gfx::View> view;
};
// The card for this model in this look. Every switch shows a card again, mostly one it showed
// before: the last few are kept, so that showing one again lays out and measures nothing.
DrawnCard drawnCard(const CardModel& model, bool dark);

}  // namespace vemble
