/*
 * Turns the tour's cards, chosen by name, into faces that can be drawn and clicked, and registers
 * that drawing with CoachDrawing. DrawnCoach::card asks teachingCard for a view first; without a
 * model or a matching name it falls back to a LiveStep. Either one is wrapped in a CardChrome,
 * which the returned functions share for buttons, clicks and motion. The small fact functions read
 * shortcuts and settings when called, and most teaching cards receive them as functions instead of
 * finished values.
 */
#include "app/CoachDrawing.h"

#include <memory>

#include "input/Gestures.h"
#include "onboarding/Coach.h"
#include "onboarding/Onboarding.h"
#include "onboarding/Practice.h"
#include "onboarding/core/TourWords.h"
#include "onboarding/draw/AppPieCards.h"
#include "onboarding/draw/CoachViews.h"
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

// A step card that follows the tour's model: built again from it at every draw and measure.
class LiveStep final : public coachdraw::StepView {
 public:
  explicit LiveStep(coachdraw::CardInput in) : in_(std::move(in)) {}
  void draw(gfx::Canvas& canvas, double now) const override { now_()->draw(canvas, now); }
  Size idealSize(double width) const override { return now_()->idealSize(width); }
  std::vector<tour::CardButton> buttons(Size size) const override { return now_()->buttons(size); }

 private:
  // Each call builds a fresh view, and the temporary pointer keeps it alive until the forwarded
  // call has returned.
  std::shared_ptr<const coachdraw::StepView> now_() const { return coachdraw::stepView(in_); }
  // The input is this object's own, but the model in it is a plain pointer, so the model must
  // outlive the step.
  coachdraw::CardInput in_;
};

// A teaching card whose buttons hold the tour's actions themselves.
class TeachingStep final : public coachdraw::StepView {
 public:
  explicit TeachingStep(std::shared_ptr<tourdraw::TourCardView> view) : view_(std::move(view)) {}
  void draw(gfx::Canvas& canvas, double now) const override {
    // Less motion is asked for at the moment of drawing: a change shows at the next frame.
    tourdraw::CardLook look = view_->look();
    look.reduceMotion = plat::systemLook().reduceMotion();
    view_->setLook(look);
    view_->draw(canvas, now);
  }
  Size idealSize(double width) const override { return view_->idealSize(width); }
  // Its buttons named by their titles: their actions are their own.
  std::vector<tour::CardButton> buttons(Size size) const override {
    std::vector<tour::CardButton> out;
    for (const tourdraw::CardHit& h : view_->hits(size)) out.push_back({h.rect, h.title});
    return out;
  }
  bool click(Point at, Size size) const override { return view_->click(at, size); }
  bool moving(double now) const override { return view_->moving(now); }

 private:
  std::shared_ptr<tourdraw::TourCardView> view_;
};

// No value means the action has no shortcut. Callers that need a plain list turn that into an
// empty one.
std::optional<std::vector<std::string>> capsOf(HotkeyAction action) {
  auto s = SettingsManager::shared().shortcut(action);
  if (!s) return std::nullopt;
  return s->keycaps(false);
}

// The keycaps and the phrase come from one reading of the shortcut, so the two cannot disagree.
std::optional<tour::PieKeys> pieKeys() {
  auto s = SettingsManager::shared().shortcut(HotkeyAction::workspacePie);
  if (!s) return std::nullopt;
  return tour::PieKeys{s->keycaps(false),
                       tour::keyPhrase(s->keycaps(false), s->key, Shortcut::keyName(s->key))};
}

// Collects what the switch cards say about the ways to change workspace. It reads the settings
// anew at each call, so a shortcut changed during the tour is seen the next time a card asks.
tourdraw::SwitchCardFacts switchFacts(const tour::CoachModel& model) {
  SettingsManager& sm = SettingsManager::shared();
  tourdraw::SwitchCardFacts f;
  f.pieCaps = capsOf(HotkeyAction::workspacePie);
  f.way.route = Onboarding::shared().route();
  f.way.swipe = sm.swipeEnabled();
  // Only the lower end of the finger range is used here; the finish card takes both ends.
  f.way.fingers = sm.resolvedSwipeFingers().lower;
  // If the system setting is absent, the field keeps its initial value; if it is there but cannot
  // be read as a boolean, scrolling counts as natural.
  if (auto v = plat::defaults().get("com.apple.swipescrolldirection"))
    f.way.natural = asBool(*v).value_or(true);
  f.way.previousCaps = capsOf(HotkeyAction::previousWorkspace).value_or(std::vector<std::string>{});
  if (auto num = capsOf(HotkeyAction::workspaceNumber); num && model.practiceNumber) {
    // The last keycap is the number key, so it is replaced by the workspace to practise with: for
    // practice number 3, the caps before it stay and the last one reads "3". The check for an
    // empty list protects back(), and without a shortcut or a practice number numberCaps is left
    // unset.
    if (!num->empty()) num->back() = std::to_string(*model.practiceNumber);
    f.way.numberCaps = num;
  }
  return f;
}

// Keeps "no shortcut" apart from a count, which a plain 0 would blur.
std::optional<size_t> pieCapCount() {
  auto caps = capsOf(HotkeyAction::workspacePie);
  return caps ? std::optional<size_t>(caps->size()) : std::nullopt;
}

