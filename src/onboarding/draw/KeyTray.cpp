// The key tray: its caps, background, trace and flash.
#include "onboarding/draw/KeyTray.h"

#include "onboarding/draw/Keycap.h"

namespace vemble::tourdraw {

// Draws a tray of key caps whose outline fills with the accent as the keys go down. keyCombo
// copies the held keys and the celebration count out of the model into a spec, and KeyTray builds
// its caps from that once, in its constructor. Each draw turns the spec into a target progress,
// glides towards it and passes the result to drawTrace. What must last between draws lives in the
// frame's motion store under names made from the spec's id, so two trays on one card need
// different ids.
void drawTrace(gfx::Canvas& c, const Rect& rect, double p, gfx::Rgba accent) {
  if (p <= 0) return;
  gfx::Stroke line;
  line.width = tour::kTraceWidth;
  line.cap = gfx::Stroke::Cap::Butt;
  line.join = gfx::Stroke::Join::Miter;
  // The outline is drawn as two halves, so each gets half the progress: at p = 1 the segment runs
  // to 0.5 and the two together close the outline.
  const std::vector<tour::TracePiece> pieces = tour::traceSegment(p / 2);
  for (int half = 0; half < 2; ++half) {
    c.save();
    if (half == 1) {
      // Turning about the rect's middle makes the second half the first one's mirror through the
      // centre, so the pieces are computed only once.
      c.translate(rect.midX(), rect.midY());
      c.rotate(180);
      c.translate(-rect.midX(), -rect.midY());
    }
    for (const tour::TracePiece& piece : pieces) {
      const std::vector<Point> points =
          tour::trayEdge(rect, tour::kTraceRadius, piece.from, piece.to);
      // A piece with fewer than two points has no line to stroke, and an empty one would make
      // points.front() invalid.
      if (points.size() < 2) continue;
      gfx::Path path;
      path.moveTo(points.front());
      for (size_t i = 1; i < points.size(); ++i) path.lineTo(points[i]);
      c.stroke(path, line, accent.withAlpha(accent.a * piece.alpha));
    }
    c.restore();
  }
}

namespace {

class KeyTray final : public Block {
 public:
  // The body reads `spec_`, as `spec` has been moved from by then. The cap ids extend the tray's
  // id, as in "tray:0" and "tray:1", so caps of different trays keep their own springs.
  explicit KeyTray(KeyTraySpec spec) : spec_(std::move(spec)) {
    std::vector<Item> caps;
    for (size_t i = 0; i < spec_.keys.size(); ++i) {
      const std::string& k = spec_.keys[i];
      caps.push_back({keycap(k, tour::capHeld(k, spec_.pressed), false, spec_.scale,
                             spec_.id + ":" + std::to_string(i))});
    }
    const double s = spec_.scale;
    inner_ = padded(row(std::move(caps), 6 * s), {7 * s, 7 * s, 8 * s, 7 * s});
  }

  Size measure(gfx::Canvas& c, double width) const override { return inner_->sizeFor(c, width); }

  void draw(gfx::Canvas& c, Size size, const Frame& f) const override {
    const bool dark = f.look.dark;
    const double s = spec_.scale;
    const Rect r{0, 0, size.w, size.h};
    const gfx::Path shape = gfx::Path::ofContinuous(r, 17 * s);
    softShadow(c, r, 17 * s, gfx::kBlack.withAlpha(dark ? 0.35 : 0.06), 2.5, 1.5);
    c.fill(shape, dark ? gfx::Rgba{0.07, 0.07, 0.07, 1} : gfx::Rgba{0.995, 0.995, 0.993, 1});
    c.stroke(gfx::Path::ofContinuous(r.insetBy(0.5, 0.5), 17 * s - 0.5), gfx::Stroke{1},
             dark ? gfx::kWhite.withAlpha(0.06) : gfx::kBlack.withAlpha(0.075));

    // The flash: each celebration lights the whole outline for 0.7 s.
    const std::vector<double>& times =
        f.motion.changes("tray:" + spec_.id + ":celebrate", spec_.celebrate, f.now);
    const bool flash = tour::trayFlashing(times, f.now);
    // Nothing else here asks for a frame when the flash runs out, so drawing is kept going until
    // then; a celebration at 10.0 needs frames until 10.7.
    if (!times.empty()) f.motion.keepDrawing(times.back() + tour::kFlashSeconds);
    const double target = tour::trayProgress(spec_.keys, spec_.pressed, spec_.traced, flash);
    const double p = f.look.reduceMotion ? target
                                         : f.motion.follow("tray:" + spec_.id + ":p", target, f.now,
                                                           easeInOut(), tour::kTraceSeconds);
    // The trace lies on the same half-point inset as the hairline and therefore covers it. The
    // caps are drawn afterwards, on top.
    drawTrace(c, r.insetBy(0.5, 0.5), p, f.look.accent);
    inner_->draw(c, size, f);
  }

 private:
  KeyTraySpec spec_;
  BlockPtr inner_;
};

}  // namespace

BlockPtr keyTray(KeyTraySpec spec) {
  return std::make_shared<KeyTray>(std::move(spec));
}

BlockPtr keyCombo(const tour::CoachModel& model, const std::vector<tour::KeyCap>& keys, bool traced,
                  double scale, std::string id) {
  // Held keys and the celebration count are copied here, so a tray shows the model as it was when
  // built; a later change needs a new tray with the same id.
  KeyTraySpec spec;
  for (const tour::KeyCap& k : keys) spec.keys.push_back(k.symbol);
  spec.pressed = model.pressed;
  spec.celebrate = model.celebrate;
  spec.traced = traced;
  spec.scale = tour::comboScale(keys.size(), scale);
  spec.id = std::move(id);
  return keyTray(std::move(spec));
}

}  // namespace vemble::tourdraw
