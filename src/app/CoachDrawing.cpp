#include "app/CoachDrawing.h"

#include <memory>

#include "onboarding/Coach.h"
#include "onboarding/Onboarding.h"
#include "onboarding/Practice.h"
#include "onboarding/core/TourWords.h"
#include "onboarding/draw/AppPieCards.h"
#include "onboarding/draw/CoachViews.h"
#include "onboarding/draw/KeysCard.h"
#include "onboarding/draw/SwitchCards.h"
#include "platform/Defaults.h"
#include "platform/Panels.h"
#include "platform/Platform.h"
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
  std::shared_ptr<const coachdraw::StepView> now_() const { return coachdraw::stepView(in_); }
  coachdraw::CardInput in_;
};

// A teaching card whose buttons hold the tour's actions themselves.
class TeachingStep final : public coachdraw::StepView {
 public:
  explicit TeachingStep(std::shared_ptr<tourdraw::TourCardView> view) : view_(std::move(view)) {}
  void draw(gfx::Canvas& canvas, double now) const override { view_->draw(canvas, now); }
  Size idealSize(double width) const override { return view_->idealSize(width); }
  // Its buttons named by their titles: their actions are their own.
  std::vector<tour::CardButton> buttons(Size size) const override {
    std::vector<tour::CardButton> out;
    for (const tourdraw::CardHit& h : view_->hits(size)) out.push_back({h.rect, h.title});
    return out;
  }
  bool click(Point at, Size size) const override { return view_->click(at, size); }

 private:
  std::shared_ptr<tourdraw::TourCardView> view_;
};

std::optional<std::vector<std::string>> capsOf(HotkeyAction action) {
  auto s = SettingsManager::shared().shortcut(action);
  if (!s) return std::nullopt;
  return s->keycaps(false);
}

std::optional<tour::PieKeys> pieKeys() {
  auto s = SettingsManager::shared().shortcut(HotkeyAction::workspacePie);
  if (!s) return std::nullopt;
  return tour::PieKeys{s->keycaps(false),
                       tour::keyPhrase(s->keycaps(false), s->key, Shortcut::keyName(s->key))};
}

tourdraw::SwitchCardFacts switchFacts(const tour::CoachModel& model) {
  SettingsManager& sm = SettingsManager::shared();
  tourdraw::SwitchCardFacts f;
  f.pieCaps = capsOf(HotkeyAction::workspacePie);
  f.way.route = Onboarding::shared().route();
  f.way.swipe = sm.swipeEnabled();
  f.way.fingers = sm.resolvedSwipeFingers().lower;
  if (auto v = plat::defaults().get("com.apple.swipescrolldirection"))
    f.way.natural = asBool(*v).value_or(true);
  f.way.previousCaps = capsOf(HotkeyAction::previousWorkspace).value_or(std::vector<std::string>{});
  if (auto num = capsOf(HotkeyAction::workspaceNumber); num && model.practiceNumber) {
    if (!num->empty()) num->back() = std::to_string(*model.practiceNumber);
    f.way.numberCaps = num;
  }
  return f;
}

std::optional<size_t> pieCapCount() {
  auto caps = capsOf(HotkeyAction::workspacePie);
  return caps ? std::optional<size_t>(caps->size()) : std::nullopt;
}

// The teaching cards by name; none for the cards drawn in coachdraw.
std::shared_ptr<tourdraw::TourCardView> teachingCard(const CoachCard::View& view,
                                                     const tour::CoachModel& model, bool dark) {
  gfx::Canvas& m = plat::panels().measuring();
  tourdraw::CardLook look;
  look.dark = dark;
  const tourdraw::CardActions& actions = view.actions;
  const tour::CoachModel* mp = &model;
  if (view.name == "KeysView")
    return tourdraw::keysCardView(
        m, model, [] { return tourdraw::KeysCardFacts{pieKeys()}; }, actions, look);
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
  return nullptr;
}

class DrawnCoach final : public CoachDrawing {
 public:
  Face card(const CoachCard::View& view, const tour::CoachModel* model, bool dark,
            const bool* launchAtLogin) override {
    coachdraw::CardInput in;
    in.name = view.name;
    in.model = model;
    in.dark = dark;
    in.launchAtLogin = launchAtLogin;
    for (const auto& [name, fn] : view.actions)
      if (fn) in.actions.push_back(name);
    if (view.done) in.actions.push_back("done");
    std::shared_ptr<const coachdraw::StepView> step;
    if (model)
      if (auto teaching = teachingCard(view, *model, dark))
        step = std::make_shared<TeachingStep>(std::move(teaching));
    if (!step) step = std::make_shared<LiveStep>(in);
    auto chrome = std::make_shared<coachdraw::CardChrome>(step, dark);
    return {chrome, [chrome](Size size) { return chrome->buttons(size); },
            [chrome](Point at, Size size) { return chrome->click(at, size); }};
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
