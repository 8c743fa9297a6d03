/*
 * Turns a symbol name into vector paths and paints them on a canvas. drawSymbol strips the disc
 * suffix, glyphOf appends the shape to a Glyph in the 24-unit square, and a canvas transform then
 * carries that square onto the caller's box, so coordinates and pen widths here are written in
 * units and not in points. Names live in two places, the chain in glyphOf and the list in
 * symbolNames, and a change to the set has to touch both.
 */
#include "platform/Symbols.h"

#include <cmath>
#include <numbers>
#include <string>

namespace vemble::gfx {

namespace {

// Each symbol in a 24 × 24 unit square: stroked lines (round caps and joins) and filled shapes.
struct Glyph {
  Path strokes, fills;
};

// Turns p about the square's centre (12, 12). With y growing downwards a positive angle looks
// clockwise: {20, 12} turned by 90 becomes {12, 20}, the bottom.
Point rot(Point p, double degrees) {
  const double a = degrees * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
  const double x = p.x - 12, y = p.y - 12;
  return {12 + x * c - y * s, 12 + x * s + y * c};
}

// Starts a subpath of its own, so several lines can share one path without being joined.
void line(Path& p, Point a, Point b) {
  p.moveTo(a).lineTo(b);
}

// The first point moves and the later ones draw; the outline stays open, which suits chevrons and
// ticks.
void poly(Path& p, std::initializer_list<Point> pts) {
  bool first = true;
  for (Point q : pts) {
    if (first)
      p.moveTo(q);
    else
      p.lineTo(q);
    first = false;
  }
}

void dot(Path& p, Point c, double r) {
  p.ellipse({c.x - r, c.y - r, 2 * r, 2 * r});
}

void circleOutline(Path& p, double r) {
  p.ellipse({12 - r, 12 - r, 2 * r, 2 * r});
}

void arrow(Glyph& g, double degrees) {
  // Pointing right, turned.
  line(g.strokes, rot({4, 12}, degrees), rot({20, 12}, degrees));
  poly(g.strokes, {rot({13, 5}, degrees), rot({20, 12}, degrees), rot({13, 19}, degrees)});
}

// The pointer's tip lands on `at`, and k scales the shape away from it. With k = 1.1 at {6.5, 2.5}
// the lowest point (7, 18) comes to {14.2, 22.3}, still inside the square.
void cursorArrow(Glyph& g, double k, Point at) {
  auto q = [&](double x, double y) { return Point{at.x + x * k, at.y + y * k}; };
  g.fills.moveTo(q(0, 0))
      .lineTo(q(0, 16))
      .lineTo(q(4, 12))
      .lineTo(q(7, 18))
      .lineTo(q(9.5, 17))
      .lineTo(q(6.5, 11))
      .lineTo(q(11.5, 11))
      .close();
}

// The control points lie at y = 3 and 21, but a quadratic curve goes only halfway to its control
// point, so the lids peak at 7.5 and 16.5. The pupil, from 8.8 to 15.2, fits between them.
void eye(Glyph& g, bool slash) {
  g.strokes.moveTo({3, 12}).quadTo({12, 3}, {21, 12}).quadTo({12, 21}, {3, 12}).close();
  dot(g.fills, {12, 12}, 3.2);
  if (slash) line(g.strokes, {5, 4}, {19, 20});
}

// The glyph of a name without its ".circle.fill" suffix; false when unknown.
bool glyphOf(std::string_view name, Glyph& g) {
  if (name == "checkmark") {
    poly(g.strokes, {{4.5, 12.5}, {9.5, 18}, {19.5, 6}});
  } else if (name == "xmark") {
    line(g.strokes, {6, 6}, {18, 18});
    line(g.strokes, {18, 6}, {6, 18});
  } else if (name == "plus") {
    line(g.strokes, {12, 4}, {12, 20});
    line(g.strokes, {4, 12}, {20, 12});
  } else if (name == "minus") {
    line(g.strokes, {4, 12}, {20, 12});
  } else if (name == "chevron.left") {
    poly(g.strokes, {{15.5, 3.5}, {8, 12}, {15.5, 20.5}});
  } else if (name == "chevron.right") {
    poly(g.strokes, {{8.5, 3.5}, {16, 12}, {8.5, 20.5}});
  } else if (name == "arrow.right") {
    arrow(g, 0);
  } else if (name == "arrow.down") {
    arrow(g, 90);
  } else if (name == "arrow.left") {
    arrow(g, 180);
  } else if (name == "arrow.up") {
    arrow(g, 270);
  } else if (name == "arrow.clockwise") {
    // Arc angles grow counter-clockwise, so the negative sweep runs clockwise: 30 - 300 = -270,
    // the same place as 90, which is {12, 4} on this circle. The head's tip sits just beyond it.
    const Rect box{4, 4, 16, 16};
    // From 2 o'clock clockwise round to 12 o'clock, where the head points on to the right.
    g.strokes.arcMoveTo(box, 30).arcTo(box, 30, -300);
    poly(g.strokes, {{9.5, 1}, {12.5, 4}, {9.5, 7}});
  } else if (name == "arrow.uturn.backward") {
    g.strokes.moveTo({18, 19}).lineTo({18, 12}).cubicTo({18, 8}, {15, 7}, {12, 7}).lineTo({5, 7});
    poly(g.strokes, {{9.5, 2.5}, {5, 7}, {9.5, 11.5}});
  } else if (name == "exclamationmark") {
    line(g.strokes, {12, 3.5}, {12, 14.5});
    dot(g.fills, {12, 19.5}, 1.8);
  } else if (name == "info") {
    line(g.strokes, {12, 11}, {12, 17.5});
    dot(g.fills, {12, 7}, 1.5);
  } else if (name == "info.circle") {
    circleOutline(g.strokes, 10);
    line(g.strokes, {12, 11}, {12, 17});
    dot(g.fills, {12, 7.5}, 1.4);
  } else if (name == "line.3.horizontal") {
    for (double y : {6.0, 12.0, 18.0}) line(g.strokes, {4, y}, {20, y});
  } else if (name == "magnifyingglass") {
    g.strokes.ellipse({3.5, 3.5, 13, 13});
    // The lens has its centre at {10, 10} and radius 6.5, so its edge crosses the diagonal near
    // 14.6; the handle starts right outside it.
    line(g.strokes, {14.8, 14.8}, {20.5, 20.5});
  } else if (name == "snowflake") {
    // Three full lines through the centre make six arms. The inner loop puts a barb at both ends
    // of a line: the half turn takes {12, 7} to {12, 17} before the line's own angle is applied.
    for (double a : {0.0, 60.0, 120.0}) {
      line(g.strokes, rot({12, 3}, a), rot({12, 21}, a));
      for (double end : {0.0, 180.0}) {
        poly(g.strokes, {rot(rot({9.5, 4.5}, end), a), rot(rot({12, 7}, end), a),
                         rot(rot({14.5, 4.5}, end), a)});
      }
    }
  } else if (name == "globe") {
    circleOutline(g.strokes, 9.5);
    g.strokes.ellipse({8, 2.5, 8, 19});
    line(g.strokes, {2.5, 12}, {21.5, 12});
    // At this height the circle spans about 3.6 to 20.4, so the shorter line stays inside the
    // outline.
    line(g.strokes, {4.5, 7.5}, {19.5, 7.5});
    line(g.strokes, {4.5, 16.5}, {19.5, 16.5});
  } else if (name == "envelope") {
    g.strokes.roundedRect({3, 5.5, 18, 13}, 2, 2);
    poly(g.strokes, {{3.5, 6.5}, {12, 13}, {20.5, 6.5}});
  } else if (name == "photo") {
    g.strokes.roundedRect({3, 4.5, 18, 15}, 2, 2);
    poly(g.strokes, {{4, 17.5}, {9.5, 11.5}, {13.5, 15.5}, {16, 13}, {20, 17}});
    dot(g.fills, {16, 9}, 1.7);
  } else if (name == "music.note") {
    poly(g.strokes, {{14.5, 17}, {14.5, 3.5}, {19.5, 5.5}});
    g.fills.ellipse({7, 14, 8, 6});
  } else if (name == "bubble.left") {
    g.strokes.moveTo({8, 17})
        .lineTo({5, 21})
        .lineTo({5, 17})
        .cubicTo({3, 16}, {2.5, 14}, {2.5, 11})
        .cubicTo({2.5, 6}, {6.5, 3.5}, {12, 3.5})
        .cubicTo({17.5, 3.5}, {21.5, 6}, {21.5, 10.2})
        .cubicTo({21.5, 14.5}, {17.5, 17}, {12, 17})
        .close();
  } else if (name == "cursorarrow") {
    cursorArrow(g, 1.1, {6.5, 2.5});
  } else if (name == "cursorarrow.rays") {
    cursorArrow(g, 0.8, {10, 9});
    // Five rays surround the tip at {10, 9}; the lower right has none because the arrow's body
    // fills it.
    line(g.strokes, {10, 2.5}, {10, 5.5});
    line(g.strokes, {2.5, 10}, {5.5, 10});
    line(g.strokes, {4.5, 4.5}, {6.5, 6.5});
    line(g.strokes, {15.5, 4.5}, {13.5, 6.5});
    line(g.strokes, {4.5, 15.5}, {6.5, 13.5});
  } else if (name == "safari") {
    circleOutline(g.strokes, 10);
    // The needle's corners mirror each other through the centre: {16.5, 7.5} faces {7.5, 16.5},
    // and {13.3, 13.3} faces {10.7, 10.7}.
    g.fills.moveTo({16.5, 7.5})
        .lineTo({13.3, 13.3})
        .lineTo({7.5, 16.5})
        .lineTo({10.7, 10.7})
        .close();
  } else if (name == "scribble") {
    g.strokes.moveTo({3, 16})
        .cubicTo({6, 4}, {9, 4}, {9.5, 12})
        .cubicTo({10, 20}, {13.5, 20}, {14.5, 10})
        .cubicTo({15.5, 3}, {19, 6}, {21, 14});
  } else if (name == "pencil") {
    g.strokes.moveTo({5, 19})
        .lineTo({6, 14.5})
        .lineTo({16, 4.5})
        .lineTo({19.5, 8})
        .lineTo({9.5, 18})
        .close();
    // Both ends lie on the long edges of the body, so moving the outline means moving this band
    // too.
    line(g.strokes, {14, 6.5}, {17.5, 10});
  } else if (name == "eye") {
    eye(g, false);
  } else if (name == "eye.slash") {
    eye(g, true);
  } else {
    return false;
  }
  return true;
}

// Pen width in units of the 24-unit square, so it grows with the symbol: Regular in a 48-point
// square is 1.8 * 48 / 24 = 3.6 points.
double unitsWide(Font::Weight w) {
  switch (w) {
    case Font::Weight::Regular:
      return 1.8;
    case Font::Weight::Medium:
      return 2.1;
    case Font::Weight::Semibold:
      return 2.4;
    case Font::Weight::Bold:
      return 2.8;
    case Font::Weight::Heavy:
      return 3.2;
  }
  // Reached only by a value outside the enumerators, which is drawn as Regular.
  return 1.8;
}

constexpr std::string_view kCircleFill = ".circle.fill";

}  // namespace

const std::vector<std::string_view>& symbolNames() {
  // Built on the first call and kept until the program ends; the views point at string literals,
  // so callers may keep them.
  static const std::vector<std::string_view> names = {
      "arrow.clockwise",
      "arrow.down",
      "arrow.left",
      "arrow.right",
      "arrow.up",
      "arrow.uturn.backward",
      "arrow.uturn.backward.circle.fill",
      "bubble.left",
      "checkmark",
      "checkmark.circle.fill",
      "chevron.left",
      "chevron.right",
      "cursorarrow",
      "cursorarrow.rays",
      "envelope",
      "exclamationmark",
      "eye",
      "eye.circle.fill",
      "eye.slash",
      "eye.slash.circle.fill",
      "globe",
      "info",
      "info.circle",
      "line.3.horizontal",
      "magnifyingglass",
      "minus",
      "minus.circle.fill",
      "music.note",
      "pencil",
      "pencil.circle.fill",
      "photo",
      "plus",
      "plus.circle.fill",
      "safari",
      "scribble",
      "snowflake",
      "xmark",
      "xmark.circle.fill",
  };
  return names;
}

bool drawSymbol(Canvas& canvas, std::string_view name, const Rect& box, const SymbolStyle& style) {
  // The strict size test keeps a bare ".circle.fill" from becoming a disc with an empty name.
  // "plus.circle.fill" gives "plus", while "info.circle" lacks the suffix and is looked up whole.
  const bool disc = name.size() > kCircleFill.size() && name.ends_with(kCircleFill);
  const std::string_view base = disc ? name.substr(0, name.size() - kCircleFill.size()) : name;
  Glyph g;
  // The lookup comes before the size test, so an unknown name answers false even for an empty box.
  if (!glyphOf(base, g)) return false;
  const double side = std::min(box.w, box.h);
  // Written as a negation so that a NaN side also stops here. The name is known, so the answer is
  // still true though nothing is painted.
  if (!(side > 0)) return true;
  // Passed before the transform changes, hence the full name and the fitted square in the caller's
  // coordinates.
  canvas.symbol(name, {box.x + (box.w - side) / 2, box.y + (box.h - side) / 2, side, side});
  canvas.save();
  // Move first, then scale, or the offset would be scaled too. A 60 x 48 box at the origin gives
  // side 48, offset 6 and scale 2, so the unit centre {12, 12} lands on {30, 24}, the box's
  // centre.
  canvas.translate(box.x + (box.w - side) / 2, box.y + (box.h - side) / 2);
  canvas.scale(side / 24, side / 24);
  Rgba ink = style.glyph;
  if (disc) {
    // Radius 11.5 leaves half a unit free at the square's edge.
    canvas.fill(Path::ofEllipse({0.5, 0.5, 23, 23}), style.circle.value_or(style.glyph));
    if (!style.circle) ink = kWhite;
    // The glyph sits inside the disc.
    canvas.translate(12, 12);
    // Shrinks about the centre thanks to the two translations around it: a coordinate of 4 moves
    // to 12 - 8 * 0.58 = 7.36. The disc has to be filled before this, or it would shrink as well.
    canvas.scale(0.58, 0.58);
    canvas.translate(-12, -12);
  }
  Stroke pen;
  // The pen shrinks with the glyph, and 1.35 wins part of that back: Regular on a disc ends at 1.8
  // * 1.35 * 0.58, about 1.41 units, instead of 1.04.
  pen.width = unitsWide(style.weight) * (disc ? 1.35 : 1);
  pen.cap = Stroke::Cap::Round;
  pen.join = Stroke::Join::Round;
  // Many glyphs use only one of the two paths, and an empty one is not sent to the canvas. Fills
  // go on top of strokes.
  if (!g.strokes.steps().empty()) canvas.stroke(g.strokes, pen, ink);
  if (!g.fills.steps().empty()) canvas.fill(g.fills, ink);
  canvas.restore();
  return true;
}

}  // namespace vemble::gfx
