#pragma once

// The drawing of one shown pie, as the pie window owns it: the ring's body (shadow or dark edge,
// frost, tint, rims: one picture per size, scale and look, reused every frame) under the light
// sweep, and above them the lenses, items, gap items, empty caption and badge pill; the move hint
// in a view of its own. The window builds one RingView per shown page, hands it the pointer state
// each time that changes (and the morph's frame while a reload glides), and puts its views in the
// layers of its panels.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pie/core/PieGeometry.h"
#include "pie/core/PieModel.h"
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

// What is drawn: the page's slots (ring slots first, then gap items) and its layout.
struct RingContent {
  PieStyle style = PieStyle::icons;
  std::optional<std::string> emptyLabel;
  PieImage movingIcon;
  std::vector<PieItem> slots;
  std::vector<double> angles;
  RingLayout layout;
  bool growIcons = false;  // the items grow in, staggered, as the pie opens
};

// The pointer's side of the shown pie, as the window's state says.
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
  // The light sweep's opacity: 1 while on, 0 while off; the window eases it over 0.12 s.
  double glow = 0;
};

// One drawn frame of the ring: a still page, or a frame of a reload's glide.
struct RingFrame {
  struct Leaving {
    PieItem item;
    double angle = 0;
    double vis = 1;
    double grow = 1;
  };
  std::vector<double> angles;
  RingLayout layout;
  std::vector<double> vis, grow;  // per slot, ring slots first
  std::vector<Leaving> leaving;

  static RingFrame still(const RingContent& content);
};

class RingView {
 public:
  RingView(RingContent content, RingLook look);

  const RingContent& content() const { return m_->content; }
  const RingState& state() const { return m_->state; }
  const RingLook& look() const { return m_->look; }
  void setState(const RingState& state) { m_->state = state; }
  void setLook(const RingLook& look) { m_->look = look; }
  // The morph's frame while a reload glides; none: the still page.
  void setFrame(std::optional<RingFrame> frame) { m_->frame = std::move(frame); }
  // Seconds since the pie began to open for a media time (running back during a retract); none:
  // nothing grows in.
  void setOpenClock(std::function<double(double now)> clock) { m_->clock = std::move(clock); }

  // The square every layer is drawn in: 460 × s points, the pie centre in its middle.
  Size size() const;

  // The body and the light sweep (the pie panel's layer).
  void drawBase(gfx::Canvas& c, double now) const;
  // What lies on the body (the panel above it).
  void drawTop(gfx::Canvas& c, double now) const;
  // The move hint (the hint panel).
  void drawHint(gfx::Canvas& c) const;

  // Views of the three for the panels' layers; they follow this view's later changes.
  std::shared_ptr<const gfx::View> baseView() const;
  std::shared_ptr<const gfx::View> topView() const;
  std::shared_ptr<const gfx::View> hintView() const;

 private:
  struct Model {
    RingContent content;
    RingLook look;
    RingState state;
    std::optional<RingFrame> frame;
    std::function<double(double)> clock;
  };
  static void base(const Model& m, gfx::Canvas& c, double now);
  static void top(const Model& m, gfx::Canvas& c, double now);
  static void hint(const Model& m, gfx::Canvas& c);
  static void body(const RingLayout& layout, const RingLook& look, gfx::Canvas& c);
  std::shared_ptr<Model> m_;
};

}  // namespace vemble::piedraw
