#pragma once

// The pictures around a card's texts: faint rings fading outwards, the stage that sets a card's
// main picture on them, a strip of two numbered steps, an icon redrawn flat, and the application
// icon growing in on the welcome card.

#include <functional>
#include <string>

#include "onboarding/draw/CardText.h"
#include "platform/Image.h"

namespace vemble::tourdraw {

// Concentric rings centred on `centre`; they take no room of their own.
void drawFadingRings(gfx::Canvas& c, Point centre, double first, double step, double reach,
                     bool dark);

// The content with room above and below, as wide as offered, over rings sized to that area.
BlockPtr keyStage(BlockPtr content);

// Two numbered steps with a chevron between: step n is current when `current` is n and done
// when it is less. Each picture is built knowing whether its step is the current one.
using StepPicture = std::function<BlockPtr(bool current)>;
BlockPtr twoSteps(int current, std::string first, std::string second, StepPicture firstVisual,
                  StepPicture secondVisual, std::string id = "steps");

// The image redrawn into one bitmap `side` points square at the canvas's pixels per point; the
// image itself where the canvas makes no pictures.
plat::Image flatIcon(gfx::Canvas& c, const plat::Image& image, double side);
// An image drawn into its frame (nothing for a null image).
BlockPtr iconBlock(plat::Image image, double side);

// The application icon, 96 points, in a 140-point square: it grows from 90 % and fades in after a
// tenth of a second, or stands at once with Reduce Motion.
BlockPtr welcomeIcon(plat::Image icon);

}  // namespace vemble::tourdraw
