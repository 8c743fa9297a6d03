#pragma once

// The row of dots at the foot of a step card: how far through the tour the user is.

#include "onboarding/core/CoachModel.h"
#include "onboarding/draw/CardText.h"

namespace vemble::tourdraw {

// Dots 1…n lit up to the current step, the current one a short bar; the lit dots and the bar move
// with a spring when the step changes.
BlockPtr progressDots(const tour::CoachModel& model);

}  // namespace vemble::tourdraw
