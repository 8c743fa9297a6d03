// The tour cards' shape (blocks, stacks, the hosted view, what moves between draws) and their
// text styles and buttons.
#include "onboarding/draw/CardText.h"

#include <algorithm>
#include <cmath>

#include "onboarding/core/CardRules.h"

namespace vemble::tourdraw {

// The opacity multiplies the base colour's own alpha instead of replacing it: 0.6 on the light
// look's 0.85 black gives 0.51.
gfx::Rgba CardLook::ink(double opacity) const {
  const gfx::Rgba base = dark ? gfx::kWhite : gfx::Rgba{0, 0, 0, 0.85};
  return base.withAlpha(base.a * opacity);
}

gfx::Font cardFont(double size, gfx::Font::Weight weight) {
  gfx::Font f;
  f.size = size;
  f.weight = weight;
  return f;
}

anim::Timing easeInOut() {
  return anim::Timing::cubic(0.42, 0, 0.58, 1);
}

// ---- Motion ----

double CardMotion::Glide::at(double now) const {
  // A time before the start counts as zero elapsed, so the glide rests at from instead of running
  // backwards.
  const double p = anim::progress(timing, std::max(0.0, now - start), seconds);
  return anim::mix(from, to, p);
}

double CardMotion::Glide::end() const {
  // A spring's end follows from its physics and not from seconds. With stiffness 100, mass 1 and
  // damping 10, omega is 10, the period about 0.63 s and the damping ratio 0.5.
  if (timing.kind == anim::Timing::Kind::Spring) {
    const double k = timing.stiffness / timing.mass;
    const double omega = std::sqrt(k);
    const double zeta = timing.damping / (2 * std::sqrt(timing.stiffness * timing.mass));
    return start + anim::settlingTime(2 * M_PI / omega, zeta);
  }
  return start + seconds;
}

// Called with the wanted value at each draw, it returns the value to show now. The first call for
// a key creates the glide, and only then does from count; without it the value starts at the
// target and stands still. Later calls with the same target only sample the glide, so a new timing
// or duration takes effect only together with a new target.
double CardMotion::follow(const std::string& key, double target, double now,
                          const anim::Timing& timing, double seconds, std::optional<double> from) {
  auto it = glides_.find(key);
  if (it == glides_.end()) {
    Glide g{from.value_or(target), target, now, seconds, timing};
    it = glides_.emplace(key, g).first;
  } else if (it->second.to != target) {
    Glide& g = it->second;
    // The current position has to be read before the other fields change, since at() computes from
    // them. A glide from 0 to 100 that is turned back at 50 therefore continues from 50 without a
    // jump.
    g.from = g.at(now);
    g.to = target;
    g.start = now;
    g.seconds = seconds;
    g.timing = timing;
  }
  return it->second.at(now);
}

// Returns the times at which the value under this key changed. The first value seen is only
// remembered, so 3, 3, 4, 5 gives two times, and a counter that has just appeared has none.
const std::vector<double>& CardMotion::changes(const std::string& key, long long value,
                                               double now) {
  auto it = counted_.find(key);
  if (it == counted_.end()) return counted_.emplace(key, Counted{value, {}}).first->second.times;
  if (it->second.value != value) {
    it->second.value = value;
    it->second.times.push_back(now);
  }
  return it->second.times;
}

bool CardMotion::moving(double now) const {
  if (looping_ || now < frameUntil_) return true;
  return std::any_of(glides_.begin(), glides_.end(), [now](const auto& g) {
    // A glide whose ends are equal shows no change, so it is left out; otherwise each newly
    // followed value would count as motion until its end.
    return g.second.from != g.second.to && now < g.second.end();
  });
}

// Remembers each result by canvas serial and offered width, because layout asks nested blocks for
// the same size many times. This relies on a block measuring the same for as long as it lives.
Size Block::sizeFor(gfx::Canvas& c, double width) const {
  for (const Measured& m : measured_)
    if (m.canvas == c.serial() && m.width == width) return m.size;
  const Size s = measure(c, width);
  measured_.push_back({c.serial(), width, s});
  return s;
}

namespace {

// ---- Stacks ----

class Stack final : public Block {
 public:
  // One class serves columns and rows; vertical chooses which axis adds up and which takes the
  // largest item.
  Stack(std::vector<Item> items, double spacing, Cross align, bool vertical)
      : items_(std::move(items)), spacing_(spacing), align_(align), vertical_(vertical) {
    // Null blocks are dropped before any measuring, so a caller can pass an absent part and it
    // leaves neither a gap nor its before distance.
    std::erase_if(items_, [](const Item& i) { return !i.block; });
  }

