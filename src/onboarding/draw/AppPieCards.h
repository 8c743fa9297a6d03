#pragma once

// The two cards that teach working inside one workspace: the app pie (only this workspace's
// apps) and an application opening its new window where the user is.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "onboarding/core/CardWords.h"
#include "onboarding/draw/TeachCard.h"

namespace vemble::tourdraw {

struct AppPieCardFacts {
  tour::AppPieKeys keys;          // what opens the app pie, and whether another program holds it
  std::optional<size_t> pieCaps;  // the workspace pie's cap count, for the widening
};

struct AskHereCardFacts {
  std::string browserName = "Vemble Browser";
  std::vector<std::string> workspacePieCaps;  // empty without keys
  std::optional<size_t> pieCaps;
};

// Actions: "skip", "next"; the ask-here card's "open" opens the practice browser here.
BlockPtr appPieCard(const tour::CoachModel& model, const AppPieCardFacts& facts,
                    const CardActions& actions);
BlockPtr askHereCard(const tour::CoachModel& model, const AskHereCardFacts& facts,
                     const CardActions& actions);

std::shared_ptr<TourCardView> appPieCardView(gfx::Canvas& measuring, const tour::CoachModel& model,
                                             std::function<AppPieCardFacts()> facts,
                                             CardActions actions, CardLook look);
std::shared_ptr<TourCardView> askHereCardView(gfx::Canvas& measuring, const tour::CoachModel& model,
                                              std::function<AskHereCardFacts()> facts,
                                              CardActions actions, CardLook look);

}  // namespace vemble::tourdraw
