#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Geometry.h"
#include "onboarding/core/CoachLayout.h"
#include "onboarding/core/CoachModel.h"
#include "onboarding/core/TourPointers.h"
#include "onboarding/draw/CoachViews.h"
#include "pie/OverlayLook.h"
#include "platform/Canvas.h"
#include "platform/Panels.h"

namespace vemble {

// The tour's one floating card: a borderless panel that does not take activation, sized to the
// step card it shows, placed on the screen under the pointer, faded in and out, and refitted when
// the step card's content grows or shrinks. It draws the card's step view (onboarding/CoachCards.h)
// in its chrome.
//
// Main thread only.
class CoachCard {
 public:
  using Placement = tour::CardPlacement;

  // One step card: which card and the actions its buttons call ("next", "skip", ...).
  struct View {
    tour::Card card = tour::Card::welcome;
    std::map<std::string, std::function<void()>> actions;
    std::function<void(bool)> done;  // the finish card's Done, with the launch-at-login choice
    bool launchAtLogin = false;      // the finish card's switch starts here
  };

  CoachCard() = default;
  explicit CoachCard(const tour::CoachModel* model) : model_(model) {}
  CoachCard(const CoachCard&) = delete;
  CoachCard& operator=(const CoachCard&) = delete;
  ~CoachCard();

  // Replaces the card shown before: in place while one shows, else fading in from below.
  void show(View view, Placement placement, ScreenPoint at = {});
  // Moves the card without changing the placement a refit goes back to; nothing before the
  // first card.
  void place(Placement placement, ScreenPoint at = {}, bool animated = false);
  void hide();
  // Keeps the card clear of an area of the screen (an open pie), gliding aside and back; none:
  // back to its placement.
  void avoid(std::optional<ScreenRect> area);
  // The step card's content may have changed size: measured again and refitted on the next turn.
  void contentChanged();

  bool visible() const;
  // The card shown last (also once hidden), none before the first.
  const std::optional<View>& view() const { return view_; }
  Placement placement() const { return placement_; }
  ScreenPoint point() const { return point_; }
  // The panel's size; zero before the first card.
  Size size() const { return panel_ ? panel_->frame().size() : Size{}; }
  // Every card shown, in order.
  const std::vector<tour::Card>& shown() const { return shown_; }
  // Where the shown card's button of that action (or title) stands on the screen; none while
  // the card does not show it.
  std::optional<ScreenRect> buttonFrame(const std::string& action) const;
  // Presses one of the shown card's buttons; false when it has no such action.
  bool press(const std::string& action);
  plat::Panel* panel() { return panel_.get(); }
  ShadowPanel& shadow() { return shadow_; }

 private:
  void make();
  void face();
  void refit(Size reported);
  void fitNow();
  void clicked(Point at);
  // Draws the card now and, while it moves, again on every frame after.
  void display();
  void frame();

  const tour::CoachModel* model_ = nullptr;
  std::unique_ptr<plat::Panel> panel_;
  // The card drawn: the step card in its chrome; none before the first card.
  std::shared_ptr<const coachdraw::CardChrome> face_;
  plat::Token frames_;  // set only while the card moves
  std::optional<View> view_;
  Placement placement_ = Placement::center;
  ScreenPoint point_;
  std::optional<ScreenRect> avoid_;
  ShadowPanel shadow_;
  bool light_ = false;
  bool refitQueued_ = false;
  bool hiding_ = false;  // fading out
  uint64_t shows_ = 0;   // a fade-in waiting for its turn belongs to the show that asked
  Size reported_;
  std::vector<tour::Card> shown_;
  plat::Token click_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The click-through panel of arrows, rings and labels over one screen.
//
// Main thread only.
class CoachOverlay {
 public:
  CoachOverlay() = default;
  ~CoachOverlay() { frames_.reset(); }
  CoachOverlay(const CoachOverlay&) = delete;
  CoachOverlay& operator=(const CoachOverlay&) = delete;

  void show(std::vector<tour::Callout> callouts, ScreenRect screen);
  void hide();
  bool visible() const;
  const std::vector<tour::Callout>& callouts() const { return callouts_; }
  // The labels shown now, in order; empty while hidden.
  std::vector<std::string> texts() const;
  plat::Panel* panel() { return panel_.get(); }

 private:
  std::unique_ptr<plat::Panel> panel_;
  std::vector<tour::Callout> callouts_;
  std::optional<double> appeared_;  // when the rings started pulsing
  plat::Token frames_;              // the pulse's frames, while rings show
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace vemble