  Size measure(gfx::Canvas& c, double width) const override {
    Size total;
    for (size_t i = 0; i < items_.size(); ++i) {
      // A row offers its items width 0, meaning their natural width, so text inside a row does not
      // wrap; a column passes its own width on.
      const Size s = items_[i].block->sizeFor(c, vertical_ ? width : 0);
      // The first item gets its before distance but no spacing. In a column with spacing 8,
      // heights 20 and 30 and a before of 4 on the second item, the total is 20 + 12 + 30 = 62.
      const double gap = (i ? spacing_ : 0) + items_[i].before;
      if (vertical_) {
        total.w = std::max(total.w, s.w);
        total.h += gap + s.h;
      } else {
        total.w += gap + s.w;
        total.h = std::max(total.h, s.h);
      }
    }
    return total;
  }

  void draw(gfx::Canvas& c, Size size, const Frame& f) const override {
    for (const auto& [block, rect] : layout(c, size)) {
      c.save();
      c.translate(rect.x, rect.y);
      block->draw(c, {rect.w, rect.h}, f);
      c.restore();
    }
  }

  // Drawing moves the canvas, while here the offset is added to origin, so nested buttons report
  // rectangles in the outermost block's coordinates. Both go through layout, which keeps the
  // clickable area on the drawn one.
  void hits(gfx::Canvas& c, Size size, Point origin, std::vector<CardHit>& out) const override {
    for (const auto& [block, rect] : layout(c, size))
      block->hits(c, {rect.w, rect.h}, {origin.x + rect.x, origin.y + rect.y}, out);
  }

 private:
  // Places the items with the same offered widths and gaps as measure; a change to one has to be
  // made in the other, or the items no longer fill the measured size.
  std::vector<std::pair<BlockPtr, Rect>> layout(gfx::Canvas& c, Size size) const {
    std::vector<std::pair<BlockPtr, Rect>> out;
    const Size natural = sizeFor(c, vertical_ ? size.w : 0);
    // A row is centred in the width it gets: 60 of content in 100 starts at 20. A column starts at
    // the top, and spare height stays below it.
    double along = vertical_ ? 0 : (size.w - natural.w) / 2;
    for (size_t i = 0; i < items_.size(); ++i) {
      const Size s = items_[i].block->sizeFor(c, vertical_ ? size.w : 0);
      along += (i ? spacing_ : 0) + items_[i].before;
      const double room = vertical_ ? size.w - s.w : size.h - s.h;
      const double across = align_ == Cross::start ? 0 : align_ == Cross::end ? room : room / 2;
      out.push_back({items_[i].block,
                     vertical_ ? Rect{across, along, s.w, s.h} : Rect{along, across, s.w, s.h}});
      along += vertical_ ? s.h : s.w;
    }
    return out;
  }

  std::vector<Item> items_;
  double spacing_;
  Cross align_;
  bool vertical_;
};

// A block placed inside another size: margins, a fixed width, a least size.
class Wrapper final : public Block {
 public:
  // Each kind reads only its own settings: pad the insets, width just size_.w, least and exact the
  // whole size, fade the opacity. The factory functions below pass neutral values for the rest.
  enum class Kind { pad, width, least, exact, fade, stretch };
  // A null inner block becomes an empty drawing, so the other methods can use inner_ without a
  // check.
  Wrapper(BlockPtr inner, Kind kind, Insets insets, Size size, double opacity)
      : inner_(inner ? std::move(inner) : drawing({}, {})),
        kind_(kind),
        insets_(insets),
        size_(size),
        opacity_(opacity) {}

