#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Geometry.h"
#include "onboarding/core/CoachLayout.h"
#include "onboarding/core/CoachModel.h"
#include "onboarding/core/TourPointers.h"
#include "onboarding/draw/CardText.h"
#include "platform/Canvas.h"

// The tour's card chrome, its step cards and the callout overlay, drawn over gfx::Canvas.
namespace vemble::coachdraw {

// The two card fills.
struct TourInk {
  static constexpr gfx::Rgba lightCard{0.984, 0.984, 0.98, 1};
  static constexpr gfx::Rgba darkCard{0.149, 0.149, 0.157, 1};
};
// The system accent the cards and the overlay use.
inline constexpr gfx::Rgba kAccent{0.0, 0.478, 1.0, 1};

// Ink: white on a dark card, the primary label colour on a light one.
gfx::Rgba ink(bool dark, double alpha = 1);

// What a step card is built from. `model` outlives the card; it reads it at every draw.
struct CardInput {
  tour::Card card = tour::Card::welcome;
  const tour::CoachModel* model = nullptr;
  bool dark = false;
  std::vector<std::string> actions;  // the actions the tour gave the card
  // Where text is measured; none: the panels' measuring canvas.
  gfx::Canvas* measuring = nullptr;
};

// One step card's own view, without the chrome, drawn at its ideal size.
class StepView : public gfx::View {
 public:
  // Its buttons at its size (its points, y down) and the actions they call.
  virtual std::vector<tour::CardButton> buttons(Size size) const = 0;
  // A card whose buttons hold their actions themselves runs the one under the point; false when
  // none is there.
  virtual bool click(Point at, Size size) const {
    (void)at, (void)size;
    return false;
  }
  // Whether something on it still moves at `now`, as of its last draw.
  virtual bool moving(double now) const {
    (void)now;
    return false;
  }
};

// The card's chrome around a step view: the rounded fill, the clip and the inner hairline.
class CardChrome final : public StepView {
 public:
  CardChrome(std::shared_ptr<const StepView> step, bool dark)
      : step_(std::move(step)), dark_(dark) {}
  void draw(gfx::Canvas& canvas, double now) const override;
  Size idealSize(double width) const override { return step_->idealSize(width); }
  std::vector<tour::CardButton> buttons(Size size) const override { return step_->buttons(size); }
  bool click(Point at, Size size) const override { return step_->click(at, size); }
  bool moving(double now) const override { return step_->moving(now); }
  const StepView& step() const { return *step_; }

 private:
  std::shared_ptr<const StepView> step_;
  bool dark_;
};

// The step view of a card drawn here (the permission card); for the others a plain card of the
// card's name and its buttons.
std::shared_ptr<const StepView> stepView(const CardInput& in);

// A step card that follows the tour's model: built again from it at every draw and measure.
std::shared_ptr<const StepView> liveStepView(CardInput in);

// A card of the tour's blocks as a step card: its buttons are named by their titles and hold
// their actions themselves; `reduceMotion` is asked at every draw, so a change shows at the next
// frame.
std::shared_ptr<const StepView> blockStepView(std::shared_ptr<tourdraw::TourCardView> view,
                                              std::function<bool()> reduceMotion);

// A rounded-corner mask: a (2r + 1)-point black rounded square whose corners stay whole when it
// is stretched by its cap insets (r on every side).
struct RoundedMask {
  Size size;
  double capInset = 0;
  gfx::Path path;
};
RoundedMask roundedMask(double radius);

// The callout overlay over one screen: for each callout its shaft, head, pulsing ring and label.
class OverlayView final : public gfx::View {
 public:
  // `measuring`: as for CardInput.
  OverlayView(std::vector<tour::Callout> callouts, ScreenRect frame, bool dark, double appeared,
              gfx::Canvas* measuring = nullptr)
      : callouts_(std::move(callouts)),
        frame_(frame),
        dark_(dark),
        appeared_(appeared),
        measuring_(measuring) {}
  void draw(gfx::Canvas& canvas, double now) const override;
  Size idealSize(double) const override { return frame_.size(); }

 private:
  std::vector<tour::Callout> callouts_;
  ScreenRect frame_;
  bool dark_;
  double appeared_;
  gfx::Canvas* measuring_;
};

}  // namespace vemble::coachdraw
