/*
 * Draws the tour's step cards and the arrows laid over the screen. `stepView` turns a `CardInput`
 * into a list of pieces, and a `StackCard` stacks them, working out the same layout afresh for its
 * size, its buttons and its drawing so that the three agree. `CardChrome` puts a rounded
 * background and edge around whichever step it holds. Two adapters share the step interface: one
 * rebuilds its step from the input at each call, the other passes calls on to a `TourCardView`.
 * `OverlayView` draws the callouts, each an arrow with an optional pulsing ring and label.
 */
#include "onboarding/draw/CoachViews.h"

#include <algorithm>
#include <cmath>

#include "platform/Panels.h"
#include "platform/Platform.h"

namespace vemble::coachdraw {

namespace {

// Falls back to the panels' shared measuring canvas when the input brings none. The reference is
// borrowed, so a given canvas must outlive whatever measures on it.
gfx::Canvas& measurer(gfx::Canvas* given) {
  return given ? *given : plat::panels().measuring();
}

gfx::Font font(double size, gfx::Font::Weight weight = gfx::Font::Weight::Regular) {
  gfx::Font f;
  f.size = size;
  f.weight = weight;
  return f;
}

// One piece of a stacked card: text, a button or a gap, laid out at the card's width.
struct Piece {
  // The kind picks the font, the height and the way of drawing. A `stepLine` text must start with
  // a one-character number and a separator, as in "1 Open": `draw` cuts it at index 2, and
  // `substr` throws on a shorter text.
  enum class Kind { title, body, stepLine, primary, skip, link, check } kind;
  std::string text;
  // Left empty for pieces that can't be clicked: `buttons` skips those.
  std::string action;  // buttons
  // Ignored for the first piece, which starts right at the card's top margin.
  double above = 0;    // space before it
  bool centred = false;
};

// A piece with its place in the card's own coordinates, the origin being the card's top left
// corner.
struct Placed {
  Piece piece;
  Rect rect;
};

// Shared by `layOut` and `draw`: a text drawn in another font than it was measured in would not
// fit its rectangle.
gfx::Font fontOf(Piece::Kind kind) {
  using K = Piece::Kind;
  using W = gfx::Font::Weight;
  switch (kind) {
    case K::title:
      return font(19, W::Semibold);
    case K::body:
      return font(13);
    case K::stepLine:
      return font(13);
    case K::primary:
      return font(14, W::Semibold);
    case K::skip:
      return font(12);
    case K::link:
      return font(12);
    case K::check:
      return font(19, W::Semibold);
  }
  return font(13);
}

// A card of pieces stacked from the top, `width` wide with side margins.
class StackCard final : public StepView {
 public:
  struct Spec {
    // With these defaults the pieces get 360 - 2 * 22 = 316 across.
    double width = 360, side = 22, top = 22, bottom = 22;
    double minHeight = 0;
    std::vector<Piece> pieces;
  };
  StackCard(Spec spec, const CardInput& in)
      : spec_(std::move(spec)), dark_(in.dark), measuring_(in.measuring) {}

  // The offered width plays no part, since the spec fixes it. The height runs to the last piece's
  // bottom plus the margin: a lone check row gives 22 + 120 + 22 = 164, unless `minHeight` is
  // more.
  Size idealSize(double) const override {
    std::vector<Placed> placed = layOut();
    double h = spec_.top;
    if (!placed.empty()) h = placed.back().rect.maxY();
    return {spec_.width, std::max(spec_.minHeight, h + spec_.bottom)};
  }

  // The rectangles come from the layout that `draw` uses, so a click lands on what is shown. They
  // are in stacking order, and the size passed in is not used.
  std::vector<tour::CardButton> buttons(Size) const override {
    std::vector<tour::CardButton> out;
    for (const Placed& p : layOut()) {
      if (p.piece.action.empty()) continue;
      out.push_back({p.rect, p.piece.action});
    }
    return out;
  }

