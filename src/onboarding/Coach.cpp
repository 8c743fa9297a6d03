#include "onboarding/Coach.h"

namespace vemble {

void CoachCard::show(View view, Placement placement, ScreenPoint at) {
  shown_.push_back(view.name);
  view_ = std::move(view);
  placement_ = placement;
  point_ = at;
  visible_ = true;
}

void CoachCard::place(Placement placement, ScreenPoint at) {
  if (!view_) return;
  placement_ = placement;
  point_ = at;
}

void CoachCard::hide() {
  visible_ = false;
}

bool CoachCard::press(const std::string& action) {
  if (!view_) return false;
  auto it = view_->actions.find(action);
  if (it == view_->actions.end() || !it->second) return false;
  auto fn = it->second;  // the action may replace the card
  fn();
  return true;
}

void CoachOverlay::show(std::vector<tour::Callout> callouts, ScreenRect) {
  callouts_ = std::move(callouts);
  visible_ = true;
}

std::vector<std::string> CoachOverlay::texts() const {
  std::vector<std::string> out;
  if (!visible_) return out;
  for (const tour::Callout& c : callouts_) out.push_back(c.text.value_or(""));
  return out;
}

}  // namespace vemble
