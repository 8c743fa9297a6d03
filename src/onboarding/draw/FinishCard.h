#pragma once

// The tour's last card: the user's own keys for every move the tour taught, the switch that opens
// Vemble at login, and Done.

#include <functional>
#include <memory>

#include "onboarding/core/CardRules.h"
#include "onboarding/core/CoachModel.h"
#include "onboarding/draw/TeachCard.h"

namespace vemble::tourdraw {

// Actions: "done" (hands on the switch's position). The switch's track is the button titled
// "login" with no action of its own: the card's host flips `launch` and draws again.
BlockPtr finishCard(const tour::CoachModel& model, const tour::FinishFacts& facts,
                    const bool* launch, std::function<void(bool)> done);
std::shared_ptr<TourCardView> finishCardView(gfx::Canvas& measuring, const tour::CoachModel& model,
                                             std::function<tour::FinishFacts()> facts,
                                             const bool* launch, std::function<void(bool)> done,
                                             CardLook look);

}  // namespace vemble::tourdraw
