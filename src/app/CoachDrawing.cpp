#include "app/CoachDrawing.h"

#include <memory>

#include "onboarding/Coach.h"
#include "onboarding/draw/CoachViews.h"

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
    auto chrome = std::make_shared<coachdraw::CardChrome>(std::make_shared<LiveStep>(in), dark);
    return {chrome, [chrome](Size size) { return chrome->buttons(size); }};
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
