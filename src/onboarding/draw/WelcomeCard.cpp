// The welcome card.
#include "onboarding/draw/WelcomeCard.h"

#include "onboarding/core/CoachLayout.h"

#include <utility>

#include "onboarding/draw/Pictures.h"

namespace vemble::tourdraw {

namespace {

// A name missing from the map gives an empty function rather than an error, so a caller may leave
// out an action.
std::function<void()> actionOf(const CardActions& actions, const char* name) {
  auto it = actions.find(name);
  return it == actions.end() ? std::function<void()>() : it->second;
}

}  // namespace

BlockPtr welcomeCard(plat::Image icon, const CardActions& actions) {
  BlockPtr words = column(
      {{inkLabel(std::string(tour::cardTitle(tour::Card::welcome)),
                 cardFont(24, gfx::Font::Weight::Semibold), 1, true)},
       {inkLabel("Try the everyday moves on a few practice windows. Your own windows step aside "
                 "and come back when the tour ends.",
                 cardFont(14), 0.6, true)}},
      8);
  BlockPtr card = column({{keyStage(welcomeIcon(std::move(icon)))},
                          {std::move(words)},
                          {primaryButton("Get Started", actionOf(actions, "next")), 22},
                          {skipButton("Skip tour", actionOf(actions, "skip")), 12}});
  // The padding lies inside the fixed width, so the card is 440 wide with its margins included.
  return fixedWidth(padded(std::move(card), {0, 40, 22, 40}), 440);
}

std::shared_ptr<TourCardView> welcomeCardView(gfx::Canvas& measuring, plat::Image icon,
                                              CardActions actions, CardLook look) {
  // The view gets a builder, not a finished card. The builder owns its icon and actions, and since
  // the lambda is not mutable it hands welcomeCard a copy of the icon, so it can run again and
  // build the same card.
  return std::make_shared<TourCardView>(
      measuring,
      [icon = std::move(icon), actions = std::move(actions)] { return welcomeCard(icon, actions); },
      look);
}

}  // namespace vemble::tourdraw