  void draw(gfx::Canvas& c, double) const override {
    using K = Piece::Kind;
    for (const Placed& p : layOut()) {
      const gfx::Font f = fontOf(p.piece.kind);
      const gfx::Align align = p.piece.centred ? gfx::Align::Center : gfx::Align::Left;
      switch (p.piece.kind) {
        case K::primary:
          c.fill(gfx::Path().continuousRoundedRect(p.rect, p.rect.h / 2), kAccent);
          c.text(p.piece.text, f, p.rect, gfx::Align::Center, gfx::kWhite);
          break;
        case K::skip:
          c.text(p.piece.text, f, p.rect, gfx::Align::Center, ink(dark_, 0.45));
          break;
        case K::link:
          c.text(p.piece.text, f, p.rect, gfx::Align::Left, kAccent);
          break;
        case K::check: {
          // The dot is centred on the row's height: a row from 22 to 142 has its middle at 82, so
          // the dot spans 68 to 96. The text starts at 38, which leaves 10 after the dot's 28.
          const Rect dot{p.rect.x, p.rect.midY() - 14, 28, 28};
          c.fill(gfx::Path::ofEllipse(dot), gfx::Rgba{0.2, 0.78, 0.35, 1});
          gfx::Stroke s;
          s.width = 2.5;
          s.cap = gfx::Stroke::Cap::Round;
          s.join = gfx::Stroke::Join::Round;
          c.stroke(gfx::Path()
                       .moveTo({dot.x + 8, dot.y + 14.5})
                       .lineTo({dot.x + 12.5, dot.y + 19})
                       .lineTo({dot.x + 20, dot.y + 9.5}),
                   s, gfx::kWhite);
          c.text(p.piece.text, f, {p.rect.x + 38, p.rect.y, p.rect.w - 38, p.rect.h},
                 gfx::Align::Left, ink(dark_));
          break;
        }
        case K::stepLine: {
          // The number sits in a 20-point circle as high as the row, and the words start 8 points
          // after it.
          const Rect num{p.rect.x, p.rect.y, 20, 20};
          c.fill(gfx::Path::ofEllipse(num), ink(dark_, 0.1));
          c.text(p.piece.text.substr(0, 1), font(11), num, gfx::Align::Center, ink(dark_, 0.8));
          c.text(p.piece.text.substr(2), f, {p.rect.x + 28, p.rect.y, p.rect.w - 28, 20},
                 gfx::Align::Left, ink(dark_, 0.85));
          break;
        }
        // Titles and bodies wrap. The box must match the one in `layOut` in width and alignment,
        // or the lines could break differently from the height reserved for them.
        default: {
          gfx::TextBox box;
          box.width = p.rect.w;
          box.align = align;
          const double alpha = p.piece.kind == K::body ? 0.6 : 1;
          c.text(p.piece.text, f, p.rect, box, ink(dark_, alpha));
          break;
        }
      }
    }
  }

 private:
  // Walks down the pieces with `y` at the bottom of the last one placed. Nothing is cached, so
  // each call measures the texts again.
  std::vector<Placed> layOut() const {
    using K = Piece::Kind;
    gfx::Canvas& m = measurer(measuring_);
    const double inner = spec_.width - 2 * spec_.side;
    std::vector<Placed> out;
    double y = spec_.top;
    for (const Piece& p : spec_.pieces) {
      y += out.empty() ? 0 : p.above;
      const gfx::Font f = fontOf(p.kind);
      Rect r{spec_.side, y, inner, 0};
      switch (p.kind) {
        case K::primary: {
          // 22 points of room at each end of the text. For an advance of 120 the button is 164
          // wide, and centred in 316 it starts at 22 + (316 - 164) / 2 = 98.
          const double w = m.measure(p.text, f).advance + 44;
          r = {p.centred ? spec_.side + (inner - w) / 2 : spec_.side, y, w, 38};
          break;
        }
        case K::skip: {
          const double w = m.measure(p.text, f).advance + 8;
          // Centred whatever the piece's `centred` says, with 4 points on each side of the text to
          // widen the clickable area.
          r = {spec_.side + (inner - w) / 2, y, w, 18};
          break;
        }
        case K::link:
          // Narrowed to the text, so that the empty rest of the row doesn't take clicks.
          r.w = m.measure(p.text, f).advance;
          r.h = 16;
          break;
        case K::stepLine:
          r.h = 20;
          break;
        case K::check:
          r.h = 120;
          break;
        default: {
          gfx::TextBox box;
          box.width = inner;
          box.align = p.centred ? gfx::Align::Center : gfx::Align::Left;
          // Rounded up so that a fractional text height neither cuts the last line nor puts the
          // next piece higher than the text's end.
          r.h = std::ceil(m.measure(p.text, f, box).size.h);
          break;
        }
      }
      out.push_back({p, r});
      y = r.maxY();
    }
    return out;
  }

