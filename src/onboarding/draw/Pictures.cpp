// The cards' pictures: rings, the stage, two steps, the flat icon and the welcome icon.
#include "onboarding/draw/Pictures.h"

#include <algorithm>

#include "onboarding/core/CardRules.h"
#include "platform/Symbols.h"

namespace vemble::tourdraw {

// Supplies the pictures the cards are built from: faint rings behind a key tray, a pair of
// numbered steps, and app icons. The blocks draw from their own origin and leave placement to the
// layout around them. Fades and the welcome spring keep their state in the frame's motion store
// under a name, and jump to their end when motion is reduced. twoSteps builds both halves through
// oneStep, and welcomeIcon passes its image through flatIcon before drawing it.
void drawFadingRings(gfx::Canvas& c, Point centre, double first, double step, double reach,
                     bool dark) {
  for (const tour::FadingRing& ring : tour::fadingRings(first, step, reach)) {
    if (ring.strength <= 0) continue;
    const double d = ring.diameter;
    const Rect box{centre.x - d / 2, centre.y - d / 2, d, d};
    const gfx::Rgba fill = dark ? gfx::kWhite.withAlpha(0.014) : gfx::kBlack.withAlpha(0.013);
    const gfx::Rgba edge = dark ? gfx::kWhite.withAlpha(0.022) : gfx::kBlack.withAlpha(0.016);
    // Strength scales the alpha already in the colour, so a ring at 0.5 on a dark card fills with
    // 0.007 instead of 0.014.
    c.fill(gfx::Path::ofEllipse(box), fill.withAlpha(fill.a * ring.strength));
    c.stroke(gfx::Path::ofEllipse(box.insetBy(0.5, 0.5)), gfx::Stroke{1},
             edge.withAlpha(edge.a * ring.strength));
  }
}

// The rings are sized from the height with the padding included and centred on that whole area,
// not on the content, so changing either stage padding also moves and resizes them.
BlockPtr keyStage(BlockPtr content) {
  return backed(
      stretched(padded(std::move(content), {tour::kStageAbove, 0, tour::kStageBelow, 0})),
      [](gfx::Canvas& c, Size s, const Frame& f) {
        const tour::RingSet rings = tour::keyStageRings(s.h);
        drawFadingRings(c, {s.w / 2, s.h / 2}, rings.first, rings.step, rings.reach, f.look.dark);
      });
}

namespace {

BlockPtr stepBadge(int n, tour::StepMark mark) {
  return drawing({18, 18}, [n, mark](gfx::Canvas& c, Size, const Frame& f) {
    const Rect box{0, 0, 18, 18};
    // Finished and current steps share the accent disc; they differ in what is on it, a checkmark
    // or the number.
    const bool lit = mark != tour::StepMark::toCome;
    c.fill(gfx::Path::ofEllipse(box), lit ? f.look.accent : f.look.ink(0.14));
    if (mark == tour::StepMark::done) {
      gfx::SymbolStyle style;
      style.weight = gfx::Font::Weight::Bold;
      style.glyph = gfx::kWhite;
      // An inset of 4.5 on each side leaves a 9-point checkmark centred in the 18-point disc.
      gfx::drawSymbol(c, "checkmark", box.insetBy(4.5, 4.5), style);
      return;
    }
    c.text(std::to_string(n), cardFont(11, gfx::Font::Weight::Bold), box, gfx::Align::Center,
           mark == tour::StepMark::current ? gfx::kWhite : f.look.ink(0.6));
  });
}

// A step fades to half while it is not the current one, easing over 0.2 s.
class StepFade final : public Block {
 public:
  // `key` names the fade in the motion store, so two steps on one card must not share it.
  StepFade(BlockPtr inner, bool current, std::string key)
      : inner_(std::move(inner)), current_(current), key_(std::move(key)) {}
  Size measure(gfx::Canvas& c, double width) const override { return inner_->sizeFor(c, width); }
  void draw(gfx::Canvas& c, Size size, const Frame& f) const override {
    const double target = current_ ? 1 : 0.5;
    const double o =
        f.look.reduceMotion ? target : f.motion.follow(key_, target, f.now, easeInOut(), 0.2);
    c.save();
    // Multiplying by the opacity already set keeps an outer fade in force: a step at 0.5 inside a
    // parent at 0.5 shows at 0.25.
    c.setOpacity(c.opacity() * o);
    inner_->draw(c, size, f);
    c.restore();
  }
  // Hits pass straight through, so buttons in a faded step still respond.
  void hits(gfx::Canvas& c, Size size, Point origin, std::vector<CardHit>& out) const override {
    inner_->hits(c, size, origin, out);
  }

