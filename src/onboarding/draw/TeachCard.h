#pragma once

// The one layout of the cards that teach a move: a picture on rings, the title and why, and once
// the move is done a green tick, what happened and "Next"; a correction or a hint, an extra
// control, the progress dots and "Skip tour". Also the small parts of the same look: a numbered
// instruction line, the done tick, the correction strip and the picture of a click.

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "onboarding/core/CardWords.h"
#include "onboarding/core/CoachModel.h"
#include "onboarding/draw/CardText.h"

namespace vemble::tourdraw {

// A card's actions by name: "skip", "next" and the step's own ("pick", "allow", ...).
using CardActions = std::map<std::string, std::function<void()>>;

struct TeachCardSpec {
  tour::TeachWords words;
  BlockPtr visual;     // the picture while the move is not done
  BlockPtr accessory;  // an extra control under the body while the move is not done
  // How many caps the workspace pie's keys have (none without keys): four or more widen the card.
  std::optional<size_t> pieCaps;
};
BlockPtr teachCard(const tour::CoachModel& model, const TeachCardSpec& spec,
                   const CardActions& actions);

BlockPtr stepLine(int n, std::string text);
// The green tick: it grows in from 70 % when it comes on screen (at once with Reduce Motion).
BlockPtr doneMark();
BlockPtr correctionLine(std::string text, std::optional<std::string> button,
                        std::function<void()> action);
// A click (or a pointer), with Shift before it when asked, as key caps.
BlockPtr clickTray(const tour::CoachModel& model, bool shift, bool point, bool traced,
                   std::string id);

}  // namespace vemble::tourdraw
