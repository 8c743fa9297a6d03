/*
 * Connects the pie window's scene to the drawing code in pie/draw. installRingDrawing() registers
 * a factory; the factory makes one view per panel, and the views made for one ring can share a
 * single scene. At each draw a view copies look, state and glide frame out of that scene, so
 * changes to them show without building a new view. Slots, angles and layout are copied once, when
 * the view is built.
 */
#include "app/RingDrawing.h"

#include <memory>
#include <utility>

#include "pie/OverlayLook.h"
#include "pie/PieWindow.h"
#include "pie/PieWindowViews.h"
#include "pie/draw/RenameCard.h"
#include "pie/draw/RingView.h"
#include "pies/RenameField.h"

namespace vemble {

namespace {

piedraw::RingContent contentOf(const RingScene& s) {
  piedraw::RingContent c;
  c.style = s.content.style;
  c.emptyLabel = s.content.emptyLabel;
  c.movingIcon = s.content.movingIcon;
  c.slots = s.slots;
  c.angles = s.angles;
  c.layout = s.layout;
  c.growIcons = s.growing;
  return c;
}

// Mixes the scene's own dark flag with the program-wide OverlayLook values, which are read afresh
// on each call.
piedraw::RingLook lookOf(const RingScene& s) {
  piedraw::RingLook look;
  look.dark = s.dark;
  look.glass = OverlayLook::glass();
  look.frostAlpha = OverlayLook::frostAlpha();
  look.lightFillAlpha = OverlayLook::lightFill.a;
  return look;
}

piedraw::RingState stateOf(const RingScene& s) {
  piedraw::RingState r;
  r.hovered = s.state.hovered;
  r.lensTurn = s.state.lensTurn;
  r.nextKey = s.state.nextKey;
  r.badgeHot = s.state.badgeHot;
  r.action = s.state.action;
  r.drag = s.state.drag;
  r.dragTo = s.state.dragTo;
  r.dragAngle = s.state.dragAngle;
  r.glowAngle = s.glow.angle;
  r.glow = s.glow.on ? 1 : 0;
  return r;
}

// The frame of a reload's glide at `now`; none once it has landed.
std::optional<piedraw::RingFrame> frameOf(const RingScene& s, double now) {
  // Returning nothing at the end of the glide makes the view fall back to the layout it was built
  // with. A glide started at 10 is over at 10 + PieMorph::kSeconds exactly, since that moment
  // counts as landed.
  if (!s.morph || now >= s.morph->start() + PieMorph::kSeconds) return std::nullopt;
  RingFrame f = s.morph->frame(s.slots, s.angles, s.layout, now);
  piedraw::RingFrame out;
  out.angles = f.angles;
  out.layout = f.layout;
  out.vis = f.vis;
  out.grow = f.grow;
  for (const RingFrame::Leaving& l : f.leaving)
    out.leaving.push_back({l.spot.item, l.spot.angle, l.spot.vis, l.grow});
  return out;
}

// One panel's part of the ring, drawn from the window's scene as it is at each draw.
class SceneView final : public gfx::View {
 public:
  // view_ is built from scene_, not from the parameter, which has been moved from by then; scene_
  // must therefore stay declared before view_.
  SceneView(RingPart part, std::shared_ptr<const RingScene> scene)
      : part_(part), scene_(std::move(scene)), view_(contentOf(*scene_), lookOf(*scene_)) {
    view_.setOpenClock([](double now) { return PieWindow::openClock().at(now); });
  }

  void draw(gfx::Canvas& canvas, double now) const override {
    // These three calls must come before the switch, as the drawing reads what they set.
    view_.setLook(lookOf(*scene_));
    view_.setState(stateOf(*scene_));
    view_.setFrame(frameOf(*scene_, now));
    switch (part_) {
      case RingPart::base:
        view_.drawBase(canvas, now);
        break;
      case RingPart::top:
        view_.drawTop(canvas, now);
        break;
      case RingPart::hint:
        view_.drawHint(canvas);
        break;
    }
  }
  Size idealSize(double) const override { return view_.size(); }

 private:
  RingPart part_;
  std::shared_ptr<const RingScene> scene_;
  // Its look, state and glide frame follow the scene at each draw.
  mutable piedraw::RingView view_;
};

class DrawnRingViews final : public RingViews {
 public:
  std::shared_ptr<const gfx::View> make(RingPart part,
                                        std::shared_ptr<const RingScene> scene) override {
    return std::make_shared<SceneView>(part, std::move(scene));
  }
};

}  // namespace

// Both installs hand over factories only; views are made later, when a panel or the rename card
// asks for one.
void installRingDrawing() {
  RingViews::install(std::make_unique<DrawnRingViews>());
  RenameField::installFace([](const RenameCardLook& look) -> std::shared_ptr<const gfx::View> {
    return std::make_shared<piedraw::RenameCardView>(look);
  });
}

}  // namespace vemble