  Size measure(gfx::Canvas& c, double width) const override {
    switch (kind_) {
      case Kind::pad: {
        // Width 0 means no limit and is handed on as 0. A real width loses the side margins first:
        // 100 with 10 on each side offers 80.
        const double offered = width > 0 ? std::max(0.0, width - insets_.left - insets_.right) : 0;
        const Size s = inner_->sizeFor(c, offered);
        return {s.w + insets_.left + insets_.right, s.h + insets_.top + insets_.bottom};
      }
      case Kind::width:
        return {size_.w, inner_->sizeFor(c, size_.w).h};
      case Kind::least: {
        const Size s = inner_->sizeFor(c, width);
        return {std::max(s.w, size_.w), std::max(s.h, size_.h)};
      }
      case Kind::exact:
        // The content has no say in the reported size; inner() centres it, so larger content
        // sticks out evenly on both sides.
        return size_;
      case Kind::fade:
        return inner_->sizeFor(c, width);
      case Kind::stretch: {
        const Size s = inner_->sizeFor(c, width);
        // Takes the whole offered width but never less than the content needs, so with an offer of
        // 0 it is just the content's size.
        return {std::max(width, s.w), s.h};
      }
    }
    return {};
  }

  void draw(gfx::Canvas& c, Size size, const Frame& f) const override {
    const Rect r = inner(c, size);
    c.save();
    // Multiplying with the canvas's present opacity lets nested fades combine: 0.5 inside 0.5
    // gives 0.25.
    if (kind_ == Kind::fade) c.setOpacity(c.opacity() * opacity_);
    c.translate(r.x, r.y);
    inner_->draw(c, {r.w, r.h}, f);
    c.restore();
  }

  void hits(gfx::Canvas& c, Size size, Point origin, std::vector<CardHit>& out) const override {
    const Rect r = inner(c, size);
    inner_->hits(c, {r.w, r.h}, {origin.x + r.x, origin.y + r.y}, out);
  }

 private:
  // The inner block's rectangle, shared by draw and hits so that both agree. pad removes its
  // margins, width and fade hand over the whole area, and the other kinds centre the content at
  // its measured size.
  Rect inner(gfx::Canvas& c, Size size) const {
    switch (kind_) {
      case Kind::pad:
        return {insets_.left, insets_.top, std::max(0.0, size.w - insets_.left - insets_.right),
                std::max(0.0, size.h - insets_.top - insets_.bottom)};
      case Kind::width:
      case Kind::fade:
        return {0, 0, size.w, size.h};
      case Kind::least:
      case Kind::exact:
      case Kind::stretch: {
        // exact offers the content its own fixed width, even when the area it was given is wider
        // or narrower.
        const Size s = inner_->sizeFor(c, kind_ == Kind::exact ? size_.w : size.w);
        return {(size.w - s.w) / 2, (size.h - s.h) / 2, s.w, s.h};
      }
    }
    return {};
  }

  BlockPtr inner_;
  Kind kind_;
  Insets insets_;
  Size size_;
  double opacity_;
};

// Offered at least `least`, more when `widest` at its natural width and `margin` beside it need it.
class FitWidth final : public Block {
 public:
  FitWidth(BlockPtr inner, BlockPtr widest, double least, double margin)
      : inner_(std::move(inner)), widest_(std::move(widest)), least_(least), margin_(margin) {}
  // The offered width is ignored: this block decides its width itself, and the content is then
  // measured at that width to get the height.
  Size measure(gfx::Canvas& c, double) const override {
    const double w = width(c);
    return {w, inner_->sizeFor(c, w).h};
  }
  void draw(gfx::Canvas& c, Size size, const Frame& f) const override { inner_->draw(c, size, f); }
  void hits(gfx::Canvas& c, Size size, Point origin, std::vector<CardHit>& out) const override {
    inner_->hits(c, size, origin, out);
  }