  Spec spec_;
  bool dark_;
  gfx::Canvas* measuring_;
};

// Tells whether the tour gave this action; the cards leave out a button whose action is absent.
bool has(const CardInput& in, const std::string& action) {
  return std::find(in.actions.begin(), in.actions.end(), action) != in.actions.end();
}

// Has two forms: once access is granted, a single check row with no buttons; before that, the two
// steps with whichever of the button and link apply.
std::shared_ptr<const StepView> permission(const CardInput& in) {
  using K = Piece::Kind;
  // Without a model the card is built from a default `CoachModel`, so the tests below need no null
  // checks.
  const tour::CoachModel m = in.model ? *in.model : tour::CoachModel{};
  StackCard::Spec s;
  s.width = 300;
  if (m.granted) {
    s.pieces = {{K::check, "You're all set"}};
    return std::make_shared<StackCard>(s, in);
  }
  // The digit that opens each step line is what `draw` puts in the circle. Step 1 changes its
  // words once the settings are open, and the button that opens them goes away at the same time.
  s.pieces = {
      {K::title, std::string(tour::cardTitle(tour::Card::permission))},
      {K::body, "It never reads what's in them.", "", 14},
      {K::stepLine,
       std::string("1 ") + (m.settingsOpen ? "Drag Vemble into the list" : "Open System Settings"),
       "", 14},
      {K::stepLine, "2 Turn on its switch", "", 8},
  };
  // Only the buttons the tour gave actions for: where there is no settings page to open, none.
  if (!m.settingsOpen && has(in, "openSettings"))
    s.pieces.push_back({K::primary, "Open System Settings", "openSettings", 14});
  if (m.waitedLong && has(in, "addToList"))
    s.pieces.push_back({K::link, "Vemble isn't in the list?", "addToList", 14});
  return std::make_shared<StackCard>(s, in);
}

// The words of a card's name: "SpinOffView" → "Spin off".
std::string wordsOf(std::string name) {
  // The length test keeps a name that is just "View" from becoming empty.
  if (name.size() > 4 && name.ends_with("View")) name.resize(name.size() - 4);
  std::string out;
  for (char ch : name) {
    // Each capital after the first character starts a new word, so a run of them is split:
    // "ABTest" gives "A b test". The cast matters because `isupper` is undefined for negative
    // `char` values.
    if (std::isupper(static_cast<unsigned char>(ch)) && !out.empty()) {
      out += ' ';
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    } else {
      out += ch;
    }
  }
  return out;
}

// A card whose own view is still to come: its name, and its way on and out.
std::shared_ptr<const StepView> plain(const CardInput& in) {
  using K = Piece::Kind;
  StackCard::Spec s;
  s.pieces = {{K::title, wordsOf(std::string(tour::cardName(in.card)))}};
  // The hint and the correction are independent: either, both or neither may show, the hint first.
  if (in.model && in.model->hint) s.pieces.push_back({K::body, *in.model->hint, "", 10});
  if (in.model && in.model->correction)
    s.pieces.push_back({K::body, *in.model->correction, "", 10});
  if (has(in, "next")) s.pieces.push_back({K::primary, "Next", "next", 18, true});
  if (has(in, "skip")) s.pieces.push_back({K::skip, "Skip tour", "skip", 10, true});
  return std::make_shared<StackCard>(s, in);
}

// An overlay label: white text on an accent capsule with a soft shadow, in a margin that holds
// the shadow.
class LabelView final : public gfx::View {
 public:
  // Room on each side for the shadow, which lies 3 points lower than the capsule and spreads out
  // by its blur. A picture of the label is no bigger than its ideal size, so a shadow reaching
  // past the margin would be cut.
  static constexpr double kMargin = 24;
  LabelView(std::string text, gfx::Canvas& measuring) : text_(std::move(text)) {
    // `font_` already holds its default here, as member initialisers run before the constructor's
    // body. The capsule adds 14 points at each end of the text and 9 above and below: a text of
    // 100 by 16 gives 128 by 34, and an ideal size of 176 by 82.
    const gfx::TextMetrics tm = measuring.measure(text_, font_);
    pill_ = {kMargin, kMargin, tm.advance + 28, tm.height + 18};
  }
  Size idealSize(double) const override { return {pill_.w + 2 * kMargin, pill_.h + 2 * kMargin}; }
  void draw(gfx::Canvas& c, double) const override {
    c.shadow(gfx::Path().capsule({pill_.x, pill_.y + 3, pill_.w, pill_.h}),
             gfx::kBlack.withAlpha(0.35), 8);
    c.fill(gfx::Path().continuousRoundedRect(pill_, pill_.h / 2), kAccent);
    c.text(text_, font_, pill_, gfx::Align::Center, gfx::kWhite);
  }

