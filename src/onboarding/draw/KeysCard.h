#pragma once

// The keys step's card: tap the workspace pie's keys to open it, tap again to close; and the key
// picker that shows those keys and records new ones.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "onboarding/core/CardWords.h"
#include "onboarding/draw/TeachCard.h"

namespace vemble::tourdraw {

// What the keys card reads of the settings at each draw.
struct KeysCardFacts {
  std::optional<tour::PieKeys> pie;  // the workspace pie's keys; none while it has none
};

// Actions: "skip", "next", "pick" (start or stop recording), "allow" (Input Monitoring).
BlockPtr keysCard(const tour::CoachModel& model, const KeysCardFacts& facts,
                  const CardActions& actions);
BlockPtr keyPicker(const tour::CoachModel& model, const std::vector<std::string>& pieCaps,
                   std::function<void()> pick);

// The card in a panel: `facts` is read at every draw, so new keys show at once.
std::shared_ptr<TourCardView> keysCardView(gfx::Canvas& measuring, const tour::CoachModel& model,
                                           std::function<KeysCardFacts()> facts,
                                           CardActions actions, CardLook look);

}  // namespace vemble::tourdraw
