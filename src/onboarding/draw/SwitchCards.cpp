// The spin-off and switch-back cards, the workspace chips and the swipe demo.
#include "onboarding/draw/SwitchCards.h"

#include "onboarding/draw/KeyTray.h"
#include "onboarding/draw/Keycap.h"
#include "onboarding/draw/Pictures.h"
#include "pie/draw/Badges.h"
#include "platform/Symbols.h"
#include "ui/StatusArt.h"

namespace vemble::tourdraw {

namespace {

// Builds two teaching cards and the small pictures on them. For either card the words come from
// the tour's rules, the picture is assembled here from key trays, chips or a trackpad, and both go
// in a TeachCardSpec to teachCard, which lays out the rest. The settings reach the code as
// SwitchCardFacts, read afresh each time a view builds its card. Where the pie has no keys, the
// trays get an empty list of caps.
std::vector<tour::KeyCap> pieCapsOf(const SwitchCardFacts& facts) {
  return facts.pieCaps ? tour::labelledCaps(*facts.pieCaps) : std::vector<tour::KeyCap>{};
}

// No keys gives an empty optional rather than 0, so the width rule in teachCard can tell a pie
// without keys from a count.
std::optional<size_t> capCount(const SwitchCardFacts& facts) {
  if (!facts.pieCaps) return std::nullopt;
  return facts.pieCaps->size();
}

// The two looks differ in more than the caption: the place the user is in has a solid grey edge
// and darker name, the one to go to a dashed accent edge and fainter fill.
BlockPtr chip(const tour::TourChip& c, bool isHere) {
  // The chip is copied into the drawing, which runs after the caller's reference may have gone.
  // The origin moves to the middle of the 18-point square, where the badge is drawn.
  BlockPtr badge = drawing({18, 18}, [c](gfx::Canvas& canvas, Size, const Frame& f) {
    canvas.save();
    canvas.translate(9, 9);
    piedraw::NumberBadge{c.number, ui::StatusArt::workspaceColor(c.colorIndex, f.look.dark), false,
                         0.9, true}
        .draw(canvas, f.look.dark);
    canvas.restore();
  });
  BlockPtr name = inkLabel(tour::chipName(c.name), cardFont(13, gfx::Font::Weight::Semibold),
                           isHere ? 0.9 : 0.75, false);
  BlockPtr inside = padded(row({{std::move(badge)}, {std::move(name)}}, 7), {0, 6, 0, 11});
  // Gives the chip a fixed height of 30 and centres its content: a row 18 high moves down by 6.
  // Both methods measure the inner block with the same width of 0, so they agree on its size.
  struct Tall final : Block {
    BlockPtr inner;
    Size measure(gfx::Canvas& cv, double) const override { return {inner->sizeFor(cv, 0).w, 30}; }
    void draw(gfx::Canvas& cv, Size size, const Frame& f) const override {
      const Size s = inner->sizeFor(cv, 0);
      cv.save();
      cv.translate(0, (size.h - s.h) / 2);
      inner->draw(cv, s, f);
      cv.restore();
    }
  };
  auto tall = std::make_shared<Tall>();
  tall->inner = std::move(inside);
  BlockPtr capsule = backed(tall, [isHere](gfx::Canvas& cv, Size s, const Frame& f) {
    const Rect r{0, 0, s.w, s.h};
    cv.fill(gfx::Path().capsule(r), f.look.ink(isHere ? 0.08 : 0.04));
    // Half of the 1.25 edge is 0.625, and insetting the path by that keeps the stroke within the
    // capsule instead of spilling over its bounds.
    gfx::Stroke edge{1.25};
    if (!isHere) edge.dashes = {3, 3};
    cv.stroke(gfx::Path().capsule(r.insetBy(0.625, 0.625)), edge,
              isHere ? f.look.ink(0.35) : f.look.accent.withAlpha(0.8));
  });
  BlockPtr caption =
      isHere ? inkLabel("You're here", cardFont(11, gfx::Font::Weight::Medium), 0.5, false)
             : accentLabel("Go here", cardFont(11, gfx::Font::Weight::Medium));
  return column({{std::move(capsule)}, {std::move(caption)}}, 6);
}

}  // namespace

BlockPtr whereRow(const tour::TourChip& here, const tour::TourChip& target) {
  // The target may stand on the left, and then the arrow turns round as well, so it points from
  // here to the target in either order.
  const bool back = tour::targetFirst(here, target);
  // The arrow's box is 30 high like the capsule. With the items aligned at their tops, the arrow
  // is level with the capsules rather than with capsule and caption together.
  BlockPtr arrow = drawing({13, 30}, [back](gfx::Canvas& c, Size s, const Frame& f) {
    gfx::SymbolStyle style;
    style.weight = gfx::Font::Weight::Semibold;
    style.glyph = f.look.accent;
    gfx::drawSymbol(c, back ? "arrow.left" : "arrow.right", {0, s.h / 2 - 6.5, 13, 13}, style);
  });
  if (back) return row({{chip(target, false)}, {arrow}, {chip(here, true)}}, 12, Cross::start);
  return row({{chip(here, true)}, {arrow}, {chip(target, false)}}, 12, Cross::start);
}

BlockPtr swipeDemo(int fingers, bool rightward) {
  return drawing({104, 68}, [fingers, rightward](gfx::Canvas& c, Size s, const Frame& f) {
    const bool dark = f.look.dark;
    const Rect pad{0, 0, s.w, s.h};
    softShadow(c, pad, 11, gfx::kBlack.withAlpha(dark ? 0.35 : 0.06), 2.5, 1.5);
    c.fill(gfx::Path::ofContinuous(pad, 11), faceFill(dark, 0, s.h));
    c.stroke(gfx::Path::ofContinuous(pad.insetBy(0.5, 0.5), 10.5), gfx::Stroke{1},
             dark ? gfx::kWhite.withAlpha(0.06) : gfx::kBlack.withAlpha(0.075));
    const tour::SwipeFrame frame = tour::swipeFrame(f.now, rightward, f.look.reduceMotion);
    // The loop runs as long as it shows.
    if (!f.look.reduceMotion) f.motion.keepLooping();
    // The trackpad is already painted, so with no fingers it stays empty. keepLooping has been
    // called too, so a moment of zero opacity in the loop doesn't end it.
    if (fingers <= 0 || frame.opacity <= 0) return;
    const std::vector<double> drops = tour::fingertipDrops(fingers);
    // Fingertips of 11 with gaps of 7: three make 47, so on the 104-point pad the row starts at
    // 28.5 before the sliding offset is added. The drops must hold an entry for every finger.
    const double rowWidth = fingers * 11 + (fingers - 1) * 7;
    double x = (s.w - rowWidth) / 2 + frame.offset;
    const gfx::Rgba accent = f.look.accent;
    c.save();
    c.setOpacity(c.opacity() * frame.opacity);
    for (int i = 0; i < fingers; ++i) {
      const Point centre{x + 5.5, s.h / 2 + drops[static_cast<size_t>(i)]};
      // The halo is 16 wide and the tips are 18 apart, so neighbouring halos don't touch or darken
      // each other.
      c.fill(gfx::Path::ofEllipse({centre.x - 8, centre.y - 8, 16, 16}),
             accent.withAlpha(dark ? 0.3 : 0.16));
      const Rect tip{centre.x - 5.5, centre.y - 5.5, 11, 11};
      softShadow(c, tip, 5.5, accent.withAlpha(0.3), 1.25, 1.5);
      c.fill(gfx::Path::ofEllipse(tip), accent);
      x += 11 + 7;
    }
    c.restore();
  });
}

BlockPtr spinOffCard(const tour::CoachModel& model, const SwitchCardFacts& facts,
                     const CardActions& actions) {
  const tour::SpinOffWords words = tour::spinOffCard(model);
  const std::vector<tour::KeyCap> caps = pieCapsOf(facts);
  TeachCardSpec spec;
  spec.words = words.words;
  // The two picture builders refer to this function's locals, so twoSteps has to call them before
  // it returns and mustn't keep them.
  spec.visual = twoSteps(
      words.steps.current, words.steps.first, words.steps.second,
      [&](bool current) { return keyCombo(model, caps, current, 1, "spin1"); },
      [&](bool current) { return clickTray(model, true, false, current, "spin2"); });
  spec.pieCaps = capCount(facts);
  return teachCard(model, spec, actions);
}

BlockPtr switchBackCard(const tour::CoachModel& model, const SwitchCardFacts& facts,
                        const CardActions& actions) {
  const tour::SwitchBackWords words = tour::switchBackCard(model, facts.way);
  std::vector<Item> picture;
  // Both chips are read without a check, so words.whereRow may be true only when the model has
  // here and practiceChip.
  if (words.whereRow) picture.push_back({whereRow(*model.here, *model.practiceChip)});
  // Going back by the pie is taught as two steps. Otherwise the direct ways stand side by side,
  // with the keys shown as the current thing to press.
  if (words.pieSteps) {
    const std::vector<tour::KeyCap> caps = pieCapsOf(facts);
    picture.push_back({twoSteps(
        words.steps.current, words.steps.first, words.steps.second,
        [&](bool current) { return keyCombo(model, caps, current, 1, "back1"); },
        [&](bool current) { return clickTray(model, false, false, current, "back2"); })});
  } else {
    std::vector<Item> ways;
    if (!words.routeKeys.empty())
      ways.push_back({keyCombo(model, words.routeKeys, true, 1, "back")});
    // The word between stands only when there are two ways to choose from; with one way the row
    // holds just that.
    if (!words.routeKeys.empty() && facts.way.swipe)
      ways.push_back({inkLabel("or", cardFont(13), 0.5, false)});
    if (facts.way.swipe) {
      const std::string caption = "Swipe " + words.swipeWord;
      // The caption's box reaches 40 points past either side, as the words can be wider than the
      // pad, and its bottom edge lies 22 below the pad. As this is outside the measured size,
      // whatever is placed under the picture must leave room for it.
      ways.push_back({backed(swipeDemo(facts.way.fingers, facts.way.natural), {},
                             [caption](gfx::Canvas& c, Size s, const Frame& f) {
                               const gfx::Font font = cardFont(12, gfx::Font::Weight::Medium);
                               const gfx::TextMetrics m = c.measure(caption, font);
                               // Hangs below the trackpad, taking no room of its own.
                               const double h = std::ceil(m.height);
                               c.text(caption, font, {-40, s.h - h + 22, s.w + 80, h},
                                      gfx::Align::Center, f.look.ink(0.5));
                             })});
    }
    // This is added even when there is neither a key route nor a swipe; the row is then empty.
    picture.push_back({row(std::move(ways), 18)});
  }
  TeachCardSpec spec;
  spec.words = words.words;
  spec.visual = column(std::move(picture), 26);
  spec.pieCaps = capCount(facts);
  return teachCard(model, spec, actions);
}

// The facts function is called on every build and may be null, which stands for no pie keys. The
// model is held by reference, so it must live as long as the view.
std::shared_ptr<TourCardView> spinOffCardView(gfx::Canvas& measuring, const tour::CoachModel& model,
                                              std::function<SwitchCardFacts()> facts,
                                              CardActions actions, CardLook look) {
  return std::make_shared<TourCardView>(
      measuring,
      [&model, facts = std::move(facts), actions = std::move(actions)] {
        return spinOffCard(model, facts ? facts() : SwitchCardFacts{}, actions);
      },
      look);
}

std::shared_ptr<TourCardView> switchBackCardView(gfx::Canvas& measuring,
                                                 const tour::CoachModel& model,
                                                 std::function<SwitchCardFacts()> facts,
                                                 CardActions actions, CardLook look) {
  // The same lifetime rule holds here: the model is referred to, while facts and actions are moved
  // into the builder and belong to it.
  return std::make_shared<TourCardView>(
      measuring,
      [&model, facts = std::move(facts), actions = std::move(actions)] {
        return switchBackCard(model, facts ? facts() : SwitchCardFacts{}, actions);
      },
      look);
}

}  // namespace vemble::tourdraw