 private:
  std::string text_;
  gfx::Font font_ = font(13, gfx::Font::Weight::Semibold);
  Rect pill_;
};

}  // namespace

// Black is softened to 0.85 of the opacity asked for, white is not: 0.6 gives 0.51 on a light card
// and 0.6 on a dark one.
gfx::Rgba ink(bool dark, double alpha) {
  return dark ? gfx::kWhite.withAlpha(alpha) : gfx::Rgba{0, 0, 0, 0.85 * alpha};
}

// The card takes the step's own ideal size, so the chrome fits the content. The step is drawn
// inside the clip and before the edge, which keeps it within the rounded corners and the hairline
// on top. The final restore lifts the clip for whatever is drawn next.
void CardChrome::draw(gfx::Canvas& c, double now) const {
  const Size size = step_->idealSize(0);
  const Rect box{0, 0, size.w, size.h};
  const gfx::Path shape = gfx::Path().roundedRect(box, tour::card::kRadius, tour::card::kRadius);
  c.save();
  c.fill(shape, dark_ ? TourInk::darkCard : TourInk::lightCard);
  c.clip(shape);
  step_->draw(c, now);
  // Only the inner half of the hairline shows inside the clip.
  gfx::Stroke edge;
  edge.width = 1;
  c.stroke(shape, edge, dark_ ? gfx::kWhite.withAlpha(0.08) : gfx::kBlack.withAlpha(0.08));
  c.restore();
}

// The permission card has a layout of its own; every other card gets the plain one.
std::shared_ptr<const StepView> stepView(const CardInput& in) {
  if (in.card == tour::Card::permission) return permission(in);
  return plain(in);
}

namespace {

// Keeps the input rather than a finished step, and builds a new step for each call. A size or
// button list got earlier therefore belongs to the input as it was then.
class LiveStep final : public StepView {
 public:
  explicit LiveStep(CardInput in) : in_(std::move(in)) {}
  void draw(gfx::Canvas& canvas, double now) const override { now_()->draw(canvas, now); }
  Size idealSize(double width) const override { return now_()->idealSize(width); }
  std::vector<tour::CardButton> buttons(Size size) const override { return now_()->buttons(size); }

 private:
  // The temporary pointer lives to the end of the caller's full expression, so the step outlasts
  // the call made on it.
  std::shared_ptr<const StepView> now_() const { return stepView(in_); }
  CardInput in_;
};

// Lets a `TourCardView` stand as a step. The view is shared and must not be null, since every
// method goes straight through to it.
class BlockStep final : public StepView {
 public:
  BlockStep(std::shared_ptr<tourdraw::TourCardView> view, std::function<bool()> reduceMotion)
      : view_(std::move(view)), reduceMotion_(std::move(reduceMotion)) {}
  void draw(gfx::Canvas& canvas, double now) const override {
    tourdraw::CardLook look = view_->look();
    // Asked again before each draw, so a change of the setting shows on the next frame. Without a
    // function it is false, whatever the view's look said before.
    look.reduceMotion = reduceMotion_ && reduceMotion_();
    view_->setLook(look);
    view_->draw(canvas, now);
  }
  Size idealSize(double width) const override { return view_->idealSize(width); }
  std::vector<tour::CardButton> buttons(Size size) const override {
    std::vector<tour::CardButton> out;
    // The hit's title takes the place of the action name here. The hit's own function runs through
    // `click`.
    for (const tourdraw::CardHit& h : view_->hits(size)) out.push_back({h.rect, h.title});
    return out;
  }
  bool click(Point at, Size size) const override { return view_->click(at, size); }
  bool moving(double now) const override { return view_->moving(now); }