// The keys the finish card lists, as the settings hold them now.
tour::FinishFacts finishFacts() {
  SettingsManager& sm = SettingsManager::shared();
  tour::FinishFacts f;
  f.workspacePie = capsOf(HotkeyAction::workspacePie);
  f.appPie = capsOf(HotkeyAction::appPie);
  f.windowPie = capsOf(HotkeyAction::windowPie);
  if (auto s = sm.shortcut(HotkeyAction::workspaceNumber)) f.workspaceNumber = s->keycaps(true);
  f.previousWorkspace = capsOf(HotkeyAction::previousWorkspace);
  f.nextWorkspace = capsOf(HotkeyAction::nextWorkspace);
  f.cmdTabAppPie = sm.cmdTabAppPie();
  f.windowPieSwitcher = sm.windowPieSwitcher();
  f.windowSwitcherKey = sm.windowSwitcherKey().keycaps(false);
  f.swipeEnabled = sm.swipeEnabled();
  f.fingersLow = sm.resolvedSwipeFingers().lower;
  f.fingersHigh = sm.resolvedSwipeFingers().upper;
  f.spacesSwipePaused = Gestures::spacesSwipePausedCount();
  return f;
}

// The teaching cards and the cards of their own blocks by name; none for the cards drawn in
// coachdraw.
std::shared_ptr<tourdraw::TourCardView> teachingCard(const CoachCard::View& view,
                                                     const tour::CoachModel& model, bool dark,
                                                     const bool* launchAtLogin) {
  gfx::Canvas& m = plat::panels().measuring();
  tourdraw::CardLook look;
  look.dark = dark;
  const tourdraw::CardActions& actions = view.actions;
  // The closures below copy this pointer and not the model, so the model has to live as long as
  // the cards that hold them.
  const tour::CoachModel* mp = &model;
  if (view.name == "WelcomeView")
    return tourdraw::welcomeCardView(m, plat::apps().self().icon().value_or(plat::Image{}), actions,
                                     look);
  if (view.name == "KeysView")
    return tourdraw::keysCardView(
        m, model, [] { return tourdraw::KeysCardFacts{pieKeys()}; }, actions, look);
  // This card and the switch-back card share switchFacts, so both describe the same shortcuts and
  // swipe settings.
  if (view.name == "SpinOffView")
    return tourdraw::spinOffCardView(
        m, model, [mp] { return switchFacts(*mp); }, actions, look);
  if (view.name == "SwitchBackView")
    return tourdraw::switchBackCardView(
        m, model, [mp] { return switchFacts(*mp); }, actions, look);
  if (view.name == "AppPieView")
    return tourdraw::appPieCardView(
        m, model,
        [] {
          tourdraw::AppPieCardFacts f;
          f.cmdTab = SettingsManager::shared().cmdTabAppPie();
          f.appPieCaps = capsOf(HotkeyAction::appPie).value_or(std::vector<std::string>{});
          f.pieCaps = pieCapCount();
          return f;
        },
        actions, look);
  if (view.name == "RunsItselfView")
    return tourdraw::runsItselfCardView(
        m, model, [] { return tourdraw::RunsItselfFacts{LinkRouter::isOn()}; }, actions, look);
  // finishFacts is passed as a function, not called here, and launchAtLogin goes on as a pointer
  // without being read.
  if (view.name == "FinishView")
    return tourdraw::finishCardView(m, model, finishFacts, launchAtLogin, view.done, look);
  if (view.name == "AskHereView")
    return tourdraw::askHereCardView(
        m, model,
        [] {
          tourdraw::AskHereCardFacts f;
          f.browserName = Practice::shared().name;
          f.workspacePieCaps =
              capsOf(HotkeyAction::workspacePie).value_or(std::vector<std::string>{});
          f.pieCaps = pieCapCount();
          return f;
        },
        actions, look);
  // A null result tells DrawnCoach::card to use a LiveStep.
  return nullptr;
}

// Builds a face in two layers: the step with the card's content, and the chrome around it that
// answers for buttons, clicks and motion.
class DrawnCoach final : public CoachDrawing {
 public:
  Face card(const CoachCard::View& view, const tour::CoachModel* model, bool dark,
            const bool* launchAtLogin) override {
    coachdraw::CardInput in;
    in.name = view.name;
    in.model = model;
    in.dark = dark;
    // Only the names of actions that have a function are passed on, so an action left empty is not
    // listed. With "next" set, "skip" empty and a done function, the list is "next", "done". A
    // teaching card does not use this list, since it gets the functions themselves.
    for (const auto& [name, fn] : view.actions)
      if (fn) in.actions.push_back(name);
    if (view.done) in.actions.push_back("done");
    std::shared_ptr<const coachdraw::StepView> step;
    // teachingCard takes the model by reference, so it can be asked only when there is one.
    if (model)
      if (auto teaching = teachingCard(view, *model, dark, launchAtLogin))
        step = std::make_shared<TeachingStep>(std::move(teaching));
    if (!step) step = std::make_shared<LiveStep>(in);
    // The face and its three functions each hold this pointer, so the chrome and the step in it
    // live until the last of them is gone.
    auto chrome = std::make_shared<coachdraw::CardChrome>(step, dark);
    return {chrome, [chrome](Size size) { return chrome->buttons(size); },
            [chrome](Point at, Size size) { return chrome->click(at, size); },
            [chrome](double now) { return chrome->moving(now); }};
  }
  std::shared_ptr<const gfx::View> overlay(const std::vector<tour::Callout>& callouts,
                                           const ScreenRect& frame, bool dark,
                                           double appeared) override {
    return std::make_shared<coachdraw::OverlayView>(callouts, frame, dark, appeared);
  }
};

}  // namespace

void installCoachDrawing() {
  CoachDrawing::install(std::make_unique<DrawnCoach>());
}

}  // namespace vemble
