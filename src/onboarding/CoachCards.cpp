// The tour's step cards: which view each card is, and the facts the teaching cards read of the
// settings, the practice stage and the links setting at each draw.
#include "onboarding/CoachCards.h"

#include <optional>
#include <string>
#include <vector>

#include "input/Gestures.h"
#include "onboarding/Onboarding.h"
#include "onboarding/Practice.h"
#include "onboarding/core/TourWords.h"
#include "onboarding/draw/AppPieCards.h"
#include "onboarding/draw/FinishCard.h"
#include "onboarding/draw/KeysCard.h"
#include "onboarding/draw/RunsItselfCard.h"
#include "onboarding/draw/SwitchCards.h"
#include "onboarding/draw/WelcomeCard.h"
#include "platform/Apps.h"
#include "platform/Defaults.h"
#include "platform/InputDevices.h"
#include "platform/Panels.h"
#include "platform/Platform.h"
#include "services/LinkRouter.h"
#include "store/SettingsManager.h"

namespace vemble {

namespace {

// Gives nothing when the action has no shortcut, so a caller can tell a missing key from one with
// an empty list of caps. The settings are read at each call, so a key changed while a card is up
// appears at its next draw.
std::optional<std::vector<std::string>> capsOf(HotkeyAction action) {
  auto s = SettingsManager::shared().shortcut(action);
  if (!s) return std::nullopt;
  return s->keycaps(false);
}

// For the cards that need just how many caps the workspace pie's shortcut has: a shortcut of two
// caps gives 2. No shortcut gives nothing rather than 0.
std::optional<size_t> pieCapCount() {
  auto caps = capsOf(HotkeyAction::workspacePie);
  return caps ? std::optional<size_t>(caps->size()) : std::nullopt;
}

// Leaves the pie unset when the workspace pie has no shortcut. The caps and the spoken phrase come
// from one read of the shortcut, so they can't disagree within a draw.
tourdraw::KeysCardFacts keysFacts() {
  tourdraw::KeysCardFacts f;
  if (auto s = SettingsManager::shared().shortcut(HotkeyAction::workspacePie))
    f.pie = tour::PieKeys{s->keycaps(false),
                          tour::keyPhrase(s->keycaps(false), s->key, Shortcut::keyName(s->key))};
  return f;
}

tourdraw::SwitchCardFacts switchFacts(const tour::CoachModel& model) {
  SettingsManager& sm = SettingsManager::shared();
  tourdraw::SwitchCardFacts f;
  f.pieCaps = capsOf(HotkeyAction::workspacePie);
  f.way.route = Onboarding::shared().route();
  // Without a touchpad the card teaches the keys alone.
  f.way.swipe = sm.swipeEnabled() && Onboarding::shared().touchpad();
  // The lower end of the finger range is taught here; the finish card is given both ends.
  f.way.fingers = sm.resolvedSwipeFingers().lower;
  // With the setting absent, the field keeps its own default; a stored value that isn't a boolean
  // counts as natural scrolling.
  if (auto v = plat::defaults().get("com.apple.swipescrolldirection"))
    f.way.natural = asBool(*v).value_or(true);
  f.way.previousCaps = capsOf(HotkeyAction::previousWorkspace).value_or(std::vector<std::string>{});
  // The shortcut's last cap stands for a number, so it is replaced by the practice workspace's
  // own: caps of ⌃ and 1 with practice number 3 become ⌃ and 3. Until that number is known,
  // numberCaps stays unset.
  if (auto num = capsOf(HotkeyAction::workspaceNumber); num && model.practiceNumber) {
    if (!num->empty()) num->back() = std::to_string(*model.practiceNumber);
    f.way.numberCaps = num;
  }
  return f;
}

tourdraw::AppPieCardFacts appPieFacts() {
  tourdraw::AppPieCardFacts f;
  // One copy is used for all three key facts, so the caps, the switcher flag and the taken flag
  // describe the same choice of key.
  const Onboarding::AppPieKey app = Onboarding::shared().appPieKey();
  f.keys.switcher = app.switcher;
  if (app.key) f.keys.caps = app.key->keycaps(false);
  f.keys.taken = app.taken;
  f.pieCaps = pieCapCount();
  return f;
}

tourdraw::AskHereCardFacts askHereFacts() {
  tourdraw::AskHereCardFacts f;
  f.browserName = Practice::shared().name;
  // The same shortcut is passed in two forms: here no shortcut becomes an empty list, while
  // pieCaps below carries the count and stays unset.
  f.workspacePieCaps = capsOf(HotkeyAction::workspacePie).value_or(std::vector<std::string>{});
  f.pieCaps = pieCapCount();
  return f;
}

// The keys the finish card lists, as the settings hold them now.
tour::FinishFacts finishFacts() {
  SettingsManager& sm = SettingsManager::shared();
  tour::FinishFacts f;
  f.workspacePie = capsOf(HotkeyAction::workspacePie);
  // The app pie by the key the tour taught for it, by its name like every other row.
  if (auto app = Onboarding::shared().appPieKey().key) f.appPie = app->keycaps(false);
  f.windowPie = capsOf(HotkeyAction::windowPie);
  // This row passes true to keycaps where capsOf passes false, so capsOf can't stand in for it.
  if (auto s = sm.shortcut(HotkeyAction::workspaceNumber)) f.workspaceNumber = s->keycaps(true);
  f.previousWorkspace = capsOf(HotkeyAction::previousWorkspace);
  f.nextWorkspace = capsOf(HotkeyAction::nextWorkspace);
  f.windowPieSwitcher = sm.windowPieSwitcher();
  f.windowSwitcherKey = sm.windowSwitcherKey().keycaps(false);
  // The touchpad answer is the one taken when the current step was entered, so this row agrees
  // with what the tour taught during that step.
  f.swipeEnabled = sm.swipeEnabled() && Onboarding::shared().touchpad();
  f.fingersLow = sm.resolvedSwipeFingers().lower;
  f.fingersHigh = sm.resolvedSwipeFingers().upper;
  f.spacesSwipePaused = Gestures::spacesSwipePausedCount();
  return f;
}

// The card of its own blocks, for every card but the permission card (which the chrome's step
// views draw).
std::shared_ptr<tourdraw::TourCardView> blockCard(const CoachCard::View& view,
                                                  const tour::CoachModel& model, bool dark,
                                                  const bool* launchAtLogin) {
  using tour::Card;
  gfx::Canvas& m = plat::panels().measuring();
  tourdraw::CardLook look;
  look.dark = dark;
  const tourdraw::CardActions& actions = view.actions;
  // The fact functions run at later draws, after this call has returned, so they capture the
  // model's address and read its current values. The model must therefore outlive the view.
  const tour::CoachModel* mp = &model;
  switch (view.card) {
    case Card::welcome:
      return tourdraw::welcomeCardView(m, plat::apps().self().icon().value_or(plat::Image{}),
                                       actions, look);
    // A null result is the signal for stepCard to build the view from the chrome's step views
    // instead.
    case Card::permission:
      return nullptr;
    case Card::keys:
      return tourdraw::keysCardView(m, model, keysFacts, actions, look);
    case Card::spinOff:
      return tourdraw::spinOffCardView(
          m, model, [mp] { return switchFacts(*mp); }, actions, look);
    case Card::switchBack:
      return tourdraw::switchBackCardView(
          m, model, [mp] { return switchFacts(*mp); }, actions, look);
    case Card::appPie:
      return tourdraw::appPieCardView(m, model, appPieFacts, actions, look);
    case Card::askHere:
      return tourdraw::askHereCardView(m, model, askHereFacts, actions, look);
    case Card::runsItself:
      return tourdraw::runsItselfCardView(
          m, model, [] { return tourdraw::RunsItselfFacts{LinkRouter::isOn()}; }, actions, look);
    case Card::finish:
      return tourdraw::finishCardView(m, model, finishFacts, launchAtLogin, view.done, look);
  }
  return nullptr;
}

}  // namespace

std::shared_ptr<const coachdraw::StepView> stepCard(const CoachCard::View& view,
                                                    const tour::CoachModel* model, bool dark,
                                                    const bool* launchAtLogin) {
  // Two cases fall through to the plain path below: no model at all, and a card for which
  // blockCard returns null. Reduced motion is passed as a function so that the view can ask again
  // while it is up.
  if (model)
    if (auto blocks = blockCard(view, *model, dark, launchAtLogin))
      return coachdraw::blockStepView(std::move(blocks),
                                      [] { return plat::systemLook().reduceMotion(); });
  coachdraw::CardInput in;
  in.card = view.card;
  in.model = model;
  in.dark = dark;
  // Just the names go into the input, and an entry whose function is empty is left out, so a
  // button without an action isn't listed.
  for (const auto& [name, fn] : view.actions)
    if (fn) in.actions.push_back(name);
  if (view.done) in.actions.push_back("done");
  return coachdraw::liveStepView(std::move(in));
}

}  // namespace vemble
