#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/Geometry.h"
#include "onboarding/core/TourSteps.h"
#include "pie/core/PieGeometry.h"

namespace vemble::tour {

// One arrow from `from` to `target`, the label at `from`, a ring of radius `ring` around the
// target (0: none). Screen space (y up).
struct Callout {
  ScreenPoint target, from;
  std::optional<std::string> text;
  double ring = 0;
  friend bool operator==(const Callout&, const Callout&) = default;
};

// What the labels around an open pie need besides the pie.
struct PieLabels {
  int askPhase = 0;
  std::optional<std::string> practiceKey, homeKey;  // the workspaces' identifiers as text
  std::string practiceName = "Work";
  std::optional<std::string> herePrefix;  // "Super+": the number keys' modifiers, when bound
  std::optional<int> practiceNumber;
  std::optional<std::string> appTargetKey;
  std::string appLabel;  // "Point here, let go of Super" or "Click Vemble Code"
};

// The outer radius of the pie's ring on the screen.
double pieOuterRadius(const PieSnapshot& pie);
// The labels of a step around its right pie.
std::vector<Callout> pieCallouts(Step step, const PieSnapshot& pie, const PieLabels& l);
// The keys step's hover label ("Its name shows here"), on the side with fewer labels.
Callout hoverCallout(const PieSnapshot& pie, const std::vector<Callout>& labels);

// The arrow at the Shopping window's title bar (its frame in window-server space).
Callout projectBCallout(const Rect& window, double primaryHeight);
// The arrow at a button of the coach card, from beside the card on the side of the screen with
// more room, so that the label covers nothing of the card. Screen space.
Callout buttonCallout(const ScreenRect& button, const ScreenRect& card, const ScreenRect& screen,
                      std::string text);
// The arrow at the tray icon (its centre and size).
Callout menuBarCallout(ScreenPoint center, Size icon);

// Where the permission bar (340 × 60) goes under the list, or under the window without its
// sidebar; `screen` is the visible frame.
ScreenPoint barOrigin(const ScreenRect& window, const std::optional<ScreenRect>& list,
                      const ScreenRect& screen);
// The card's bottom-left corner beside System Settings' window.
ScreenPoint cardBeside(const ScreenRect& window, Size card, const ScreenRect& visible);

// A practice window counts as showing in a fresh workspace when it is on screen and meets a
// display in more than 60 × 60 points.
bool showsOnAnyDisplay(const Rect& frame, bool onScreen, const std::vector<Rect>& displays);

}  // namespace vemble::tour
