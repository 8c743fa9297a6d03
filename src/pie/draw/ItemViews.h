#pragma once

// One item of the ring: its face (a page arrow, an app icon, or a fan of app icons with its
// number, owner, letter and current marks), placed and turned on the ring, with the accent outline
// of the next-pick hint. Each draws centred on the canvas's origin.

#include <memory>
#include <optional>
#include <vector>

#include "pie/core/PieGeometry.h"
#include "pie/core/PieModel.h"
#include "platform/Canvas.h"
#include "platform/Image.h"

namespace vemble::piedraw {

// The picture behind a pie image (the services put a plat::Image there); null when there is none.
const plat::Image* imageOf(const PieImage& image);
PieImage pieImage(plat::Image image);

// What the item views take from their host besides their fields.
struct ItemLook {
  bool dark = false;
  gfx::Rgba accent;
};

// A fan of up to four app icons filling a `size` square, in units of `scale`.
struct AppStack {
  std::vector<const plat::Image*> icons;
  std::vector<bool> frozen, dimmed;
  double size = 48;
  double scale = 1;
  void draw(gfx::Canvas& c, const ItemLook& look) const;
  // How far the fan's content sits below the square's centre.
  static double shift(int count, double scale);
};

// One app icon filling a `size` square, with the alert mark when `alert`.
struct PieAppIcon {
  const plat::Image* image = nullptr;
  double size = 48;
  double scale = 1;
  bool alert = false;
  void draw(gfx::Canvas& c) const;
};

// The accent band around the silhouette of a stack of `cards` icons.
struct IconOutline {
  int cards = 1;
  double size = 48;
  double scale = 1;
  double line = 1;
  void draw(gfx::Canvas& c, const ItemLook& look) const;
};

// The face of one item at ring angle `angle` (its marks stay upright).
struct ItemIcon {
  const PieItem* item = nullptr;
  PieStyle style = PieStyle::icons;
  RingLayout layout;
  double angle = 0;
  bool lit = false;
  void draw(gfx::Canvas& c, const ItemLook& look) const;
};

// One slot of the ring, drawn about the pie centre at the origin.
struct ArcItem {
  const PieItem* item = nullptr;
  PieStyle style = PieStyle::icons;
  RingLayout layout;
  double angle = 0;
  bool lit = false;
  std::optional<double> growDelay;
  double grow = 1;
  bool next = false;
  // Seconds of the open clock for the grow-in; none: grown.
  std::optional<double> openClock;
  void draw(gfx::Canvas& c, const ItemLook& look) const;
};

// Scales and moves what follows as the grow-in at `clock` seconds does for an item centred at
// `at` (y up, from the pie centre, which is the canvas's origin).
void applyGrowIn(gfx::Canvas& c, std::optional<double> delay, std::optional<double> clock,
                 Point at);

}  // namespace vemble::piedraw
