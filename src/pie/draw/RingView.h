#pragma once

// The drawing of one shown pie from its scene: the ring's body (shadow or dark edge, frost, tint,
// rims: one picture per size, scale and look, reused every frame) under the light sweep, and above
// them the lenses, items, gap items, empty caption and badge pill; the move hint in a part of its
// own. The pie window keeps one scene per shown page and puts the view of each part in the layer
// of its panel.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pie/core/PieGeometry.h"
#include "pie/core/PieModel.h"
#include "pie/core/PieMotion.h"
#include "platform/Canvas.h"

namespace vemble::piedraw {

// The overlay look the ring is drawn in.
struct RingLook {
  bool dark = false;
  double glass = 0;              // the glass setting, 0 … 1 (0 where there is no glass)
  double frostAlpha = 1;         // the opacity of the frost under the tint
  double lightFillAlpha = 0.35;  // the alpha of the light look's wash
  gfx::Rgba accent = gfx::Rgba::rgb8(0, 122, 255);
  bool frost = true;  // false: no frost under the tint
  friend bool operator==(const RingLook&, const RingLook&) = default;
};

// The pointer's side of the shown pie: hover, lens, next key, drag and the light sweep.
struct RingState {
  std::optional<int> hovered;  // ring slots, then gap slots
  double lensTurn = 0;         // radians added to the hovered slot's angle (whole turns)
  std::optional<std::string> nextKey;
  std::optional<BadgeButton> badgeHot;
  PieAction action = PieAction::plain;
  std::optional<int> drag;  // the ring slot being dragged
  int dragTo = 0;
  double dragAngle = 0;
  double glowAngle = PieDims::kPi / 2;
  // The light sweep's opacity: 1 while on, 0 while off.
  double glow = 0;
};

// Everything one shown page of the pie is drawn from. The pie window owns it, changes `state` as
// the pointer moves (and `look` when the overlay look changes) and asks its panels to redraw; the
// views read it as it is when they draw.
struct RingScene {
  PieStyle style = PieStyle::icons;
  std::optional<std::string> emptyLabel;
  PieImage movingIcon;
  std::vector<PieItem> slots;  // ring slots first, then gap items
  std::vector<double> angles;
  RingLayout layout;
  RingLook look;
  RingState state;
  // The items grow in, staggered, as the pie opens: `openClock` gives the seconds since the pie
  // began to open for a media time (running back during a retract).
  bool growing = false;
  std::function<double(double now)> openClock;
  // The glide from the previous window of a reload; none when it does not glide.
  std::optional<PieMorph> morph;
};

// The parts of the ring, each in a panel of its own (bottom to top): the body and the light
// sweep, what lies on the body (lenses, items, gap items, empty caption, badge pill), the move
// hint.
enum class RingPart { base, top, hint };

class RingView {
 public:
  explicit RingView(std::shared_ptr<const RingScene> scene) : scene_(std::move(scene)) {}

  const RingScene& scene() const { return *scene_; }

  // The square every part is drawn in: 460 × s points, the pie centre in its middle.
  Size size() const;

  void draw(RingPart part, gfx::Canvas& c, double now) const;
  // A part as the view of a panel's layer: it draws the scene as it is when it draws.
  std::shared_ptr<const gfx::View> view(RingPart part) const;

  // What is drawn at a media time: the still page, or a frame of a reload's glide.
  static RingFrame frameAt(const RingScene& scene, double now);

 private:
  static void base(const RingScene& m, gfx::Canvas& c, double now);
  static void top(const RingScene& m, gfx::Canvas& c, double now);
  static void hint(const RingScene& m, gfx::Canvas& c);
  static void body(const RingLayout& layout, const RingLook& look, gfx::Canvas& c);
  std::shared_ptr<const RingScene> scene_;
};

}  // namespace vemble::piedraw
