/*
 * Paints one pie scene in three separate layers: the body with its light sweep, the items and
 * everything lying on them, and the move hint. The first two begin by resolving the scene at the
 * given time into a frame of angles, layout, visibility and growth, taken from a running glide or
 * from the still page, and paint from that frame. The body goes through the picture cache under a
 * key built from its layout and look. The items are gathered as closures with a depth, sorted, and
 * run before the call returns. The scene is shared and only read here, so a repaint shows whatever
 * its owner last put in it.
 */
#include "pie/draw/RingView.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "pie/draw/ArcText.h"
#include "pie/draw/Badges.h"
#include "pie/draw/ItemViews.h"
#include "pie/draw/RingShapes.h"
#include "platform/Symbols.h"

namespace vemble::piedraw {

namespace {

// An index outside the vector gives the fallback, so a frame whose visibility or growth list is
// shorter than the slot list draws the extra items at 1, fully shown and at full size.
template <class T>
T at(const std::vector<T>& v, int i, T fallback) {
  return i >= 0 && i < static_cast<int>(v.size()) ? v[static_cast<size_t>(i)] : fallback;
}

// Names the inputs of body(). A new value that changes the body's picture must be added here, or a
// stale picture is reused. The accent is left out because body() does not use it. Frost switched
// off and frost at opacity 0 share a key, as body() skips the frost for both. Numbers keep six
// decimals, so smaller differences share one picture.
std::string lookKey(const RingLayout& l, const RingLook& look) {
  return std::to_string(l.scale) + ":" + std::to_string(l.gapCount) + ":" +
         (look.dark ? "dark" : "light") + ":" + std::to_string(look.glass) + ":" +
         std::to_string(look.frost ? look.frostAlpha : 0) + ":" +
         std::to_string(look.lightFillAlpha);
}

// The heads-up material's wash in either look.
gfx::Rgba frostTint(bool dark) {
  return dark ? gfx::Rgba{0.11, 0.11, 0.12, 0.72} : gfx::Rgba{0.95, 0.95, 0.96, 0.72};
}

struct Element {
  double z;
  std::function<void()> draw;
};

// The display position of ring slot c while `drag` is dragged to `to` among n.
int shownAt(int c, int drag, int to) {
  // The dragged slot is taken out, which moves the later ones down by one, then put back at `to`,
  // which moves those from there on up by one. With slot 1 dragged to 3 among five, slots 0, 2, 3,
  // 4 show at 0, 1, 2, 4.
  if (c == drag) return to;
  const int without = c > drag ? c - 1 : c;
  return without >= to ? without + 1 : without;
}

}  // namespace

// A morph is dropped by the clock alone: once its duration has passed, one still held by the scene
// has no effect and the still page is used.
RingFrame RingView::frameAt(const RingScene& scene, double now) {
  if (scene.morph && now < scene.morph->start() + PieMorph::kSeconds)
    return scene.morph->frame(scene.slots, scene.angles, scene.layout, now);
  RingFrame f;
  f.angles = scene.angles;
  f.layout = scene.layout;
  // Sized by the slots and not by the angles, because gap items have no entry in `angles` but look
  // up their visibility and growth after those of the ring slots.
  f.vis.assign(scene.slots.size(), 1.0);
  f.grow.assign(scene.slots.size(), 1.0);
  return f;
}

// Taken from the scene's own layout and not from a frame, so it does not depend on the time of
// drawing.
Size RingView::size() const {
  const double side = canvasSide(scene_->layout.scale);
  return {side, side};
}

void RingView::draw(RingPart part, gfx::Canvas& c, double now) const {
  switch (part) {
    case RingPart::base:
      return base(*scene_, c, now);
    case RingPart::top:
      return top(*scene_, c, now);
    case RingPart::hint:
      return hint(*scene_, c);
  }
}

namespace {
// Adapts one part to the view interface. It holds its own RingView, whose shared pointer keeps the
// scene alive for as long as the panel keeps this view.
class PartView final : public gfx::View {
 public:
  PartView(RingView ring, RingPart part) : ring_(std::move(ring)), part_(part) {}
  void draw(gfx::Canvas& c, double now) const override { ring_.draw(part_, c, now); }
  Size idealSize(double) const override { return ring_.size(); }

