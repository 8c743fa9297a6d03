#pragma once

// The tour cards' shape and their text and buttons. A card is a tree of blocks built from the
// tour's model as it is at each draw: each block measures itself for the width it is offered and
// draws into the size it asked for, and a button block names a region that runs an action when
// clicked. `TourCardView` hosts one card in a panel; what moves on a card (key presses, flashes,
// the done tick, the dots) is kept in its `CardMotion` between draws.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "anim/Curves.h"
#include "base/Geometry.h"
#include "platform/Canvas.h"

namespace vemble::tourdraw {

// The card's colours: ink is white on the dark look and the label colour on the light one.
struct CardLook {
  bool dark = false;
  gfx::Rgba accent = gfx::Rgba::rgb8(0, 122, 255);
  bool reduceMotion = false;
  gfx::Rgba ink(double opacity = 1) const;
};

// The system font of the cards at a size and weight.
gfx::Font cardFont(double size, gfx::Font::Weight weight = gfx::Font::Weight::Regular);

inline const gfx::Rgba kSystemGreen = gfx::Rgba::rgb8(52, 199, 89);
inline const gfx::Rgba kSystemOrange = gfx::Rgba::rgb8(255, 149, 0);
inline const gfx::Rgba kSystemRed = gfx::Rgba::rgb8(255, 59, 48);

// Values that glide between draws, each under a name the blocks choose, and the times of events
// the blocks count (a celebration). Kept by the card's view while it shows one step.
class CardMotion {
 public:
  // The value of `key` at `now` as it follows `target`: a new target starts a glide from where the
  // value stands along `timing` over `seconds` (springs keep their own time). The first call
  // starts at `from` when given, else at the target.
  double follow(const std::string& key, double target, double now, const anim::Timing& timing,
                double seconds, std::optional<double> from = std::nullopt);
  // The times `key` took a new value (the first value seen counts as none).
  const std::vector<double>& changes(const std::string& key, long long value, double now);
  // When `key` was first asked for: the time a part of the card came on screen.
  double firstSeen(const std::string& key, double now) {
    return seen_.emplace(key, now).first->second;
  }
  // Forgets when `key` was first seen: a part that left the card starts again when it comes back.
  void forget(const std::string& key) { seen_.erase(key); }
  // Whether a glide runs at `now`: the host keeps drawing frames while it does.
  bool moving(double now) const;
  // Asks for frames until `until` (flashes that no glide covers).
  void keepDrawing(double until) { frameUntil_ = std::max(frameUntil_, until); }
  // A picture that loops for as long as it shows asks for frames at every draw: the frames go on
  // however late the last one came.
  void keepLooping() { looping_ = true; }
  // A draw begins: a loop no longer drawn asks for nothing.
  void beginDraw() { looping_ = false; }

 private:
  struct Glide {
    double from = 0, to = 0, start = 0, seconds = 0;
    anim::Timing timing;
    double at(double now) const;
    double end() const;
  };
  struct Counted {
    long long value = 0;
    std::vector<double> times;
  };
  std::map<std::string, Glide> glides_;
  std::map<std::string, Counted> counted_;
  std::map<std::string, double> seen_;
  double frameUntil_ = 0;
  bool looping_ = false;
};

// What a block draws with: the look, the time and the card's motion.
struct Frame {
  const CardLook& look;
  double now = 0;
  CardMotion& motion;
};

// A clickable region of a card and what it runs.
struct CardHit {
  Rect rect;
  std::string title;
  std::function<void()> action;
  bool isDefault = false;  // Return presses it
};

class Block {
 public:
  virtual ~Block() = default;
  // The size it takes when offered `width` (0: as wide as it wants).
  virtual Size measure(gfx::Canvas& c, double width) const = 0;
  // Draws into {0, 0, size} (a size measure answered) from the canvas's origin.
  virtual void draw(gfx::Canvas& c, Size size, const Frame& f) const = 0;
  // measure, remembered per canvas and width: layouts ask their children more than once.
  Size sizeFor(gfx::Canvas& c, double width) const;
  // Its buttons at `origin`.
  virtual void hits(gfx::Canvas& c, Size size, Point origin, std::vector<CardHit>& out) const {
    (void)c, (void)size, (void)origin, (void)out;
  }

