// The runs-itself card and its tiles' drawings.
#include "onboarding/draw/RunsItselfCard.h"

#include "onboarding/core/CoachLayout.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "onboarding/core/CardLoops.h"
#include "onboarding/draw/ProgressDots.h"
#include "platform/Symbols.h"

namespace vemble::tourdraw {

namespace {

// Builds a card of four tiles in two rows, each tile a coloured panel with a looping drawing above
// a title and a line. featureOf turns a name into a record of loop, paint function and tint; panel
// picks the loop time and hands it to the paint function. The paint functions keep no state: what
// they draw follows from size, time and tint, so the same code serves the running card and a
// single fixed frame. They set opacity and transforms between save and restore, so one piece's
// changes don't reach the next.
const gfx::Rgba kBlue = gfx::Rgba::rgb8(0, 122, 255);
const gfx::Rgba kPink = gfx::Rgba::rgb8(255, 45, 85);
constexpr double kTileWidth = 246, kPanelHeight = 96, kTilePad = 10;

// A name with no entry gives an empty function, so a caller may leave an action out of the map.
std::function<void()> tileAction(const CardActions& actions, const std::string& name) {
  auto it = actions.find(name);
  return it == actions.end() ? std::function<void()>{} : it->second;
}

// A colour with its saturation scaled about its luminance.
gfx::Rgba saturated(gfx::Rgba c, double s) {
  // Each channel moves towards the luminance: s of 1 keeps the colour, 0 gives a grey of equal
  // luminance. Pure red (1, 0, 0) at 0.5 has l = 0.2126 and becomes about (0.606, 0.106, 0.106).
  // Alpha is left alone.
  const double l = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
  return {l + s * (c.r - l), l + s * (c.g - l), l + s * (c.b - l), c.a};
}

// The symbol is placed by its centre, not its corner, so callers can scale or turn it about the
// same point.
void glyph(gfx::Canvas& c, std::string_view name, Point centre, double side, gfx::Rgba colour,
           gfx::Font::Weight weight = gfx::Font::Weight::Semibold) {
  gfx::SymbolStyle style;
  style.glyph = colour;
  style.weight = weight;
  gfx::drawSymbol(c, name, {centre.x - side / 2, centre.y - side / 2, side, side}, style);
}

// Scales about a point for what is drawn until the matching restore.
void scaledAbout(gfx::Canvas& c, Point p, double k) {
  // The last translate acts first on a drawn point, so p itself stays put. With p.x = 10 and k =
  // 0.5, x = 14 becomes 4, then 2, then 12. The caller must save before and restore after, as
  // nothing is undone here.
  c.translate(p.x, p.y);
  c.scale(k, k);
  c.translate(-p.x, -p.y);
}

// A schematic window: three dots, a bold line and two faint ones on white.
void miniWindow(gfx::Canvas& c, const Rect& r, gfx::Rgba tint) {
  c.fill(gfx::Path::ofContinuous(r, 7), gfx::kWhite);
  for (int i = 0; i < 3; ++i)
    c.fill(gfx::Path::ofEllipse({r.x + 5 + 6.5 * i, r.y + 3.5, 4, 4}), tint.withAlpha(0.35));
  // Each line starts 3.5 points below the one before, so the tops lie 11, 18.5 and 25 points under
  // the window's top. Widths are shares of the window's, heights are fixed: the last line ends at
  // 28, which a window must be taller than.
  double y = r.y + 11;
  const struct {
    double width, height, alpha;
  } lines[] = {{0.55, 4, 1}, {0.68, 3, 0.3}, {0.42, 3, 0.3}};
  for (const auto& l : lines) {
    c.fill(gfx::Path().capsule({r.x + 6, y, l.width * r.w, l.height}), tint.withAlpha(l.alpha));
    y += l.height + 3.5;
  }
}

// An application's icon: on this desktop the named symbol on a white rounded square, since the
// system applications it stands for are not there.
void appIcon(gfx::Canvas& c, Point centre, double size, std::string_view name, gfx::Rgba tint) {
  // The white square is smaller than the size asked for, so a 34-point icon paints a square of
  // 28.56 with a symbol of 15.3. Whatever is hung on its corner has to reckon with the smaller
  // side.
  const double side = 0.84 * size;
  c.fill(
      gfx::Path::ofContinuous({centre.x - side / 2, centre.y - side / 2, side, side}, 0.24 * size),
      gfx::kWhite);
  glyph(c, name, centre, 0.45 * size, tint);
}

void drawFreeze(gfx::Canvas& c, Size s, double t, gfx::Rgba tint) {
  const char* glyphs[] = {"safari", "photo", "scribble"};
  const tour::FreezeFrame f = tour::freezeFrame(t, 3);
  const double top = (s.h - (34 + 11 + 11)) / 2;
  const double left = (s.w - (3 * 34 + 2 * 12)) / 2;
  // Icon centres are 46 apart, the icon's 34 plus the gap of 12. The glyph list, the count given
  // to freezeFrame and this loop must keep the same length.
  for (int i = 0; i < 3; ++i) {
    const tour::FreezeApp& a = f.apps[i];
    const Point centre{left + 17 + 46.0 * i, top + 17};
    c.save();
    // Multiplying by the canvas's own opacity keeps a fade already set by the caller. The restore
    // comes before the badge, so a dimmed icon doesn't dim its snowflake.
    c.setOpacity(c.opacity() * a.opacity);
    appIcon(c, centre, 34, glyphs[i], saturated(tint, a.saturation));
    c.restore();
    if (a.badgeOpacity <= 0) continue;
    // On the icon's top right corner, 4 points further out.
    const double half = 0.42 * 34;
    // The offset is taken from the white square's edge, 14.28 from the centre for a 34-point icon.
    // Going in by the badge's radius of 8 and out by 4 puts its centre 10.28 to the right and
    // 10.28 up.
    const Point b{centre.x + half - 8 + 4, centre.y - half + 8 - 4};
    c.save();
    c.setOpacity(c.opacity() * a.badgeOpacity);
    scaledAbout(c, b, a.badgeScale);
    c.fill(gfx::Path::ofEllipse({b.x - 8, b.y - 8, 16, 16}), gfx::kWhite);
    glyph(c, "snowflake", b, 10, kBlue, gfx::Font::Weight::Bold);
    c.restore();
  }
  const gfx::Font font = cardFont(9, gfx::Font::Weight::Semibold);
  const double word = 40;
  const double y = top + 34 + 11;
  // The word, a gap of 6 and the bar are centred together as one 136-point row; the word is set
  // right so it stays next to the bar.
  const double x = (s.w - (word + 6 + 90)) / 2;
  c.text("Memory", font, {x, y, word, 11}, gfx::Align::Right, gfx::kWhite.withAlpha(0.85));
  const Rect bar{x + word + 6, y + 3, 90, 5};
  c.fill(gfx::Path().capsule(bar), gfx::kWhite.withAlpha(0.3));
  // memoryWidth is used directly as points, not as a share, so it has to be read against the
  // 90-point track under it.
  c.fill(gfx::Path().capsule({bar.x, bar.y, f.memoryWidth, bar.h}), gfx::kWhite);
}

void drawRestart(gfx::Canvas& c, Size s, double t, gfx::Rgba tint) {
  const tour::RestartFrame f = tour::restartFrame(t);
  // Three windows of 52 with gaps of 9 make 174, hence the step of 61 between their left edges.
  const double left = (s.w - (3 * 52 + 2 * 9)) / 2, top = (s.h - 40) / 2;
  for (int i = 0; i < 3; ++i) {
    const Rect r{left + 61.0 * i, top, 52, 40};
    c.save();
    c.setOpacity(c.opacity() * f.opacity[i]);
    // Scaling about the window's own centre lets it shrink or grow in place without shifting its
    // neighbours.
    scaledAbout(c, r.center(), f.scale[i]);
    miniWindow(c, r, tint);
    c.restore();
  }
  // The arrow is drawn after the windows, so it lies over them. Leaving early is fine because the
  // canvas has been restored by then.
  if (f.arrowOpacity <= 0) return;
  c.save();
  c.setOpacity(c.opacity() * f.arrowOpacity);
  // The origin moves to the panel's middle before the turn and the glyph is centred on it, so the
  // arrow spins on the spot instead of circling the panel's corner.
  c.translate(s.w / 2, s.h / 2);
  c.rotate(f.arrowDegrees);
  glyph(c, "arrow.clockwise", {0, 0}, 28, gfx::kWhite, gfx::Font::Weight::Bold);
  c.restore();
}

void drawPinned(gfx::Canvas& c, Size s, double t, gfx::Rgba tint) {
  const tour::PinnedFrame f = tour::pinnedFrame(t);
  // Two frames of 72 and a gap of 14 make 158 across, and the step between left edges is 86.
  const double left = (s.w - (2 * 72 + 14)) / 2, top = (s.h - 58) / 2;
  const gfx::Font number = cardFont(8.5, gfx::Font::Weight::Bold);
  for (int i = 0; i < 2; ++i) {
    const Rect r{left + 86.0 * i, top, 72, 58};
    gfx::Stroke edge;
    edge.width = 2;
    // The stroke is 2 wide and runs along its path's middle, so insetting by 1 keeps its outer
    // edge on the frame's bounds.
    c.stroke(gfx::Path::ofContinuous({r.x + 1, r.y + 1, r.w - 2, r.h - 2}, 8), edge,
             gfx::kWhite.withAlpha(f.borderAlpha(i)));
    const Rect badge{r.x + 5, r.y + 5, 14, 14};
    c.fill(gfx::Path::ofEllipse(badge), gfx::kWhite.withAlpha(f.badgeAlpha(i)));
    c.text(std::to_string(i + 1), number, badge, gfx::Align::Center, tint);
  }
  // The icon's position is an offset from the panel's centre, and it is drawn last so that it
  // passes over both frames.
  appIcon(c, {s.w / 2 + f.iconX, s.h / 2 + f.iconY}, 32, "music.note", tint);
}

void drawLinks(gfx::Canvas& c, Size s, double t, gfx::Rgba tint) {
  const tour::LinksFrame f = tour::linksFrame(t);
  const Point mid{s.w / 2, s.h / 2};
  // Positions are written as an offset of the window's centre from the panel's, less half its
  // size. This window ends 1 point left of the middle and the second starts 4 points left of it,
  // so the two overlap by 3.
  const Rect first{mid.x - 36 - 35, mid.y + 4 - 25, 70, 50};
  miniWindow(c, first, tint);
  const gfx::Font link = cardFont(8.5, gfx::Font::Weight::Bold);
  const double linkWidth = 18;
  // The word sits 7 points above the window's bottom edge. Its width is a fixed 18, not measured,
  // and the underline uses the same figure.
  const Rect word{first.x + 8, first.maxY() - 7 - 11, linkWidth, 11};
  c.text("link", link, word, gfx::Align::Left, kBlue);
  c.fill(gfx::Path::ofRect({word.x, word.maxY() - 1, linkWidth, 0.8}), kBlue);
  // The second window comes after the first and before the pointer, so it covers the one and stays
  // under the other. Its shadow is inside the same save, and so fades and scales with it.
  if (f.window > 0) {
    const Rect second{mid.x + 34 - 38, mid.y - 4 - 27, 76, 54};
    c.save();
    c.setOpacity(c.opacity() * f.window);
    scaledAbout(c, second.center(), f.windowScale);
    c.shadow(gfx::Path::ofContinuous({second.x, second.y + 2, second.w, second.h}, 7),
             gfx::kBlack.withAlpha(0.15), 2);
    miniWindow(c, second, tint);
    glyph(c, "globe", {second.midX(), second.midY() + 7}, 16, tint);
    c.restore();
  }
  const Point tip{mid.x + f.pointerX, mid.y + f.pointerY};
  c.save();
  c.setOpacity(c.opacity() * f.pointerOpacity);
  scaledAbout(c, tip, f.pointerScale);
  // The white copy is 2 points larger and shifted by 1, so its left and top bounds match the black
  // one's and it shows as a rim on the right and bottom. Swapping the two calls would hide the
  // black pointer's edges.
  glyph(c, "cursorarrow", {tip.x + 1, tip.y + 1}, 18, gfx::kWhite);
  glyph(c, "cursorarrow", tip, 16, gfx::kBlack);
  c.restore();
}

// What sets one tile's drawing apart from another's. The tint both fills the panel and colours the
// symbols on the white shapes, so the two match.
struct Feature {
  const char* name;
  tour::LoopSpec loop;
  void (*paint)(gfx::Canvas&, Size, double, gfx::Rgba);
  gfx::Rgba tint;
};

// Any name other than the first three, a misspelt one included, gives the freeze feature.
Feature featureOf(const std::string& which) {
  if (which == "restart") return {"restart", tour::kRestartLoop, drawRestart, kSystemGreen};
  if (which == "pinned") return {"pinned", tour::kPinnedLoop, drawPinned, kPink};
  if (which == "links") return {"links", tour::kLinksLoop, drawLinks, kSystemOrange};
  return {"freeze", tour::kFreezeLoop, drawFreeze, kBlue};
}

// The tile's coloured panel with its drawing, at the loop's position now (or at `position`).
BlockPtr panel(const Feature& feature, std::optional<double> position) {
  // The feature and position are captured by value, since the drawing runs long after the caller's
  // temporary Feature is gone.
  return drawing({kTileWidth - 2 * kTilePad, kPanelHeight},
                 [feature, position](gfx::Canvas& c, Size s, const Frame& f) {
                   const gfx::Path shape = gfx::Path::ofContinuous({0, 0, s.w, s.h}, 12);
                   c.fill(shape, feature.tint);
                   // The still frame is the default. A given position wins even with reduced
                   // motion; otherwise the clock drives the loop unless motion is reduced.
                   // keepLooping is called in the running case alone, so fixed and still pictures
                   // don't ask to go on.
                   double t = feature.loop.still;
                   if (position) {
                     t = *position;
                   } else if (!f.look.reduceMotion) {
                     t = tour::loopPosition(f.now, feature.loop.period, feature.loop.still, false);
                     f.motion.keepLooping();
                   }
                   c.save();
                   // The clip keeps moving pieces inside the rounded panel, and the restore lifts
                   // it again for what is drawn next.
                   c.clip(shape);
                   feature.paint(c, s, t, feature.tint);
                   c.restore();
                 });
}

// A tile: its panel, title and line; drawn at the height its row gives it.
class Tile final : public Block {
 public:
  // The panel and both labels share one left-aligned column. The panel gets no position, so it
  // follows the clock.
  Tile(Feature feature, std::string title, std::string line)
      : content_(
            column({{panel(feature, std::nullopt)},
                    {inkLabel(std::move(title), cardFont(13, gfx::Font::Weight::Semibold), 1, false,
                              gfx::Align::Left),
                     8},
                    {inkLabel(std::move(line), cardFont(11.5), 0.65, true, gfx::Align::Left), 8}},
                   0, Cross::start)) {}
  Size measure(gfx::Canvas& c, double) const override {
    // The width offered is ignored: the content is measured at 226, the tile's 246 less 10 on
    // either side. draw measures at the same width, so the line wraps the same way in both.
    const Size s = content_->sizeFor(c, kTileWidth - 2 * kTilePad);
    return {kTileWidth, s.h + 2 * kTilePad};
  }
  void draw(gfx::Canvas& c, Size size, const Frame& f) const override {
    // The background fills the height given, while the content keeps its own height at the top. In
    // a row the shorter tile thus has spare room at its foot.
    c.fill(gfx::Path::ofContinuous({0, 0, size.w, size.h}, 16), f.look.ink(0.05));
    const Size s = content_->sizeFor(c, kTileWidth - 2 * kTilePad);
    c.save();
    c.translate(kTilePad, kTilePad);
    content_->draw(c, s, f);
    c.restore();
  }