 private:
  double width(gfx::Canvas& c) const {
    // Rounded up so that the widest part does not lose a fraction of a point: 301.2 with a margin
    // of 40 needs 342, which wins over a least width of 320.
    const double need = widest_ ? std::ceil(widest_->sizeFor(c, 0).w + margin_) : 0;
    return std::max(least_, need);
  }
  BlockPtr inner_, widest_;
  double least_, margin_;
};

// A block of fixed size filled by a painter. Both may be empty, and such a drawing takes no room
// and paints nothing, which is how the wrappers replace a null block.
class Drawing final : public Block {
 public:
  Drawing(Size size, Painter paint) : size_(size), paint_(std::move(paint)) {}
  Size measure(gfx::Canvas&, double) const override { return size_; }
  void draw(gfx::Canvas& c, Size size, const Frame& f) const override {
    if (paint_) paint_(c, size, f);
  }

 private:
  Size size_;
  Painter paint_;
};

// Paints behind and in front of a block without changing its size, so whatever the painters put
// outside the area is not counted in layout.
class Backed final : public Block {
 public:
  Backed(BlockPtr inner, Painter back, Painter front)
      : inner_(inner ? std::move(inner) : drawing({}, {})),
        back_(std::move(back)),
        front_(std::move(front)) {}
  Size measure(gfx::Canvas& c, double width) const override { return inner_->sizeFor(c, width); }
  void draw(gfx::Canvas& c, Size size, const Frame& f) const override {
    if (back_) {
      // Each painter runs between save and restore, so a transform or clip it sets does not reach
      // the inner block.
      c.save();
      back_(c, size, f);
      c.restore();
    }
    inner_->draw(c, size, f);
    if (front_) {
      c.save();
      front_(c, size, f);
      c.restore();
    }
  }
  void hits(gfx::Canvas& c, Size size, Point origin, std::vector<CardHit>& out) const override {
    inner_->hits(c, size, origin, out);
  }

 private:
  BlockPtr inner_;
  Painter back_, front_;
};

// ---- Text ----

class Label final : public Block {
 public:
  enum class Colour { fixed, ink, accent };
  Label(std::string text, gfx::Font font, Colour kind, gfx::Rgba colour, double opacity, bool wraps,
        gfx::Align align)
      : text_(std::move(text)),
        font_(std::move(font)),
        kind_(kind),
        colour_(colour),
        opacity_(opacity),
        wraps_(wraps),
        align_(align) {}

  Size measure(gfx::Canvas& c, double width) const override {
    // One line is tried first, and the text is broken only if it may wrap, a width is offered and
    // the line is too long. An advance of 83.4 counts as 84: it stays on one line when 90 is
    // offered and wraps at 60.
    if (!wraps_ || width <= 0) {
      const gfx::TextMetrics m = c.measure(text_, font_);
      const Size one{std::ceil(m.advance), std::ceil(m.height)};
      if (!wraps_ || width <= 0 || one.w <= width) return one;
    }
    const gfx::TextBlock b = c.measure(text_, font_, gfx::TextBox{width, 0, align_, 1});
    return {std::ceil(b.size.w), std::ceil(b.size.h)};
  }

  void draw(gfx::Canvas& c, Size size, const Frame& f) const override {
    // Ink and accent are looked up in the frame's look at draw time, so those labels follow the
    // look they are drawn with; only a fixed label uses the colour it was built with.
    gfx::Rgba colour = colour_;
    if (kind_ == Colour::ink) colour = f.look.ink(opacity_);
    if (kind_ == Colour::accent) colour = f.look.accent;
    if (!wraps_) {
      c.text(text_, font_, {0, 0, size.w, size.h}, align_, colour);
      return;
    }
    c.text(text_, font_, {0, 0, size.w, size.h}, gfx::TextBox{size.w, 0, align_, 1}, colour);
  }

 private:
  std::string text_;
  gfx::Font font_;
  Colour kind_;
  gfx::Rgba colour_;
  double opacity_;
  bool wraps_;
  gfx::Align align_;
};

class Button final : public Block {
 public:
  Button(BlockPtr face, std::string title, std::function<void()> action, bool isDefault)
      : face_(face ? std::move(face) : drawing({}, {})),
        title_(std::move(title)),
        action_(std::move(action)),
        default_(isDefault) {}
  // The face is measured directly, since sizeFor on the button itself already remembers the
  // result.
  Size measure(gfx::Canvas& c, double width) const override { return face_->measure(c, width); }
  void draw(gfx::Canvas& c, Size size, const Frame& f) const override { face_->draw(c, size, f); }
  void hits(gfx::Canvas& c, Size size, Point origin, std::vector<CardHit>& out) const override {
    // The button lists itself before anything inside its face. TourCardView::click depends on this
    // order when it searches from the back for the innermost button.
    out.push_back({{origin.x, origin.y, size.w, size.h}, title_, action_, default_});
    face_->hits(c, size, origin, out);
  }