 private:
  RingView ring_;
  RingPart part_;
};
}  // namespace

std::shared_ptr<const gfx::View> RingView::view(RingPart part) const {
  return std::make_shared<PartView>(*this, part);
}

// Builds the body from the bottom up: halo, edge, cut-out, frost, tint, rims. It has to come first
// on its canvas, because the cut-out erases whatever is already there inside the body's outline.
void RingView::body(const RingLayout& layout, const RingLook& look, gfx::Canvas& c) {
  const double s = layout.scale, side = canvasSide(s);
  const Point centre{side / 2, side / 2};
  const gfx::Path surface = surfacePath(layout, centre);
  // The halo outside the body: a soft shadow in the light look, a dark edge in the dark one;
  // whatever of it falls inside the body is cut away before anything else is drawn. The blurred
  // part is soft, so it is made at half a pixel per point and stretched.
  {
    const double blur = look.dark ? 10 * s : 18 * s, dy = look.dark ? 6 * s : 10 * s;
    // The divisor from points of the pie to points of the small picture. At 2 pixels per point it
    // is 4, so a side of 460 becomes 115 points, or 230 pixels: half a pixel per point.
    const double shrink = 2 * c.pixelScale();
    const plat::Image* halo =
        Pictures::get(c,
                      "ring-halo:" + std::to_string(s) + ":" + std::to_string(layout.gapCount) +
                          (look.dark ? ":dark" : ":light"),
                      {side / shrink, side / shrink}, [&](gfx::Canvas& p) {
                        // Counted inside the callback, which runs only when the picture is made,
                        // so frames that reuse it add nothing to the count.
                        Pictures::countBlur();
                        // The scale comes before the offset, so `dy` and the outline are both
                        // given in the pie's full-size points.
                        p.scale(1 / shrink, 1 / shrink);
                        p.translate(0, dy);
                        p.shadow(surface, gfx::kBlack.withAlpha(look.dark ? 0.27 : 0.30), blur / 2);
                      });
    if (halo) {
      c.image(*halo, {0, 0, side, side});
    } else {
      // Where no picture can be made, the same shadow is drawn directly at full size, and blurred
      // again on each such call.
      Pictures::countBlur();
      c.save();
      c.translate(0, dy);
      c.shadow(surface, gfx::kBlack.withAlpha(look.dark ? 0.27 : 0.30), blur / 2);
      c.restore();
    }
    gfx::Stroke edge;
    edge.width = 1.25;
    // Round joins: the corners' short joining segments would otherwise grow mitre spikes.
    edge.join = gfx::Stroke::Join::Round;
    // The stroke straddles the outline. The cut that follows removes its inner half, so 0.625 of
    // the 1.25 stays visible, outside the body.
    c.stroke(surface, edge, gfx::kBlack.withAlpha(look.dark ? 0.85 : 0.18));
    // This mode erases by the alpha of what is drawn, so an opaque fill clears the body
    // completely. Normal blending must be restored before the frost and tint, or they would erase
    // too.
    c.setBlend(gfx::Blend::DestinationOut);
    c.fill(surface, gfx::kBlack);
    c.setBlend(gfx::Blend::SourceOver);
  }
  if (look.frost && look.frostAlpha > 0) {
    // Nothing behind our own panels can be read here and the body's backdrop in this picture is
    // clear (the halo was cut away), so the frost is its material's tint: blurring clear pixels
    // would only cost time.
    Faded fade(c, look.frostAlpha);
    c.fill(surface, frostTint(look.dark));
  }
  const double tint = ringTint(look.dark, look.glass, look.lightFillAlpha);
  c.fill(surface, (look.dark ? gfx::kBlack : gfx::kWhite).withAlpha(tint));
  // The dark look gets two light rims: one of width 1 across the outline, and one of width 2
  // clipped to the body, so only its inner half, 1 wide, shows.
  if (look.dark) {
    gfx::Stroke thin;
    thin.width = 1;
    thin.join = gfx::Stroke::Join::Round;
    c.stroke(surface, thin, gfx::kWhite.withAlpha(0.06));
    c.save();
    c.clip(surface);
    gfx::Stroke inner;
    inner.width = 2;
    inner.join = gfx::Stroke::Join::Round;
    c.stroke(surface, inner, gfx::kWhite.withAlpha(0.09));
    c.restore();
  }
}

void RingView::base(const RingScene& m, gfx::Canvas& c, double now) {
  const RingFrame frame = frameAt(m, now);
  const RingLayout& layout = frame.layout;
  const double side = canvasSide(layout.scale);
  // The callback runs only when the cache has no picture for this key, so an ordinary repaint
  // costs one image copy. Without a cached picture the body is drawn straight onto the panel.
  const plat::Image* pic = Pictures::get(c, "ring-body:" + lookKey(layout, m.look), {side, side},
                                         [&](gfx::Canvas& p) { body(layout, m.look, p); });
  if (pic)
    c.image(*pic, {0, 0, side, side});
  else
    body(layout, m.look, c);
  if (m.state.glow > 0) {
    const Point centre{side / 2, side / 2};
    // Caps the sweep at full strength; values up to 1 fade it in and out as a whole, on top of the
    // peak opacity built into its stops.
    Faded fade(c, std::min(m.state.glow, 1.0));
    const double peak = m.look.dark ? 0.6 : 0.45;
    // The sweep is clear beyond 75° either side of its peak: only the wedge it lights is filled
    // (the gradient costs an arc tangent per pixel).
    const double r = (PieDims::kOuter + 8) * layout.scale;
    // The wedge begins 76° before the peak and spans 152°, one degree more on each side than the
    // light reaches, so its edge does not cut visible light. A peak at 90° gives a wedge from 14°
    // to 166°.
    const double from = (m.state.glowAngle - 76 * kPi / 180) * kRadToDeg;
    gfx::Path wedge;
    wedge.moveTo(centre).arcTo({centre.x - r, centre.y - r, 2 * r, 2 * r}, from, 152).close();
    c.save();
    c.clip(wedge);
    // The gradient starts opposite the peak, so that location 0.5, where glowStops() is brightest,
    // lands on `glowAngle`. For a peak at 90° it starts at 270°, which also puts the seam where
    // the ends meet outside the wedge.
    c.fill(surfacePath(layout, centre),
           gfx::Paint::conic(centre, (m.state.glowAngle + kPi) * kRadToDeg,
                             glowStops(m.look.accent, peak)));
    c.restore();
  }
}

// Collects everything as elements first and paints after sorting, so the order of the blocks below
// matters only between elements of equal depth. The origin is moved to the pie's centre, and
// points worked out with y up have their y negated when drawn.
void RingView::top(const RingScene& m, gfx::Canvas& c, double now) {
  const RingState& st = m.state;
  const RingFrame frame = frameAt(m, now);
  const RingLayout& layout = frame.layout;
  const bool dark = m.look.dark;
  const ItemLook look{dark, m.look.accent};
  const double s = layout.scale, side = canvasSide(s);
  // The frame's angles give the number of ring slots, n. Slots from n up to N are gap items, so
  // one index such as `hovered` can name either kind.
  const int n = static_cast<int>(frame.angles.size());
  const int N = static_cast<int>(m.slots.size());
  const std::optional<double> clock =
      m.growing && m.openClock ? std::optional<double>(m.openClock(now)) : std::nullopt;
  // The stagger runs over all N slots, so gap items continue the sequence after the last ring item
  // instead of starting with the first.
  auto delay = [&](int k) {
    return m.growing ? std::optional<double>(growDelay(k, N)) : std::nullopt;
  };

  c.save();
  c.translate(side / 2, side / 2);
  std::vector<Element> elements;

  // Lenses.
  if (st.hovered && *st.hovered >= 0 && *st.hovered < n && *st.hovered < N &&
      m.slots[static_cast<size_t>(*st.hovered)].isEnabled) {
    // Only enabled ring slots get this lens; a hovered gap item gets a disc further down.
    const int h = *st.hovered;
    // The closures run at the end of this function. They may refer to its own variables, but
    // values of an inner block, such as `h`, must be captured by copy, as they are gone by then.
    elements.push_back(
        {0.5, [&, h] {
           c.fill(lensBand(layout, frame.angles[static_cast<size_t>(h)], st.lensTurn).path({0, 0}),
                  m.look.accent);
         }});
  }
  // Marks the slot where the dragged item would land, at half the accent's own opacity and without
  // the turn the hover lens carries.
  if (st.drag && st.dragTo >= 0 && st.dragTo < n)
    elements.push_back(
        {0.5, [&] {
           c.fill(lensBand(layout, frame.angles[static_cast<size_t>(st.dragTo)], 0).path({0, 0}),
                  m.look.accent.withAlpha(m.look.accent.a * 0.5));
         }});

  // Items leaving during a glide.
  for (const RingFrame::Leaving& l : frame.leaving)
    elements.push_back({0.9, [&, pl = &l] {
                          const PieSpot& spot = pl->spot;
                          Faded fade(c, spot.vis * (spot.item.isEnabled ? 1 : 0.35));
                          ArcItem{&spot.item,   m.style,  layout, spot.angle,  false,
                                  std::nullopt, pl->grow, false,  std::nullopt}
                              .draw(c, look);
                        }});

  // Ring items, in their shown order while a drag runs.
  std::vector<PieItem> shown;
  shown.reserve(static_cast<size_t>(std::max(n, 0)));
  for (int i = 0; i < n && i < N; ++i) {
    PieItem item = m.slots[static_cast<size_t>(i)];
    const int d = st.drag ? shownAt(i, *st.drag, st.dragTo) : i;
    // Numbers and letters follow the shown position. With slot 1 dragged to 3, an item numbered 2
    // becomes 4, and its neighbour numbered 3 moves down to 2. The scene's own items are
    // untouched, as `item` is a copy.
    if (item.number) *item.number += d - i;
    if (item.letter) *item.letter += d - i;
    shown.push_back(std::move(item));
  }
  // The elements keep pointers into `shown`, so it must be complete before this loop and must not
  // change until they have been drawn.
  for (int i = 0; i < static_cast<int>(shown.size()); ++i) {
    const PieItem& item = shown[static_cast<size_t>(i)];
    const bool dragged = st.drag && *st.drag == i;
    const int d = st.drag ? shownAt(i, *st.drag, st.dragTo) : i;
    // The dragged item follows the pointer's angle, while the others take the angle of the slot
    // they have moved to, which opens a place at the drop target.
    const double angle = dragged ? st.dragAngle : at(frame.angles, std::clamp(d, 0, n - 1), 0.0);
    const bool hovered = st.hovered && *st.hovered == i;
    const bool lit = (hovered || dragged) && item.isEnabled;
    const bool next = st.nextKey && *st.nextKey == item.key && !hovered;
    const double z = dragged ? 4 : hovered ? 2 : 1;
    elements.push_back(
        {z, [&, i, angle, lit, next, pi = &item] {
           // Visibility and growth are looked up by the item's own slot i and not by its shown
           // position, so they stay with the item when a drag moves it.
           Faded fade(c, at(frame.vis, i, 1.0) * (pi->isEnabled ? 1 : 0.35));
           ArcItem{pi, m.style, layout, angle, lit, delay(i), at(frame.grow, i, 1.0), next, clock}
               .draw(c, look);
         }});
  }

  // Gap items.
  const double R = PieDims::kMiddle * s, D = gapDiscSize(layout);
  // Gap items are drawn here rather than as ArcItem, since they sit on discs at angles from the
  // layout. Their slot number k continues after the ring's.
  for (int g = 0; n + g < N; ++g) {
    const int k = n + g;
    const PieItem& item = m.slots[static_cast<size_t>(k)];
    const double a = layout.gapAngle(g);
    const Point p{R * std::cos(a), R * std::sin(a)};
    const bool lit = st.hovered && *st.hovered == k && item.isEnabled;
    if (lit) {
      // The lens of a gap item is a disc 10 wider than the item's own, so it reaches 5 beyond it
      // all round, scaled with the pie.
      elements.push_back(
          {0.5, [&, p] {
             const double d = D + 10 * s;
             c.fill(gfx::Path::ofEllipse({p.x - d / 2, -p.y - d / 2, d, d}), m.look.accent);
           }});
    } else if (st.nextKey && *st.nextKey == item.key) {
      // At 1.1 the outline lies above the resting icons and still below a hovered ring item.
      elements.push_back({1.1, [&, p] {
                            c.save();
                            c.translate(p.x, -p.y);
                            IconOutline{1, 0.74 * D, 0.74 * D / 48, s}.draw(c, look);
                            c.restore();
                          }});
    }
    elements.push_back(
        {1, [&, k, p, lit, pi = &item] {
           const PieItem& it = *pi;
           // The icon takes 74% of the disc, and `unit` is 1/48 of the icon. A disc of 56 gives an
           // icon of 41.44.
           const double icon = 0.74 * D, unit = icon / 48;
           Faded fade(c, (it.isEnabled ? 1 : 0.35) * at(frame.vis, k, 1.0));
           c.save();
           applyGrowIn(c, delay(k), clock, p);
           c.translate(p.x, -p.y);
           const double grow = (lit ? 1.2 : 1) * at(frame.grow, k, 1.0);
           c.scale(grow, grow);
           if (const plat::Image* img = imageOf(it.icon)) {
             {
               // The inner block ends the dimming before the badge and dot are drawn, so only the
               // icon is faint. The factors multiply: a disabled and dimmed item has its icon at
               // 0.35 × 0.45, about 0.16.
               Faded dim(c, it.dimmed || it.notRunning ? 0.45 : 1);
               PieAppIcon{img, icon, unit, it.alertBadge}.draw(c);
             }
             if (it.owner) {
               const double u = 0.85 * unit, half = 10 * u;
               c.save();
               // Places the badge's centre at the lower right: `half` in from the icon's corner,
               // then 4 outward again on both axes.
               c.translate(icon / 2 - half + 4 * s, icon / 2 - half + 4 * s);
               NumberBadge{it.owner->number, gfx::Rgba::argb(it.owner->color.argb), false, u, true}
                   .draw(c, dark);
               c.restore();
             }
             if (it.isCurrent) {
               // With a diameter of 4 and a shift of 4, the top of the dot just touches the icon's
               // bottom edge.
               const double d = 4 * s;
               c.fill(gfx::Path::ofEllipse({-d / 2, icon / 2 - d + 4 * s, d, d}),
                      lit || dark ? gfx::kWhite : ink(false));
             }
           } else {
             // An item without an image shows a plus sign, 22 wide on a disc of 56 and in
             // proportion on others.
             const double glyph = 22 * D / 56;
             const gfx::Rgba color = lit ? gfx::kWhite : ink(dark).withAlpha(ink(dark).a * 0.8);
             gfx::drawSymbol(c, "plus", {-glyph / 2, -glyph / 2, glyph, glyph},
                             {.weight = gfx::Font::Weight::Semibold, .glyph = color});
           }
           c.restore();
         }});
  }

  // The caption of an empty pie.
  if (n == 0 && m.emptyLabel && !m.emptyLabel->empty())
    elements.push_back({1, [&] {
                          CurvedText{*m.emptyLabel, PieDims::kMiddle * s, 13 * s, dark}.draw(c);
                        }});

  // The hovered item's badge pill.
  if (st.hovered && *st.hovered >= 0 && *st.hovered < N) {
    // Ring and gap items can both have the pill, and disabled ones too. The layout may find no
    // place for it, in which case nothing is added. The buttons are copied into the closure
    // because this block ends before it runs.
    const PieItem& item = m.slots[static_cast<size_t>(*st.hovered)];
    const std::vector<BadgeButton> buttons = item.badgeButtons();
    if (!buttons.empty()) {
      if (auto q =
              layout.badgePillCenter(*st.hovered, frame.angles, static_cast<int>(buttons.size()))) {
        elements.push_back({3, [&, q = *q, buttons, hidden = item.dimmed] {
                              c.save();
                              c.translate(q.x, -q.y);
                              BadgePill{buttons, st.badgeHot, hidden, s, dark}.draw(c);
                              c.restore();
                            }});
      }
    }
  }

  // Stable, so elements of equal depth keep the order they were added in: the hover lens stays
  // under the drop lens, and neighbouring items overlap in slot order.
  std::stable_sort(elements.begin(), elements.end(),
                   [](const Element& a, const Element& b) { return a.z < b.z; });
  for (const Element& e : elements) e.draw();
  c.restore();
}

// Uses the scene's resting angles and layout and no clock, so the hint does not follow a glide.
void RingView::hint(const RingScene& m, gfx::Canvas& c) {
  const double side = canvasSide(m.layout.scale);
  c.save();
  c.translate(side / 2, side / 2);
  MoveHint{m.movingIcon, &m.slots, m.angles, m.layout, m.state.hovered, m.state.action, m.look.dark}
      .draw(c);
  c.restore();
}

}  // namespace vemble::piedraw