 private:
  BlockPtr content_;
};

// Two tiles side by side, both as tall as the taller.
class TileRow final : public Block {
 public:
  TileRow(BlockPtr a, BlockPtr b) : a_(std::move(a)), b_(std::move(b)) {}
  Size measure(gfx::Canvas& c, double) const override {
    // The row is 504 wide, which fits in the 516 that the 560-point card leaves between its side
    // paddings. A change to the tile width, this gap or the padding has to keep that so.
    return {2 * kTileWidth + 12,
            std::max(a_->sizeFor(c, kTileWidth).h, b_->sizeFor(c, kTileWidth).h)};
  }
  void draw(gfx::Canvas& c, Size size, const Frame& f) const override {
    a_->draw(c, {kTileWidth, size.h}, f);
    c.save();
    c.translate(kTileWidth + 12, 0);
    b_->draw(c, {kTileWidth, size.h}, f);
    c.restore();
  }

 private:
  BlockPtr a_, b_;
};

}  // namespace

BlockPtr runsItselfCard(const tour::CoachModel& model, const RunsItselfFacts& facts,
                        const CardActions& actions) {
  auto tile = [](const char* which, std::string title, std::string line) {
    return std::make_shared<Tile>(featureOf(which), std::move(title), std::move(line));
  };
  // Two rows 12 points apart, the same as the gap between the tiles in a row. linksOn changes only
  // the wording of the last tile; its drawing stays the same.
  BlockPtr tiles =
      column({{std::make_shared<TileRow>(
                  tile("freeze", "Dodar Idovav", "Idle apps elsewhere pause to save memory."),
                  tile("restart", "Survives restarts", "Every window returns to its project."))},
              {std::make_shared<TileRow>(
                   tile("pinned", "Pinned apps", "Music and menu bar apps go everywhere."),
                   tile("links", "Links stay in the project",
                        facts.linksOn
                            ? "Links open in the workspace you're in."
                            : "Turn it on in Settings to open links in the workspace you're in.")),
               12}});
  BlockPtr foot = spread(skipButton("Skip tour", tileAction(actions, "skip")), progressDots(model),
                         primaryButton("Next", tileAction(actions, "next")));
  return fixedWidth(padded(column({{inkLabel(std::string(tour::cardTitle(tour::Card::runsItself)),
                                             cardFont(19, gfx::Font::Weight::Semibold), 1, false)},
                                   {tiles, 16},
                                   {foot, 16}}),
                           {22, 22, 22, 22}),
                    560);
}

// The view holds the builder, not a finished card: every build asks facts again, so a changed
// setting appears then. Without a facts function linksOn counts as false. The model is captured by
// reference and must outlive the view.
std::shared_ptr<TourCardView> runsItselfCardView(gfx::Canvas& measuring,
                                                 const tour::CoachModel& model,
                                                 std::function<RunsItselfFacts()> facts,
                                                 CardActions actions, CardLook look) {
  return std::make_shared<TourCardView>(
      measuring,
      [&model, facts = std::move(facts), actions = std::move(actions)] {
        return runsItselfCard(model, facts ? facts() : RunsItselfFacts{}, actions);
      },
      look);
}

// Passing a position takes panel's fixed branch, so the frame depends neither on the clock nor on
// reduced motion.
BlockPtr featureDrawing(const std::string& which, double position) {
  return panel(featureOf(which), position);
}

}  // namespace vemble::tourdraw
