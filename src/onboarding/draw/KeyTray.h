#pragma once

// A tray of key caps: each cap sinks while its key is held, the tray's outline traces itself as
// the combination fills up, and the whole outline flashes when the tour celebrates a step.

#include <set>
#include <string>
#include <vector>

#include "onboarding/core/CardRules.h"
#include "onboarding/core/CoachModel.h"
#include "onboarding/draw/CardText.h"

namespace vemble::tourdraw {

struct KeyTraySpec {
  std::vector<std::string> keys;
  std::set<std::string> pressed;
  int celebrate = 0;
  bool traced = false;
  double scale = 1;
  std::string id = "tray";  // names its glides on the card
};
BlockPtr keyTray(KeyTraySpec spec);

// The tray bound to the model: its keys lit as the tour hears them, flashing on each celebration.
// Four caps or more are drawn at most at 0.6.
BlockPtr keyCombo(const tour::CoachModel& model, const std::vector<tour::KeyCap>& keys, bool traced,
                  double scale, std::string id);

// The trace over a tray's outline `rect` at progress p (0…1): two segments growing from the left
// and right middles.
void drawTrace(gfx::Canvas& c, const Rect& rect, double p, gfx::Rgba accent);

}  // namespace vemble::tourdraw
