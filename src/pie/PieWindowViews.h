#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pie/core/PieGeometry.h"
#include "pie/core/PieModel.h"
#include "pie/core/PieMotion.h"
#include "platform/Canvas.h"

namespace vemble {

// The hover, lens, drag and glow of a shown pie: what its views read.
struct PieState {
  std::optional<int> hovered;  // index into the window's slots: ring slots, then gap slots
  double lensTurn = 0;         // whole turns added to the hovered slot's angle for the lens
  std::optional<std::string> nextKey;
  std::optional<BadgeButton> badgeHot;
  PieAction action = PieAction::plain;
  std::optional<int> drag;  // the ring slot being dragged
  int dragTo = 0;
  double dragAngle = 0;
};

struct GlowState {
  double angle = PieDims::kPi / 2;
  bool on = false;
};

// Everything the ring's views draw from, owned by one pie window. The window changes `state` and
// `glow` as the pointer moves and asks its panels to redraw; the rest stays as it was made.
struct RingScene {
  PieContent content;
  std::vector<PieItem> slots;
  std::vector<double> angles;
  RingLayout layout;
  PieState state;
  GlowState glow;
  bool dark = false;
  // The top layer grows its items in on the open clock (PieWindow::openClock()).
  bool growing = false;
  // The glide from the previous window of a reload; none when it does not glide.
  std::optional<PieMorph> morph;
};

// The parts of the ring the window hosts, each in a panel of its own (bottom to top).
enum class RingPart { base, top, hint };

// Makes the views the pie window's panels host: the ring's base layer (body, frost, glow), its
// top layer (items, badges, labels, growing and gliding icons) and the move hint. Each view is
// made once per window and draws the scene as it is when it draws. The program installs the
// ring's drawing; until then the panels show nothing.
class RingViews {
 public:
  virtual ~RingViews() = default;
  virtual std::shared_ptr<const gfx::View> make(RingPart part,
                                                std::shared_ptr<const RingScene> scene) = 0;

  // The installed views (a maker of empty views when none is installed).
  static RingViews& installed();
  static void install(std::unique_ptr<RingViews> views);
};

}  // namespace vemble
