#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/Geometry.h"
#include "onboarding/core/TourPointers.h"

namespace vemble {

// The tour's floating step card, as the tour drives it. The cards themselves are drawn by the
// tour's views, which sit above this subsystem; until they exist the card remembers what it was
// told to show (the view, its placement, its actions) so the tour can be watched and driven.
//
// Main thread only.
class CoachCard {
 public:
  enum class Placement { at, center, bottom, belowMenuBar };

  // One step card: its view's name and the actions its buttons call ("next", "skip", ...).
  struct View {
    std::string name;
    std::map<std::string, std::function<void()>> actions;
    std::function<void(bool)> done;  // the finish card's Done, with the launch-at-login choice
    bool launchAtLogin = false;      // the finish card's toggle starts here
  };

  // Replaces the card shown before.
  void show(View view, Placement placement, ScreenPoint at = {});
  // Moves the card; nothing before the first card.
  void place(Placement placement, ScreenPoint at = {});
  void hide();

  bool visible() const { return visible_; }
  // The card shown last (also once hidden), none before the first.
  const std::optional<View>& view() const { return view_; }
  Placement placement() const { return placement_; }
  ScreenPoint point() const { return point_; }
  // The card's size once it has a panel; zero before.
  Size size() const { return view_ ? Size{360, 220} : Size{}; }
  // Every card shown, by name, in order.
  const std::vector<std::string>& shown() const { return shown_; }
  // Presses one of the shown card's buttons; false when it has no such action.
  bool press(const std::string& action);

 private:
  std::optional<View> view_;
  Placement placement_ = Placement::center;
  ScreenPoint point_;
  bool visible_ = false;
  std::vector<std::string> shown_;
};

// The click-through panel of arrows, rings and labels.
class CoachOverlay {
 public:
  void show(std::vector<tour::Callout> callouts, ScreenRect screen);
  void hide() { visible_ = false; }
  bool visible() const { return visible_; }
  const std::vector<tour::Callout>& callouts() const { return callouts_; }
  // The labels shown now, in order; empty while hidden.
  std::vector<std::string> texts() const;

 private:
  std::vector<tour::Callout> callouts_;
  bool visible_ = false;
};

}  // namespace vemble
