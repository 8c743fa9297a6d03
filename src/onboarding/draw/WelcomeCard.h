#pragma once

// The tour's first card: the application icon growing in over the rings, one headline, what the
// tour does, and the choice between starting and skipping.

#include <memory>

#include "onboarding/draw/TeachCard.h"
#include "platform/Image.h"

namespace vemble::tourdraw {

// Actions: "next" (Get Started) and "skip" (Skip tour). A null icon leaves its square empty.
BlockPtr welcomeCard(plat::Image icon, const CardActions& actions);
std::shared_ptr<TourCardView> welcomeCardView(gfx::Canvas& measuring, plat::Image icon,
                                              CardActions actions, CardLook look);

}  // namespace vemble::tourdraw