 private:
  BlockPtr face_;
  std::string title_;
  std::function<void()> action_;
  bool default_;
};

}  // namespace

BlockPtr column(std::vector<Item> items, double spacing, Cross align) {
  return std::make_shared<Stack>(std::move(items), spacing, align, true);
}
BlockPtr row(std::vector<Item> items, double spacing, Cross align) {
  return std::make_shared<Stack>(std::move(items), spacing, align, false);
}
BlockPtr padded(BlockPtr block, Insets insets) {
  return std::make_shared<Wrapper>(std::move(block), Wrapper::Kind::pad, insets, Size{}, 1);
}
BlockPtr fitWidth(BlockPtr block, BlockPtr widest, double least, double margin) {
  return std::make_shared<FitWidth>(std::move(block), std::move(widest), least, margin);
}

// The height of 0 has no effect: for this kind the height comes from the content measured at the
// fixed width.
BlockPtr fixedWidth(BlockPtr block, double width) {
  return std::make_shared<Wrapper>(std::move(block), Wrapper::Kind::width, Insets{}, Size{width, 0},
                                   1);
}
BlockPtr atLeast(BlockPtr block, Size size) {
  return std::make_shared<Wrapper>(std::move(block), Wrapper::Kind::least, Insets{}, size, 1);
}
BlockPtr framed(BlockPtr block, Size size) {
  return std::make_shared<Wrapper>(std::move(block), Wrapper::Kind::exact, Insets{}, size, 1);
}
BlockPtr faded(BlockPtr block, double opacity) {
  return std::make_shared<Wrapper>(std::move(block), Wrapper::Kind::fade, Insets{}, Size{},
                                   opacity);
}
BlockPtr stretched(BlockPtr block) {
  return std::make_shared<Wrapper>(std::move(block), Wrapper::Kind::stretch, Insets{}, Size{}, 1);
}
BlockPtr drawing(Size size, Painter paint) {
  return std::make_shared<Drawing>(size, std::move(paint));
}
BlockPtr backed(BlockPtr block, Painter back, Painter front) {
  return std::make_shared<Backed>(std::move(block), std::move(back), std::move(front));
}

BlockPtr label(std::string text, gfx::Font font, gfx::Rgba colour, bool wraps, gfx::Align align) {
  return std::make_shared<Label>(std::move(text), std::move(font), Label::Colour::fixed, colour, 1,
                                 wraps, align);
}
BlockPtr inkLabel(std::string text, gfx::Font font, double opacity, bool wraps, gfx::Align align) {
  return std::make_shared<Label>(std::move(text), std::move(font), Label::Colour::ink, gfx::Rgba{},
                                 opacity, wraps, align);
}
BlockPtr accentLabel(std::string text, gfx::Font font) {
  return std::make_shared<Label>(std::move(text), std::move(font), Label::Colour::accent,
                                 gfx::Rgba{}, 1, false, gfx::Align::Center);
}

BlockPtr cardTitle(std::string text) {
  // Titles wrap only where a card is too narrow for them; they are never run through the
  // no-break rule.
  return inkLabel(std::move(text), cardFont(19, gfx::Font::Weight::Semibold), 1, true);
}
// Unlike titles, body text and hints go through keysTogether before they are measured, so the
// wrapping works on the text that is drawn.
BlockPtr cardBody(std::string text) {
  return inkLabel(tour::keysTogether(text), cardFont(13), 0.6, true);
}
BlockPtr hintLine(std::string text) {
  return inkLabel(tour::keysTogether(text), cardFont(11.5), 0.55, true);
}

BlockPtr button(BlockPtr face, std::string title, std::function<void()> action, bool isDefault) {
  return std::make_shared<Button>(std::move(face), std::move(title), std::move(action), isDefault);
}

BlockPtr skipButton(std::string title, std::function<void()> action) {
  // The face gets a copy of the title; it has to be built before the next line moves the title
  // into the button.
  BlockPtr face = inkLabel(title, cardFont(12), 0.45, false);
  return button(std::move(face), std::move(title), std::move(action));
}

// The only button made here that is marked as default, which is what returnKey looks for. The
// accent is read from the frame's look when the capsule is painted.
BlockPtr primaryButton(std::string title, std::function<void()> action) {
  BlockPtr text = label(title, cardFont(14, gfx::Font::Weight::Semibold), gfx::kWhite, false);
  BlockPtr face =
      backed(padded(std::move(text), {10, 22, 10, 22}), [](gfx::Canvas& c, Size s, const Frame& f) {
        c.fill(gfx::Path().capsule({0, 0, s.w, s.h}), f.look.accent);
      });
  return button(std::move(face), std::move(title), std::move(action), true);
}

// ---- Shadows ----

namespace {

// Draws only the shadow of a rounded shape, set in by the margin on each side so that the blur has
// room inside the picture.
class ShadowPicture final : public gfx::View {
 public:
  ShadowPicture(Size shape, double margin, double radius, gfx::Rgba colour, double sigma)
      : shape_(shape), margin_(margin), radius_(radius), colour_(colour), sigma_(sigma) {}
  void draw(gfx::Canvas& c, double) const override {
    c.shadow(gfx::Path::ofContinuous({margin_, margin_, shape_.w, shape_.h}, radius_), colour_,
             sigma_);
  }
  Size idealSize(double) const override { return {shape_.w + 2 * margin_, shape_.h + 2 * margin_}; }

