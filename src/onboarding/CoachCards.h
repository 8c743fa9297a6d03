#pragma once

#include <memory>

#include "onboarding/Coach.h"
#include "onboarding/core/CoachModel.h"
#include "onboarding/draw/CoachViews.h"

namespace vemble {

// The step card a coach card shows (onboarding/draw), in the dark or light look. The teaching
// cards and the cards of their own blocks read the user's keys, the way back to a workspace, the
// practice browser and the links setting as they are at each draw; without the tour's model, a
// plain card of the card's name and the buttons the tour gave it. `model` and `launchAtLogin`
// (the finish card's switch, which the card flips) outlive the card.
std::shared_ptr<const coachdraw::StepView> stepCard(const CoachCard::View& view,
                                                    const tour::CoachModel* model, bool dark,
                                                    const bool* launchAtLogin);

}  // namespace vemble
