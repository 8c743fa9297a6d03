#pragma once

// The spin-off card (a window gets a workspace of its own with Shift-click on the pie's +) and the
// switch-back card (back to the practice workspace by keys, a swipe or the pie), with their two
// pictures: the chips of where the user is and where to go, and a trackpad with sliding
// fingertips.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "onboarding/core/CardWords.h"
#include "onboarding/draw/TeachCard.h"

namespace vemble::tourdraw {

// What these cards read of the settings: the workspace pie's caps (for the trays and the
// widening; none while it has no keys) and, for the switch-back card, the way back.
struct SwitchCardFacts {
  std::optional<std::vector<std::string>> pieCaps;
  tour::SwitchFacts way;
};

// Actions: "skip", "next".
BlockPtr spinOffCard(const tour::CoachModel& model, const SwitchCardFacts& facts,
                     const CardActions& actions);
BlockPtr switchBackCard(const tour::CoachModel& model, const SwitchCardFacts& facts,
                        const CardActions& actions);

BlockPtr whereRow(const tour::TourChip& here, const tour::TourChip& target);
// A trackpad with `fingers` fingertips gliding sideways in a 2 s loop; still with Reduce Motion.
BlockPtr swipeDemo(int fingers, bool rightward);

std::shared_ptr<TourCardView> spinOffCardView(gfx::Canvas& measuring, const tour::CoachModel& model,
                                              std::function<SwitchCardFacts()> facts,
                                              CardActions actions, CardLook look);
std::shared_ptr<TourCardView> switchBackCardView(gfx::Canvas& measuring,
                                                 const tour::CoachModel& model,
                                                 std::function<SwitchCardFacts()> facts,
                                                 CardActions actions, CardLook look);

}  // namespace vemble::tourdraw