 private:
  BlockPtr inner_;
  bool current_;
  std::string key_;
};

BlockPtr oneStep(int n, int current, std::string caption, const StepPicture& visual,
                 const std::string& id) {
  const tour::StepMark mark = tour::stepMark(n, current);
  // The picture is built at once, not at draw time, so it holds the step's state from the moment
  // the card was built.
  BlockPtr picture = visual ? visual(mark == tour::StepMark::current) : nullptr;
  // The picture's row is 64 points high whatever it holds.
  struct Tall final : Block {
    BlockPtr inner;
    // Without a picture the row is 0 wide but still 64 high, so the captions of both steps stay
    // level.
    Size measure(gfx::Canvas& c, double) const override {
      return {inner ? inner->sizeFor(c, 0).w : 0, 64};
    }
    void draw(gfx::Canvas& c, Size size, const Frame& f) const override {
      if (!inner) return;
      // Measured with the same width of 0 as in measure(), so the picture is centred by the size
      // the layout was told. One taller than the row spills evenly: at 84 high it starts at (64 -
      // 84) / 2 = -10.
      const Size s = inner->sizeFor(c, 0);
      c.save();
      c.translate((size.w - s.w) / 2, (size.h - s.h) / 2);
      inner->draw(c, s, f);
      c.restore();
    }
  };
  auto tall = std::make_shared<Tall>();
  tall->inner = std::move(picture);
  BlockPtr captionRow =
      row({{stepBadge(n, mark)},
           {inkLabel(std::move(caption), cardFont(13, gfx::Font::Weight::Medium), 0.9, false)}},
          6);
  // Picture and caption sit inside one fade and so dim together.
  return std::make_shared<StepFade>(column({{tall}, {captionRow}}, 10),
                                    mark == tour::StepMark::current,
                                    id + ":step" + std::to_string(n));
}

}  // namespace

BlockPtr twoSteps(int current, std::string first, std::string second, StepPicture firstVisual,
                  StepPicture secondVisual, std::string id) {
  // The box is as high as the picture row and the steps are aligned at their tops, so the arrow
  // centres on the pictures and not on pictures plus captions: its 13-point square starts at 32 -
  // 6.5 = 25.5.
  BlockPtr chevron = drawing({13, 64}, [](gfx::Canvas& c, Size s, const Frame& f) {
    gfx::SymbolStyle style;
    style.weight = gfx::Font::Weight::Semibold;
    style.glyph = f.look.ink(0.3);
    gfx::drawSymbol(c, "chevron.right", {0, s.h / 2 - 6.5, 13, 13}, style);
  });
  return row({{oneStep(1, current, std::move(first), firstVisual, id)},
              {chevron},
              {oneStep(2, current, std::move(second), secondVisual, id)}},
             14, Cross::start);
}

namespace {

// Wraps an image as a view, the form in which flatIcon hands it to the canvas to be rendered.
class ImageView final : public gfx::View {
 public:
  ImageView(plat::Image image, double side) : image_(std::move(image)), side_(side) {}
  void draw(gfx::Canvas& c, double) const override { c.image(image_, {0, 0, side_, side_}); }
  Size idealSize(double) const override { return {side_, side_}; }

 private:
  plat::Image image_;
  double side_;
};

}  // namespace

// Renders the image into a picture of `side` points. A null image comes straight back, and if the
// rendering yields nothing the original is returned, so a caller with a valid image always gets
// one it can draw.
plat::Image flatIcon(gfx::Canvas& c, const plat::Image& image, double side) {
  if (image.isNull()) return image;
  plat::Image flat = c.picture(ImageView(image, side), {side, side}, 0);
  if (flat.isNull()) return image;
  return flat;
}

BlockPtr iconBlock(plat::Image image, double side) {
  // A null image paints nothing but keeps its square, so the layout around it does not shift.
  return drawing({side, side}, [image = std::move(image)](gfx::Canvas& c, Size s, const Frame&) {
    if (!image.isNull()) c.image(image, {0, 0, s.w, s.h});
  });
}

BlockPtr welcomeIcon(plat::Image icon) {
  return drawing({140, 140}, [icon = std::move(icon)](gfx::Canvas& c, Size s, const Frame& f) {
    // Leaving before firstSeen means the entrance starts when there is an icon to show, not when
    // the empty card first appears.
    if (icon.isNull()) return;
    // Shown from the first draw on: a spring of 0.6 s after a tenth of a second.
    double shown = 1;
    if (!f.look.reduceMotion) {
      const double begin = f.motion.firstSeen("welcome", f.now);
      const double t = f.now - begin - 0.1;
      shown = t <= 0 ? 0 : anim::spring(t, 0.6, 0.9);
      // Frames are requested until the spring has had 1.5 s: first seen at 10.0, the icon stays
      // hidden until 10.1 and drawing goes on until 11.6. Without this the entrance could stop
      // partway.
      if (t < 1.5) f.motion.keepDrawing(begin + 1.6);
    }
    // The icon grows from 0.9 to full size, so halfway gives 0.95. The scale follows the spring
    // even past 1, while the opacity below is clamped because it must stay between 0 and 1.
    const double scale = 0.9 + 0.1 * shown;
    const plat::Image flat = flatIcon(c, icon, 96);
    c.save();
    c.setOpacity(c.opacity() * std::clamp(shown, 0.0, 1.0));
    // With the origin in the middle and the image placed from -48 to 48, scaling grows it from its
    // centre and not from a corner.
    c.translate(s.w / 2, s.h / 2);
    c.scale(scale, scale);
    c.image(flat, {-48, -48, 96, 96});
    c.restore();
  });
}

}  // namespace vemble::tourdraw
