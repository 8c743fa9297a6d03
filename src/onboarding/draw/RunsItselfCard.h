#pragma once

// The card of what Vemble does without being asked: four tiles, each a title, a line and a small
// drawing that loops while the card shows (a still frame with less motion).

#include <functional>
#include <memory>

#include "onboarding/core/CoachModel.h"
#include "onboarding/draw/TeachCard.h"

namespace vemble::tourdraw {

struct RunsItselfFacts {
  bool linksOn = false;  // Vemble opens the web links
};

// Actions: "skip", "next".
BlockPtr runsItselfCard(const tour::CoachModel& model, const RunsItselfFacts& facts,
                        const CardActions& actions);
std::shared_ptr<TourCardView> runsItselfCardView(gfx::Canvas& measuring,
                                                 const tour::CoachModel& model,
                                                 std::function<RunsItselfFacts()> facts,
                                                 CardActions actions, CardLook look);

// A tile's drawing on its own, at a loop position, for the gallery: "freeze", "restart",
// "pinned" or "links".
BlockPtr featureDrawing(const std::string& which, double position);

}  // namespace vemble::tourdraw