 private:
  Size shape_;
  double margin_, radius_;
  gfx::Rgba colour_;
  double sigma_;
};

}  // namespace

// Renders the shadow into a picture and places that picture, shifted down by dy. When no picture
// can be made, it draws the same shadow straight onto the canvas.
void softShadow(gfx::Canvas& c, const Rect& r, double radius, gfx::Rgba colour, double sigma,
                double dy) {
  // Three times sigma leaves room for the blur to fade out, and one more point covers the edge: a
  // sigma of 8 gives a margin of 25.
  const double margin = std::ceil(3 * sigma + 1);
  const ShadowPicture view({r.w, r.h}, margin, radius, colour, sigma);
  const plat::Image picture = c.picture(view, view.idealSize(0), 0);
  if (picture.isNull()) {
    c.save();
    c.translate(0, dy);
    c.shadow(gfx::Path::ofContinuous(r, radius), colour, sigma);
    c.restore();
    return;
  }
  // The margin is taken off again here, so the shape inside the picture lands on r: with r.x at
  // 100 and a margin of 25 the picture starts at 75.
  c.image(picture, {r.x - margin, r.y - margin + dy, r.w + 2 * margin, r.h + 2 * margin});
}

// ---- The hosted card ----

TourCardView::TourCardView(gfx::Canvas& measuring, Build build, CardLook look)
    : measuring_(measuring),
      build_(std::move(build)),
      look_(look),
      motion_(std::make_shared<CardMotion>()) {}

// The card is asked for anew at each draw and laid out at its natural size. Whatever has to last
// from one draw to the next is therefore kept in the view's motion_ and first_, not in the blocks.
void TourCardView::draw(gfx::Canvas& canvas, double now) const {
  const BlockPtr card = build_();
  if (!card) return;
  const Size size = card->sizeFor(canvas, 0);
  const Frame f{look_, now, *motion_};
  motion_->beginDraw();
  card->draw(canvas, size, f);
  // Set only once a card was really drawn; a null card returns earlier and leaves moving() waiting
  // for its first picture.
  first_->drawn = true;
}

// Before the first draw it reports motion for up to kFirstDrawWait, counted from the first time it
// is asked, so a caller that draws only while something moves still gets to the first picture.
// After that the wait is over even if nothing was drawn, and the glides decide.
bool TourCardView::moving(double now) const {
  if (!first_->drawn) {
    if (!first_->asked) first_->asked = now;
    if (now - *first_->asked < kFirstDrawWait) return true;
  }
  return motion_->moving(now);
}

Size TourCardView::idealSize(double width) const {
  const BlockPtr card = build_();
  return card ? card->measure(measuring_, width) : Size{};
}

// Lays the card out again on the measuring canvas. The size passed in has to be the one the card
// is shown at, or the rectangles do not match the picture.
std::vector<CardHit> TourCardView::hits(Size size) const {
  std::vector<CardHit> out;
  if (const BlockPtr card = build_()) card->hits(measuring_, size, {0, 0}, out);
  return out;
}

// Runs at most one action and tells whether there was one. A button without an action is passed
// over, so an enclosing button under the same point can still take the click.
bool TourCardView::click(Point at, Size size) const {
  const std::vector<CardHit> all = hits(size);
  // The innermost (last listed) button under the point.
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if (it->rect.contains(at) && it->action) {
      it->action();
      return true;
    }
  return false;
}

// Finds a button by its exact title instead of its position. If several share the title, the first
// listed one with an action runs, and an outer button is listed before those inside it.
bool TourCardView::press(const std::string& title, Size size) const {
  for (const CardHit& h : hits(size))
    if (h.title == title && h.action) {
      h.action();
      return true;
    }
  return false;
}

// With more than one default button, the first listed one that has an action answers the key.
bool TourCardView::returnKey(Size size) const {
  for (const CardHit& h : hits(size))
    if (h.isDefault && h.action) {
      h.action();
      return true;
    }
  return false;
}

namespace {

// Three blocks across the width offered: one at each end and one midway between them.
class Spread final : public Block {
 public:
  // All three blocks must be present: unlike Stack, this class uses its parts without checking for
  // null.
  Spread(BlockPtr left, BlockPtr middle, BlockPtr right)
      : parts_{std::move(left), std::move(middle), std::move(right)} {}
  Size measure(gfx::Canvas& c, double width) const override {
    double w = 0, h = 0;
    for (const BlockPtr& p : parts_) {
      const Size s = p->sizeFor(c, 0);
      w += s.w;
      h = std::max(h, s.h);
    }
    // The least width is the three natural widths side by side with no gap, so any space between
    // them comes from a wider offer.
    return {std::max(width, w), h};
  }
  void draw(gfx::Canvas& c, Size size, const Frame& f) const override {
    for (const auto& [block, r] : placed(c, size)) {
      c.save();
      c.translate(r.x, r.y);
      block->draw(c, r.size(), f);
      c.restore();
    }
  }
  void hits(gfx::Canvas& c, Size size, Point origin, std::vector<CardHit>& out) const override {
    for (const auto& [block, r] : placed(c, size))
      block->hits(c, r.size(), {origin.x + r.x, origin.y + r.y}, out);
  }

 private:
  std::vector<std::pair<BlockPtr, Rect>> placed(gfx::Canvas& c, Size size) const {
    const Size l = parts_[0]->sizeFor(c, 0), m = parts_[1]->sizeFor(c, 0),
               r = parts_[2]->sizeFor(c, 0);
    // The spare width is split into two equal gaps. For 300 with parts of 50, 80 and 70 each gap
    // is 50, so the middle part starts at 100 and the right one at 230; the middle part's centre
    // is then at 140, not at 150, because the side parts differ in width.
    const double gap = (size.w - l.w - m.w - r.w) / 2;
    return {{parts_[0], {0, (size.h - l.h) / 2, l.w, l.h}},
            {parts_[1], {l.w + gap, (size.h - m.h) / 2, m.w, m.h}},
            {parts_[2], {size.w - r.w, (size.h - r.h) / 2, r.w, r.h}}};
  }
  std::vector<BlockPtr> parts_;
};

}  // namespace

BlockPtr spread(BlockPtr left, BlockPtr middle, BlockPtr right) {
  return std::make_shared<Spread>(std::move(left), std::move(middle), std::move(right));
}

}  // namespace vemble::tourdraw
