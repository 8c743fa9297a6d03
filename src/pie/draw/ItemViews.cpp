/*
 * Draws one pie item, from its place on the ring down to its stacked icons, shadows and badges.
 * ArcItem moves the canvas to the item and turns it to face outward, then draws the optional
 * outline and the item's icon. ItemIcon picks a page arrow, a workspace stack or an app icon, and
 * turns badges back upright, so it relies on that outer turn. Dimmed cards erase what lies beneath
 * them, which is why such stacks are drawn as a separate group. Shadows, outlines and darkened
 * icons are kept as pictures between frames.
 */
#include "pie/draw/ItemViews.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "pie/draw/Badges.h"
#include "pie/draw/RingShapes.h"
#include "platform/ImageOps.h"
#include "platform/Symbols.h"

namespace vemble::piedraw {

namespace {

// The icon's visible body as a share of its picture, and the corner radius as a share of the body:
// a 48-point icon has a body of about 38.6 and corners of about 10.
constexpr double kBody = 824.0 / 1024, kBodyCorner = 214.0 / 824;

// The fan's place of card i: its side (−1 left, 0 front, +1 right) and size factor.
struct Card {
  double side, factor;
};
Card card(int i) {
  static const Card cards[3] = {{0, 1}, {-1, 0.84}, {1, 0.84}};
  return cards[std::clamp(i, 0, 2)];
}

bool flag(const std::vector<bool>& v, size_t i) {
  // A list shorter than the icons, or an empty one, counts as false for the rest.
  return i < v.size() && v[i];
}

void drawPicture(gfx::Canvas& c, const plat::Image* img, double size) {
  if (img && !img->isNull()) c.image(*img, centred(size));
}

// An icon's picture with its brightness lowered by `by` (pixels only; other pictures as they
// are), made once per picture and kept: stacks are drawn every frame.
const plat::Image& darker(const plat::Image& img, double by) {
  struct Entry {
    std::shared_ptr<const std::vector<uint32_t>> source;  // keeps the key's address taken
    plat::Image image;
  };
  static std::map<std::pair<const void*, int>, Entry> cache;
  // A picture without pixels comes back as the same object passed in.
  if (!img.pixels) return img;
  // Keyed by the pixels' address and the amount in hundredths, so 0.1 and 0.2 give separate
  // entries, 10 and 20.
  const std::pair<const void*, int> key{img.pixels.get(), static_cast<int>(std::lround(by * 100))};
  auto it = cache.find(key);
  if (it != cache.end()) return it->second.image;
  // Clearing ends the references handed out earlier, so a result must be used before the next
  // call.
  if (cache.size() > 256) cache.clear();
  Entry e{img.pixels, plat::filtered(img, gfx::ColorMatrix::brightness(-by))};
  return cache.emplace(key, std::move(e)).first->second.image;
}

// The shadow of an app icon's body (the rounded square icons are drawn in), from a picture.
void iconShadow(gfx::Canvas& c, double size, double u, double opacity) {
  const double side = size * kBody;
  // The key holds each value that changes the shadow's look; one left out would bring back a
  // picture of the wrong size or strength.
  const std::string key =
      "icon:" + std::to_string(side) + ":" + std::to_string(u) + ":" + std::to_string(opacity);
  cachedShadow(c, key, gfx::Path::ofContinuous({0, 0, side, side}, side * kBodyCorner),
               {side, side}, {-side / 2, -side / 2}, gfx::kBlack.withAlpha(opacity), u, u);
}

struct GroupView final : gfx::View {
  std::function<void(gfx::Canvas&)> fn;
  Size size;
  void draw(gfx::Canvas& c, double) const override {
    // The group's picture starts at its corner, while `fn` draws about the origin, so the origin
    // goes to the middle.
    c.translate(size.w / 2, size.h / 2);
    fn(c);
  }
  Size idealSize(double) const override { return size; }
};

// Draws `fn` (about the origin, within `extent` of it) as one group: its erasing blends affect
// only itself.
void asGroup(gfx::Canvas& c, double extent, std::function<void(gfx::Canvas&)> fn) {
  auto view = std::make_shared<GroupView>();
  view->fn = std::move(fn);
  view->size = {2 * extent, 2 * extent};
  plat::Image group;
  group.tag = "group";
  group.scale = c.pixelScale();
  // Sized for the target's pixel scale so that the group is as sharp as direct drawing: an extent
  // of 48 at scale 2 gives 192 pixels.
  group.pixelWidth = group.pixelHeight = static_cast<int>(std::ceil(2 * extent * group.scale));
  group.view = view;
  c.image(group, centred(2 * extent));
}

}  // namespace

// The cast is unchecked: the handle must hold a plat::Image, as pieImage makes it. An empty handle
// gives null.
const plat::Image* imageOf(const PieImage& image) {
  return static_cast<const plat::Image*>(image.get());
}

PieImage pieImage(plat::Image image) {
  return std::make_shared<const plat::Image>(std::move(image));
}

double AppStack::shift(int count, double scale) {
  // Cards behind rise by 3 units each, so moving the stack down by half the total rise keeps it
  // centred: 0, 1.5 and 3 units for one, two and three cards. A fourth adds nothing.
  return 1.5 * scale * (std::clamp(count, 1, 3) - 1);
}

void AppStack::draw(gfx::Canvas& c, const ItemLook& look) const {
  const double u = scale, step = 3 * u;
  const int n = static_cast<int>(icons.size());
  c.save();
  c.translate(0, shift(n, u));
  // An empty stack shows a dashed outline in place of icons.
  if (n == 0) {
    const double side = 0.78 * size, w = 1.5 * u;
    gfx::Stroke dash;
    dash.width = w;
    dash.dashes = {4 * u, 3 * u};
    dash.join = gfx::Stroke::Join::Miter;
    dash.miterLimit = 10;
    c.stroke(gfx::Path::ofContinuous(centred(side - w), 0.22 * size - w / 2), dash,
             ink(look.dark).withAlpha(ink(look.dark).a * 0.3));
    c.restore();
    return;
  }
  const int used = std::min(n, 4);
  bool anyDimmed = false;
  for (int i = 0; i < used; ++i) anyDimmed = anyDimmed || flag(dimmed, static_cast<size_t>(i));

  auto body = [this, used, u, step](gfx::Canvas& g) {
    // Drawn from the back so that card 0 ends up on top; icons past the fourth are left out.
    for (int i = used - 1; i >= 0; --i) {
      const auto ui = static_cast<size_t>(i);
      const plat::Image* img = icons[ui];
      const bool dim = flag(dimmed, ui), cold = flag(frozen, ui);
      if (i == 3) {
        const double f = 0.82;
        g.save();
        // The 0.41 is half of the 0.82 scale. The scaled card's top edge lands 4 units above the
        // front card's: at size 48 and unit 1 the centre is at -8.32 and the top at -28, against
        // -24.
        g.translate(0, 0.41 * size - 0.5 * size - 4 * u);
        g.scale(f, f);
        if (dim) {
          g.setBlend(gfx::Blend::DestinationOut);
          drawPicture(g, img, size);
          g.setBlend(gfx::Blend::SourceOver);
        }
        {
          Faded fade(g, dim ? 0.45 : 1);
          if (img) {
            drawPicture(g, &darker(*img, 0.2), size);
          }
          if (cold) {
            g.save();
            g.translate(0, -size / 2 + 8 * u / f - 8 * u / f);
            // Divided by the card's scale, which the canvas applies again, so the badge keeps its
            // normal size on a smaller card.
            FrozenBadge{u / f, false}.draw(g);
            g.restore();
          }
        }
        g.restore();
        continue;
      }
      const Card k = card(i);
      const double f = k.factor, d = k.side;
      g.save();
      g.translate(12 * u * d, -i * step);
      // The turn pivots on the middle of the card's bottom edge, so the cards spread like a hand:
      // card 1 goes 12 units left, 3 up and 14 degrees anticlockwise, and card 2 goes right, 6 up
      // and clockwise.
      g.translate(0, size / 2);
      g.rotate(14 * d);
      g.translate(0, -size / 2);
      if (dim) {
        g.save();
        g.scale(f, f);
        // Cuts the icon's shape out of the cards already drawn. Without this they would show
        // through the faded icon painted next.
        g.setBlend(gfx::Blend::DestinationOut);
        drawPicture(g, img, size);
        g.setBlend(gfx::Blend::SourceOver);
        g.restore();
      }
      // Drawn before the canvas is scaled, with the scaled size passed in, so that the blur and
      // drop are the same for all card sizes. The dim value is close to 0.35 * 0.45, matching the
      // faded icon.
      iconShadow(g, f * size, u, dim ? 0.16 : 0.35);
      g.scale(f, f);
      {
        Faded fade(g, dim ? 0.45 : 1);
        if (img && i > 0) {
          drawPicture(g, &darker(*img, 0.1), size);
        } else {
          drawPicture(g, img, size);
        }
        if (cold) {
          const double half = 8 * u / f, out = 3 * u / f;
          // The badge hangs 3 units over the top outer corner: left on the left card, right on the
          // others. On the front card at size 48 and unit 1 its centre is at (19, -19).
          const double x = d < 0 ? -size / 2 + half - out : size / 2 - half + out;
          g.save();
          g.translate(x, -size / 2 + half - out);
          FrozenBadge{u / f, false}.draw(g);
          g.restore();
        }
      }
      g.restore();
    }
  };
  // The erasing blend would also cut into whatever lies under the pie item, so a stack with a
  // dimmed card needs the group; others skip that cost.
  if (anyDimmed)
    asGroup(c, size / 2 + 24 * u, body);
  else
    body(c);
  c.restore();
}

void PieAppIcon::draw(gfx::Canvas& c) const {
  drawPicture(c, image, size);
  if (alert) {
    const double half = 8 * scale;
    c.save();
    c.translate(size / 2 - half + 3 * scale, -size / 2 + half - 3 * scale);
    FrozenBadge{scale, true}.draw(c);
    c.restore();
  }
}

// Traces the outer contour of the fanned cards. The enlarged silhouettes are all filled first and
// slightly smaller ones are then erased from the whole, so no lines remain where cards overlap.
// The placing repeats AppStack's and must change together with it.
void IconOutline::draw(gfx::Canvas& c, const ItemLook& look) const {
  const int n = std::clamp(cards, 1, 4);
  const double margin = 4 * line + 16 * scale;
  const double extent = size / 2 + margin;
  const std::string key = "outline:" + std::to_string(n) + ":" + std::to_string(size) + ":" +
                          std::to_string(scale) + ":" + std::to_string(line) + ":" +
                          std::to_string(look.accent.r) + std::to_string(look.accent.g) +
                          std::to_string(look.accent.b) + std::to_string(look.accent.a);
  auto silhouettes = [&](gfx::Canvas& g, double grow, const gfx::Paint& paint) {
    for (int i = n - 1; i >= 0; --i) {
      g.save();
      double side = 0;
      if (i == 3) {
        side = 0.82 * size * kBody;
        g.translate(0, 0.41 * size - 0.5 * size - 4 * scale);
      } else {
        const Card k = card(i);
        side = k.factor * size * kBody;
        g.translate(12 * scale * k.side, -i * 3 * scale);
        g.translate(0, size / 2);
        g.rotate(14 * k.side);
        g.translate(0, -size / 2);
      }
      // The corner radius grows with the shape, which keeps the band equally wide around corners.
      const double r = side * kBodyCorner + grow;
      g.fill(gfx::Path::ofContinuous(centred(side + 2 * grow), r), paint);
      g.restore();
    }
  };
  auto draw = [&](gfx::Canvas& g) {
    g.translate(extent, extent + AppStack::shift(n, scale));
    silhouettes(g, 4 * line, look.accent);
    g.setBlend(gfx::Blend::DestinationOut);
    // Erasing at 2.5 lines inside a fill of 4 leaves a band 1.5 lines wide, set 2.5 lines off the
    // icon's body.
    silhouettes(g, 2.5 * line, gfx::kBlack);
    g.setBlend(gfx::Blend::SourceOver);
  };
  Faded fade(c, 0.65);
  if (const plat::Image* pic = Pictures::get(c, key, {2 * extent, 2 * extent}, draw)) {
    c.image(*pic, centred(2 * extent));
    return;
  }
  asGroup(c, extent, [&](gfx::Canvas& g) {
    // `draw` expects its origin at the corner, as in the kept picture, but a group starts at the
    // middle; this step undoes the difference.
    g.translate(-extent, -extent);
    draw(g);
  });
}

void ItemIcon::draw(gfx::Canvas& c, const ItemLook& look) const {
  if (!item) return;
  const PieItem& it = *item;
  const double u = layout.scale * layout.itemScale, side = 48 * u;
  // The reverse of the turn ArcItem makes, in degrees; applying it makes a glyph or badge stand
  // upright at any angle.
  const double upright = (angle - kPi / 2) * kRadToDeg;
  c.save();
  if (lit) c.scale(1.35, 1.35);
  // An item with a page step is drawn as a chevron alone: no icon, number, letter or dot.
  if (it.pageStep != 0) {
    c.save();
    c.rotate(upright);
    const double glyph = 0.46 * side;
    gfx::drawSymbol(
        c, it.pageStep < 0 ? "chevron.left" : "chevron.right", centred(glyph),
        {.weight = gfx::Font::Weight::Semibold,
         .glyph = lit ? gfx::kWhite : ink(look.dark).withAlpha(ink(look.dark).a * 0.8)});
    c.restore();
    c.restore();
    return;
  }
  std::vector<const plat::Image*> minis;
  // These pointers borrow from the item, which must outlive the drawing.
  for (const PieImage& m : it.miniIcons) minis.push_back(imageOf(m));
  if (style == PieStyle::workspaces) {
    AppStack{minis, it.frozenCards, it.dimmedCards, side, u}.draw(c, look);
    if (it.number) {
      const int n = std::clamp(static_cast<int>(minis.size()), 1, 3);
      c.save();
      // Aligned to the bottom edge, then moved down with the stack.
      c.translate(0, side / 2 - 10 * u + 9 * u + 1.5 * u * (n - 1));
      c.rotate(upright);
      NumberBadge{*it.number, it.color ? gfx::Rgba::argb(it.color->argb) : systemGrey(),
                  it.isCurrent, u, true}
          .draw(c, look.dark);
      c.restore();
    }
    c.restore();
    return;
  }
  {
    // The fade ends with this block, so the owner, letter and current marks below keep their full
    // strength.
    Faded fade(c, it.dimmed || it.notRunning ? 0.45 : 1);
    if (minis.size() < 2)
      PieAppIcon{imageOf(it.icon), side, u, it.alertBadge}.draw(c);
    else
      AppStack{minis, {}, {}, side, u}.draw(c, look);
  }
  if (it.owner) {
    const double half = 10 * 0.85 * u;
    c.save();
    // The badge's radius is 8.5 units, and it hangs 4 past the bottom right corner: at unit 1 its
    // centre is at 24 - 8.5 + 4 = 19.5 both ways.
    c.translate(side / 2 - half + 4 * u, side / 2 - half + 4 * u);
    c.rotate(upright);
    NumberBadge{it.owner->number, gfx::Rgba::argb(it.owner->color.argb), false, 0.85 * u, true}
        .draw(c, look.dark);
    c.restore();
  }
  // A letter outside A to Z counts as none, so a current item then falls back to the dot. With a
  // letter, the badge's ring shows that it is current.
  const bool letter = it.letter && *it.letter >= 0 && *it.letter <= 25;
  if (letter) {
    c.save();
    c.translate(0, side / 2 - 10 * u + 9 * u);
    c.rotate(upright);
    LetterBadge{*it.letter, it.isCurrent, u}.draw(c, look.dark);
    c.restore();
  } else if (it.isCurrent) {
    const double d = 4 * u;
    Faded fade(c, 0.75);
    c.fill(gfx::Path::ofEllipse({-d / 2, side / 2 - d + 6 * u, d, d}),
           lit ? gfx::kWhite : ink(look.dark));
  }
  c.restore();
}

// Moves and scales the canvas for the opening animation; without a delay or a clock the item
// stands at its final place. At progress 0 an item at (100, 0) is drawn at 84 and 0.88 of its
// size, and at progress 1 nothing changes.
void applyGrowIn(gfx::Canvas& c, std::optional<double> delay, std::optional<double> clock,
                 Point at) {
  if (!delay || !clock) return;
  const double g = growProgress(*clock, *delay);
  const double k = 0.88 + 0.12 * g, pull = 0.16 * (1 - g);
  c.translate(-at.x * pull, at.y * pull);
  // Scales about the item's own place rather than the pie's centre, so the pull above alone
  // decides how far it travels.
  c.translate(at.x, -at.y);
  c.scale(k, k);
  c.translate(-at.x, at.y);
}

void ArcItem::draw(gfx::Canvas& c, const ItemLook& look) const {
  if (!item) return;
  const double R = PieDims::kMiddle * layout.scale;
  const Point at{R * std::cos(angle), R * std::sin(angle)};
  c.save();
  // Must come before the move to the item, because it works in coordinates from the pie's centre.
  applyGrowIn(c, growDelay, openClock, at);
  c.translate(at.x, -at.y);
  c.scale(grow, grow);
  c.rotate((kPi / 2 - angle) * kRadToDeg);
  if (style == PieStyle::icons && next) {
    const double u = layout.scale * layout.itemScale;
    // Drawn first so that the icon covers it; an item without mini icons is outlined as a single
    // card.
    IconOutline{std::max(static_cast<int>(item->miniIcons.size()), 1), 48 * u, u, u}.draw(c, look);
  }
  ItemIcon{item, style, layout, angle, lit}.draw(c, look);
  c.restore();
}

}  // namespace vemble::piedraw
