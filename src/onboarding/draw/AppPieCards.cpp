// The app pie and ask-here cards.
#include "onboarding/draw/AppPieCards.h"

#include "onboarding/draw/KeyTray.h"
#include "onboarding/draw/Pictures.h"

namespace vemble::tourdraw {

// Joins the wording from tour::appPieCard, the function of the same name in the core namespace,
// with the pictures drawn here. The words also decide which of the two steps is current.
BlockPtr appPieCard(const tour::CoachModel& model, const AppPieCardFacts& facts,
                    const CardActions& actions) {
  const tour::AppPieWords words = tour::appPieCard(model, facts.keys);
  TeachCardSpec spec;
  spec.words = words.words;
  // Both lambdas capture the local words by reference, so they must not be called after this
  // function returns.
  spec.visual = twoSteps(
      words.steps.current, words.steps.first, words.steps.second,
      [&](bool current) { return keyCombo(model, words.firstKeys, current, 1, "app1"); },
      [&](bool current) { return clickTray(model, false, words.point, current, "app2"); });
  spec.pieCaps = facts.pieCaps;
  return teachCard(model, spec, actions);
}

// The card has two forms, chosen by words.opener: one shows two clicks and adds a button of its
// own, the other shows the workspace pie's keys followed by a click.
BlockPtr askHereCard(const tour::CoachModel& model, const AskHereCardFacts& facts,
                     const CardActions& actions) {
  const tour::AskHereWords words = tour::askHereCard(model, facts.browserName);
  TeachCardSpec spec;
  spec.words = words.words;
  if (words.opener) {
    // The + click is done; the card's own button is the next thing to click.
    spec.visual = twoSteps(
        words.steps.current, words.steps.first, words.steps.second,
        [&](bool) { return clickTray(model, false, false, false, "ask1"); },
        [&](bool current) { return clickTray(model, false, false, current, "ask2"); });
    // Without an "open" action the button is still shown, but its action is null, and
    // TourCardView::click and press pass over such buttons.
    auto open = actions.find("open");
    spec.accessory = primaryButton(words.openTitle, open == actions.end() ? nullptr : open->second);
  } else {
    const std::vector<tour::KeyCap> caps = tour::labelledCaps(facts.workspacePieCaps);
    spec.visual = twoSteps(
        words.steps.current, words.steps.first, words.steps.second,
        [&](bool current) { return keyCombo(model, caps, current, 1, "ask1"); },
        [&](bool current) { return clickTray(model, false, false, current, "ask2"); });
  }
  spec.pieCaps = facts.pieCaps;
  return teachCard(model, spec, actions);
}

std::shared_ptr<TourCardView> appPieCardView(gfx::Canvas& measuring, const tour::CoachModel& model,
                                             std::function<AppPieCardFacts()> facts,
                                             CardActions actions, CardLook look) {
  // The view calls this lambda again for each draw, measurement and hit test, so facts is read
  // afresh each time. The model is captured by reference and has to outlive the view.
  return std::make_shared<TourCardView>(
      measuring,
      [&model, facts = std::move(facts), actions = std::move(actions)] {
        return appPieCard(model, facts ? facts() : AppPieCardFacts{}, actions);
      },
      look);
}

// Works like appPieCardView; a null facts function falls back to default facts, which name a
// browser but hold no workspace pie caps.
std::shared_ptr<TourCardView> askHereCardView(gfx::Canvas& measuring, const tour::CoachModel& model,
                                              std::function<AskHereCardFacts()> facts,
                                              CardActions actions, CardLook look) {
  return std::make_shared<TourCardView>(
      measuring,
      [&model, facts = std::move(facts), actions = std::move(actions)] {
        return askHereCard(model, facts ? facts() : AskHereCardFacts{}, actions);
      },
      look);
}

}  // namespace vemble::tourdraw
