// The teach card frame and its small parts.
#include "onboarding/draw/TeachCard.h"

#include <algorithm>

#include "onboarding/core/CardRules.h"
#include "onboarding/draw/KeyTray.h"
#include "onboarding/draw/Pictures.h"
#include "onboarding/draw/ProgressDots.h"
#include "platform/Symbols.h"

namespace vemble::tourdraw {

namespace {

// Lays out the frame that teaching cards share: a picture on its stage, the texts, then optional
// rows, the dots and the skip buttons. teachRows decides from the model which rows appear, and
// teachCard turns the answer into one column. The tick shown for a finished step grows in from the
// time it was first seen, kept in the motion state under "done"; a card built without the tick
// clears that entry. An action name with no entry gives an empty function.
std::function<void()> actionOf(const CardActions& actions, const std::string& name) {
  auto it = actions.find(name);
  return it == actions.end() ? std::function<void()>{} : it->second;
}

// Draws nothing; forgets when the tick was seen, so a tick that comes back grows in again.
class ForgetTick final : public Block {
 public:
  Size measure(gfx::Canvas&, double) const override { return {}; }
  // The key must stay the same as the one doneMark uses, or a returning tick would appear at full
  // size.
  void draw(gfx::Canvas&, Size, const Frame& f) const override { f.motion.forget("done"); }
};

// The correction: a symbol, the text taking all the room left, and a button at its natural size.
class Correction final : public Block {
 public:
  Correction(std::string text, std::optional<std::string> button, std::function<void()> action)
      : text_(tour::keysTogether(text)), button_(std::move(button)), action_(std::move(action)) {}

  Size measure(gfx::Canvas& c, double width) const override {
    // Measuring, drawing and hit testing all go through layout, so the button's clickable area is
    // where it is drawn.
    const Layout l = layout(c, width);
    return {l.width, l.height};
  }

  void draw(gfx::Canvas& c, Size size, const Frame& f) const override {
    const Layout l = layout(c, size.w);
    const Rect r{0, 0, size.w, size.h};
    c.fill(gfx::Path::ofContinuous(r, 11), f.look.ink(f.look.dark ? 0.07 : 0.05));
    gfx::SymbolStyle style;
    style.glyph = kSystemOrange;
    gfx::drawSymbol(c, "arrow.uturn.backward.circle.fill", l.symbol, style);
    c.text(text_, textFont(), l.text, gfx::TextBox{l.text.w, 0, gfx::Align::Left, 1},
           f.look.ink(0.85));
    // The button's rectangle has a width only when layout found both a label and an action, so
    // this test also guards reading the optional.
    if (l.button.w > 0) c.text(*button_, buttonFont(), l.button, gfx::Align::Center, f.look.accent);
  }

  void hits(gfx::Canvas& c, Size size, Point origin, std::vector<CardHit>& out) const override {
    const Layout l = layout(c, size.w);
    if (l.button.w > 0)
      out.push_back({l.button.offsetBy(origin.x, origin.y), *button_, action_, false});
  }

 private:
  struct Layout {
    double width = 0, height = 0;
    Rect symbol, text, button;
  };
  static gfx::Font textFont() { return cardFont(12.5); }
  static gfx::Font buttonFont() { return cardFont(12.5, gfx::Font::Weight::Semibold); }

  Layout layout(gfx::Canvas& c, double width) const {
    Layout l;
    // A label without an action, or an action without a label, shows no button, and the text gets
    // its room.
    const bool hasButton = button_ && action_;
    Size button;
    if (hasButton) {
      const gfx::TextMetrics m = c.measure(*button_, buttonFont());
      button = {std::ceil(m.advance), std::ceil(m.height)};
    }
    // What the text can't use: margins, the symbol, gaps and the button. With a 50-point button
    // that is 107, so a width of 300 leaves 193 for the text. A width of 0 means the natural one:
    // the text on a single line.
    const double fixed = 12 + 15 + 9 + (hasButton ? 9 + button.w : 0) + 12;
    double textWidth = width > 0 ? std::max(40.0, width - fixed) : 0;
    if (textWidth == 0) textWidth = std::ceil(c.measure(text_, textFont()).advance);
    const gfx::TextBlock b =
        c.measure(text_, textFont(), gfx::TextBox{textWidth, 0, gfx::Align::Left, 1});
    // The tallest of symbol, text and button sets the row, and each is centred in it. Text 32 high
    // gives a height of 50 with 9 above and below, and puts the symbol at 17.5.
    const double inner = std::max({15.0, std::ceil(b.size.h), button.h});
    l.width = width > 0 ? width : fixed + textWidth;
    l.height = inner + 18;
    l.symbol = {12, 9 + (inner - 15) / 2, 15, 15};
    l.text = {12 + 15 + 9, 9 + (inner - std::ceil(b.size.h)) / 2, textWidth, std::ceil(b.size.h)};
    if (hasButton)
      l.button = {l.width - 12 - button.w, 9 + (inner - button.h) / 2, button.w, button.h};
    return l;
  }