 private:
  std::shared_ptr<tourdraw::TourCardView> view_;
  std::function<bool()> reduceMotion_;
};

}  // namespace

std::shared_ptr<const StepView> liveStepView(CardInput in) {
  return std::make_shared<LiveStep>(std::move(in));
}

std::shared_ptr<const StepView> blockStepView(std::shared_ptr<tourdraw::TourCardView> view,
                                              std::function<bool()> reduceMotion) {
  return std::make_shared<BlockStep>(std::move(view), std::move(reduceMotion));
}

// The smallest square with four full corners and one point between them: a radius of 10 gives 21
// by 21, with cap insets of 10 that leave the middle point to stretch.
RoundedMask roundedMask(double radius) {
  RoundedMask m;
  m.size = {2 * radius + 1, 2 * radius + 1};
  m.capInset = radius;
  m.path.roundedRect({0, 0, m.size.w, m.size.h}, radius, radius);
  return m;
}

void OverlayView::draw(gfx::Canvas& c, double now) const {
  const gfx::Rgba line = ink(dark_, 1).withAlpha(0.95);
  const gfx::Rgba halo = dark_ ? gfx::kBlack.withAlpha(0.5) : gfx::kWhite.withAlpha(0.8);
  // Taken once per draw from the time since the overlay appeared, so all rings swell and fade
  // together.
  const tour::RingPulse pulse = tour::ringPulse(tour::pulseSwell(now - appeared_));
  gfx::Stroke s;
  s.width = 2.5;
  s.cap = gfx::Stroke::Cap::Round;
  s.join = gfx::Stroke::Join::Round;
  for (const tour::Callout& k : callouts_) {
    const Point t = tour::overlayPoint(k.target, frame_);
    const Point f = tour::overlayPoint(k.from, frame_);
    // Both ends are held back from their points: the head according to the ring's radius, the tail
    // according to whether a label sits there.
    const tour::ArrowGeometry g = tour::arrowGeometry(f, t, tour::arrowInset(k.ring),
                                                      tour::arrowTailInset(k.text.has_value()));
    const gfx::Path shaft = gfx::Path().moveTo(g.start).quadTo(g.control, g.end);
    const gfx::Path head = gfx::Path().moveTo(g.barbA).lineTo(g.tip).lineTo(g.barbB);
    gfx::Stroke haloStroke = s;
    // 5.5 wide under a line of 2.5, so 1.5 shows on each side. Both halos go down before either
    // line; otherwise the head's halo would cover the end of the shaft.
    haloStroke.width = s.width + 3;
    for (const gfx::Path* p : {&shaft, &head})
      c.stroke(*p, haloStroke, halo.withAlpha(halo.a * 0.5));
    for (const gfx::Path* p : {&shaft, &head}) c.stroke(*p, s, line);
    // A ring of zero means an arrow alone. The scale works on the radius about the target: 20 at a
    // scale of 1.1 gives 22, a box 44 across.
    if (k.ring > 0) {
      const double r = k.ring * pulse.scale;
      const Rect box{t.x - r, t.y - r, 2 * r, 2 * r};
      gfx::Stroke ring;
      ring.width = 3;
      c.save();
      // Fades the glow and the ring together. The restore below keeps this opacity from reaching
      // the label and the callouts after it.
      c.setOpacity(pulse.opacity);
      gfx::Stroke glow;
      glow.width = 9;
      c.stroke(gfx::Path::ofEllipse(box), glow, kAccent.withAlpha(0.25));
      c.stroke(gfx::Path::ofEllipse(box), ring, kAccent);
      c.restore();
    }
    if (k.text) {
      // Drawn apart and laid on, so that its soft shadow blurs only its own few pixels.
      const LabelView label(*k.text, measurer(measuring_));
      const Size size = label.idealSize(0);
      // Centred on the arrow's tail. The margin is equal on all sides, so the capsule is centred
      // there too: with a size of 176 by 82 and a tail at (200, 100), the picture starts at (112,
      // 59) and the capsule at (136, 83).
      const Rect at{f.x - size.w / 2, f.y - size.h / 2, size.w, size.h};
      plat::Image picture = c.picture(label, size, now);
      if (!picture.isNull()) {
        c.image(picture, at);
      } else {
        // With no picture to lay on, the label is drawn straight onto the canvas, moved to the
        // same place.
        c.save();
        c.translate(at.x, at.y);
        label.draw(c, now);
        c.restore();
      }
    }
  }
}

}  // namespace vemble::coachdraw