 private:
  struct Measured {
    uint64_t canvas;  // its serial: a later canvas may take a freed one's address
    double width;
    Size size;
  };
  mutable std::vector<Measured> measured_;
};
using BlockPtr = std::shared_ptr<const Block>;

// ---- Layout ----

enum class Cross { start, center, end };

// A child of a stack with the margin before it (above in a column, left in a row).
struct Item {
  BlockPtr block;
  double before = 0;
};
// Children one under another, centred, `spacing` apart; each is offered the column's width.
BlockPtr column(std::vector<Item> items, double spacing = 0, Cross align = Cross::center);
// Children side by side at their natural widths, `spacing` apart.
BlockPtr row(std::vector<Item> items, double spacing = 0, Cross align = Cross::center);
// Margins around a block.
struct Insets {
  double top = 0, left = 0, bottom = 0, right = 0;
};
BlockPtr padded(BlockPtr block, Insets insets);
// Offered exactly `width`, whatever the parent offers.
BlockPtr fixedWidth(BlockPtr block, double width);
// Offered `least`, or more when `widest` (a part of `block`) at its natural width with `margin`
// (the room around it) would not fit.
BlockPtr fitWidth(BlockPtr block, BlockPtr widest, double least, double margin);
// At least `size`, its content centred.
BlockPtr atLeast(BlockPtr block, Size size);
// Exactly `size`, the content centred in it.
BlockPtr framed(BlockPtr block, Size size);
BlockPtr faded(BlockPtr block, double opacity);
// A drawing of a fixed size.
using Painter = std::function<void(gfx::Canvas&, Size, const Frame&)>;
BlockPtr drawing(Size size, Painter paint);
// A block over a drawing of its own size; `front` draws over it instead.
BlockPtr backed(BlockPtr block, Painter back, Painter front = {});
// A block as wide as offered, its content centred (the content's height).
BlockPtr stretched(BlockPtr block);
// Three blocks across the width offered, each centred on the row's height: one at each end and
// one midway between them (an empty block for none).
BlockPtr spread(BlockPtr left, BlockPtr middle, BlockPtr right);

// ---- Text ----

// A text: on one line as wide as it is, or wrapped to the width offered (never cut).
BlockPtr label(std::string text, gfx::Font font, gfx::Rgba colour, bool wraps,
               gfx::Align align = gfx::Align::Center);
// Same, coloured by the look at draw time.
BlockPtr inkLabel(std::string text, gfx::Font font, double opacity, bool wraps,
                  gfx::Align align = gfx::Align::Center);
BlockPtr accentLabel(std::string text, gfx::Font font);

BlockPtr cardTitle(std::string text);
BlockPtr cardBody(std::string text);
BlockPtr hintLine(std::string text);

// ---- Buttons ----

BlockPtr button(BlockPtr face, std::string title, std::function<void()> action,
                bool isDefault = false);
BlockPtr skipButton(std::string title, std::function<void()> action);
// The filled accent capsule; Return presses it while its card has the keys.
BlockPtr primaryButton(std::string title, std::function<void()> action);

// ---- The hosted card ----

// One card in a panel: rebuilds its blocks from the model at every measure, draw and click, so
// it always shows the model as it is. Text is measured on `measuring` (the panels' measuring
// canvas), which must outlive the view.
class TourCardView final : public gfx::View {
 public:
  using Build = std::function<BlockPtr()>;
  TourCardView(gfx::Canvas& measuring, Build build, CardLook look);

  void draw(gfx::Canvas& canvas, double now) const override;
  Size idealSize(double width) const override;
  // The buttons of the card laid out at `size`, in its points.
  std::vector<CardHit> hits(Size size) const;
  // Runs the button under the point; false when there is none.
  bool click(Point at, Size size) const;
  // Runs the button titled `title`; false when the card has none.
  bool press(const std::string& title, Size size) const;
  // Return: runs the default button; false when the card shows none.
  bool returnKey(Size size) const;
  // Whether something on the card still moves at `now` (draw again on the next frame). Until its
  // first draw it cannot tell, and a real desktop draws a panel a while after it is asked to (a
  // window fading in without a compositor only from half its opacity on): so it asks for frames
  // until it has been drawn, for at most kFirstDrawWait seconds.
  bool moving(double now) const;
  static constexpr double kFirstDrawWait = 2;
  void setLook(CardLook look) { look_ = look; }
  const CardLook& look() const { return look_; }

 private:
  gfx::Canvas& measuring_;
  Build build_;
  CardLook look_;
  std::shared_ptr<CardMotion> motion_;
  struct FirstDraw {
    bool drawn = false;
    std::optional<double> asked;  // when moving() was first asked
  };
  std::shared_ptr<FirstDraw> first_ = std::make_shared<FirstDraw>();
};

// The soft shadow of a continuous rounded rectangle, `dy` lower, blurred by `sigma`: drawn on a
// small picture of its own, since a shadow on the whole surface blurs all of it.
void softShadow(gfx::Canvas& c, const Rect& r, double radius, gfx::Rgba colour, double sigma,
                double dy);

// Ease in and out, for the glides that are not springs.
anim::Timing easeInOut();

}  // namespace vemble::tourdraw