  std::string text_;
  std::optional<std::string> button_;
  std::function<void()> action_;
};

}  // namespace

BlockPtr stepLine(int n, std::string text) {
  BlockPtr number = drawing({18, 18}, [n](gfx::Canvas& c, Size, const Frame& f) {
    c.fill(gfx::Path::ofEllipse({0, 0, 18, 18}), f.look.accent);
    c.text(std::to_string(n), cardFont(11, gfx::Font::Weight::Bold), {0, 0, 18, 18},
           gfx::Align::Center, gfx::kWhite);
  });
  return row(
      {{number},
       {inkLabel(tour::keysTogether(text), cardFont(13, gfx::Font::Weight::Medium), 0.9, false)}},
      8);
}

BlockPtr doneMark() {
  return drawing({46, 46}, [](gfx::Canvas& c, Size s, const Frame& f) {
    double shown = 1;
    if (!f.look.reduceMotion) {
      // On the first frame firstSeen is given the present time, so t starts at 0. Frames are asked
      // for until one second after that: at t = 0.25, for 0.75 more.
      const double t = f.now - f.motion.firstSeen("done", f.now);
      shown = anim::spring(t, 0.35, 0.7);
      if (t < 1) f.motion.keepDrawing(f.now + 1 - t);
    }
    // Size runs from 70 % to full and may pass it a little with the spring, while opacity is
    // clamped because it can't go above 1.
    const double scale = 0.7 + 0.3 * shown;
    gfx::SymbolStyle style;
    style.glyph = gfx::kWhite;
    style.circle = kSystemGreen;
    c.save();
    c.setOpacity(c.opacity() * std::clamp(shown, 0.0, 1.0));
    // With the origin in the middle and the symbol drawn from -23 to 23, it grows from its centre.
    c.translate(s.w / 2, s.h / 2);
    c.scale(scale, scale);
    gfx::drawSymbol(c, "checkmark.circle.fill", {-23, -23, 46, 46}, style);
    c.restore();
  });
}

BlockPtr correctionLine(std::string text, std::optional<std::string> button,
                        std::function<void()> action) {
  return std::make_shared<Correction>(std::move(text), std::move(button), std::move(action));
}

BlockPtr clickTray(const tour::CoachModel& model, bool shift, bool point, bool traced,
                   std::string id) {
  KeyTraySpec spec;
  // Shift by the name the other caps use here.
  if (shift) spec.keys.push_back("Shift");
  spec.keys.push_back(point ? "point" : "click");
  spec.pressed = model.pressed;
  spec.celebrate = model.celebrate;
  spec.traced = traced;
  spec.scale = 1;
  spec.id = std::move(id);
  return keyTray(std::move(spec));
}

BlockPtr teachCard(const tour::CoachModel& model, const TeachCardSpec& spec,
                   const CardActions& actions) {
  // The rules learn only whether there is an accessory, not what it is; the block itself is added
  // below if they allow it.
  const tour::TeachRows rows = tour::teachRows(model, spec.words, spec.accessory != nullptr);
  std::vector<Item> text = {{cardTitle(spec.words.title)}, {cardBody(rows.body)}};
  if (rows.note) text.push_back({hintLine(*rows.note), 2});

  std::vector<Item> items;
  items.push_back({keyStage(rows.tick ? doneMark() : spec.visual)});
  // Left out while the tick shows, since forgetting then would restart its growth on every frame.
  // The block has no size of its own.
  if (!rows.tick) items.push_back({std::make_shared<ForgetTick>()});
  items.push_back({column(std::move(text), 6)});
  // Without the go-back button both its label and action are passed empty, even if the model has
  // them, and the line is then text alone.
  if (rows.correction)
    items.push_back(
        {correctionLine(*rows.correction, rows.goBackButton ? model.goBackLabel : std::nullopt,
                        rows.goBackButton ? model.goBackAction : nullptr),
         14});
  if (rows.hint) items.push_back({hintLine(*rows.hint), 10});
  if (rows.accessory) items.push_back({spec.accessory, 12});
  if (rows.next) items.push_back({primaryButton("Next", actionOf(actions, "next")), 18});
  items.push_back({progressDots(model), 18});
  std::vector<Item> buttons;
  // The secondary row pairs a label with an action's name, which is looked up like the others. It
  // stands before the skip button.
  if (rows.secondary)
    buttons.push_back(
        {skipButton(rows.secondary->first, actionOf(actions, rows.secondary->second))});
  buttons.push_back({skipButton("Skip tour", actionOf(actions, "skip"))});
  items.push_back({row(std::move(buttons), 18), 12});

  const double width = tour::teachWidth(spec.words.width, spec.pieCaps);
  // Key caps carry words here: a picture wider than the card widens it.
  return fitWidth(padded(column(std::move(items)), {0, 28, 20, 28}),
                  rows.tick ? nullptr : spec.visual, width, 2 * 28);
}

}  // namespace vemble::tourdraw
