/*
 * Turns drawing calls into a list of records that can be searched instead of pixels. The recording
 * canvas keeps its own transform, opacity and blend, with a stack for save and restore, and add()
 * freezes these into a record at the moment of each call. Layer trees are walked parent first, and
 * every visible layer opens a named group whose alpha multiplies into what is drawn inside it.
 * Clips are ignored, so a shape that a clip would hide is recorded all the same.
 */
#include "platform/painter/Recording.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vemble::plat::painter {

std::vector<Drawn> Drawing::of(Drawn::Kind kind) const {
  std::vector<Drawn> out;
  for (const Drawn& d : items)
    if (d.kind == kind) out.push_back(d);
  return out;
}

std::vector<std::string> Drawing::texts() const {
  std::vector<std::string> out;
  for (const Drawn& d : items)
    if (d.kind == Drawn::Kind::text) out.push_back(d.text);
  return out;
}

// The pointer leads into `items`: it holds only while the drawing lives and its list is unchanged.
const Drawn* Drawing::find(Drawn::Kind kind, std::string_view text) const {
  for (const Drawn& d : items)
    if (d.kind == kind && d.text == text) return &d;
  return nullptr;
}

Rect pathBounds(const gfx::Path& path) {
  using Op = gfx::Path::Op;
  // The box starts inside out, so the first point sets all four edges. A path without points
  // leaves it so, and the test at the end answers an empty rectangle.
  double x0 = std::numeric_limits<double>::infinity(), y0 = x0;
  double x1 = -x0, y1 = -x0;
  auto point = [&](double x, double y) {
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  };
  for (const gfx::Path::Step& s : path.steps()) {
    const double* v = s.v;
    switch (s.op) {
      case Op::MoveTo:
      case Op::LineTo:
        point(v[0], v[1]);
        break;
      case Op::QuadTo:
        point(v[0], v[1]), point(v[2], v[3]);
        break;
      case Op::CubicTo:
        point(v[0], v[1]), point(v[2], v[3]), point(v[4], v[5]);
        break;
      case Op::ArcMoveTo:
      case Op::ArcTo:
      case Op::Ellipse:
      case Op::Rect:
      case Op::RoundedRect:
        // These steps hold x, y, width and height. An arc counts with the whole oval it is cut
        // from, so its bounds can be larger than the part drawn.
        point(v[0], v[1]), point(v[0] + v[2], v[1] + v[3]);
        break;
      case Op::Close:
        break;
    }
  }
  if (x1 < x0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

RecordingCanvas::RecordingCanvas(gfx::Canvas& measuring, double pixelScale)
    : measuring_(measuring), pixelScale_(pixelScale) {}

void RecordingCanvas::beginGroup(double alpha, std::string name) {
  groups_.push_back({alpha, std::move(name)});
}

void RecordingCanvas::endGroup() {
  // An end without a beginning is ignored, as restore() ignores an empty stack.
  if (!groups_.empty()) groups_.pop_back();
}

void RecordingCanvas::save() {
  // Groups are kept apart from this stack: restore() does not close a group, and endGroup() does
  // not undo a transform.
  stack_.push_back(state_);
}

void RecordingCanvas::restore() {
  if (stack_.empty()) return;
  state_ = stack_.back();
  stack_.pop_back();
}

void RecordingCanvas::translate(double dx, double dy) {
  double* m = state_.m;
  // The shift is in the current space's units: after scale(2, 2), translate(10, 0) moves the
  // origin 20 points on the surface.
  m[4] += m[0] * dx + m[2] * dy;
  m[5] += m[1] * dx + m[3] * dy;
}

void RecordingCanvas::scale(double sx, double sy) {
  double* m = state_.m;
  // The origin in m[4] and m[5] stays, so scaling is about the current origin.
  m[0] *= sx, m[1] *= sx, m[2] *= sy, m[3] *= sy;
}

void RecordingCanvas::rotate(double degrees) {
  const double a = degrees * 3.14159265358979323846 / 180, c = std::cos(a), s = std::sin(a);
  double* m = state_.m;
  // The old values are copied first, since each new entry mixes two of them. At 90 degrees the
  // matrix becomes 0, 1, -1, 0, which takes (1, 0) to (0, 1): clockwise with y down.
  const double m0 = m[0], m1 = m[1], m2 = m[2], m3 = m[3];
  m[0] = m0 * c + m2 * s, m[1] = m1 * c + m3 * s;
  m[2] = -m0 * s + m2 * c, m[3] = -m1 * s + m3 * c;
}

Point RecordingCanvas::map(Point p) const {
  const double* m = state_.m;
  return {m[0] * p.x + m[2] * p.y + m[4], m[1] * p.x + m[3] * p.y + m[5]};
}

Rect RecordingCanvas::mapRect(const Rect& r) const {
  // All four corners are mapped because a rotation can make any of them the outermost. A square of
  // 10 turned by 45 degrees gets a box of about 14.1.
  const Point corners[] = {map({r.x, r.y}), map({r.x + r.w, r.y}), map({r.x, r.y + r.h}),
                           map({r.x + r.w, r.y + r.h})};
  double x0 = corners[0].x, y0 = corners[0].y, x1 = x0, y1 = y0;
  for (const Point& p : corners) {
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

void RecordingCanvas::add(Drawn::Kind kind, const Rect& box, const gfx::Paint& paint,
                          std::string text, plat::Image image) {
  Drawn d;
  d.kind = kind;
  d.bounds = mapRect(box);
  d.alpha = state_.opacity;
  // Opacities multiply down the nesting: a view at 0.5 inside groups of 0.8 and 0.5 records 0.2.
  for (const Group& g : groups_) d.alpha *= g.alpha;
  d.paint = paint;
  d.blend = state_.blend;
  d.text = std::move(text);
  d.image = std::move(image);
  // Groups nest, and the innermost one names the record.
  if (!groups_.empty()) d.layer = groups_.back().name;
  drawing_.items.push_back(std::move(d));
}

void RecordingCanvas::fill(const gfx::Path& path, const gfx::Paint& paint) {
  add(Drawn::Kind::fill, pathBounds(path), paint);
}

void RecordingCanvas::stroke(const gfx::Path& path, const gfx::Stroke& stroke,
                             const gfx::Paint& paint) {
  const Rect b = pathBounds(path);
  // Half the line lies outside the path. A width of 2 around a box of 10 by 10 at the origin gives
  // -1, -1, 12, 12, and the transform then scales the width too.
  const double w = stroke.width / 2;
  add(Drawn::Kind::stroke, {b.x - w, b.y - w, b.w + 2 * w, b.h + 2 * w}, paint);
}

void RecordingCanvas::shadow(const gfx::Path& shape, gfx::Rgba color, double) {
  add(Drawn::Kind::shadow, pathBounds(shape), color);
}

void RecordingCanvas::blur(const Rect& region, double) {
  add(Drawn::Kind::blur, region, {});
}

void RecordingCanvas::filter(const Rect& region, const gfx::ColorMatrix&) {
  add(Drawn::Kind::filter, region, {});
}

void RecordingCanvas::frost(const gfx::Path& shape, const gfx::Material& material) {
  add(Drawn::Kind::frost, pathBounds(shape), material.tint);
}

gfx::TextMetrics RecordingCanvas::measure(std::string_view text, const gfx::Font& font) {
  return measuring_.measure(text, font);
}

void RecordingCanvas::text(std::string_view text, const gfx::Font&, const Rect& box, gfx::Align,
                           const gfx::Paint& paint) {
  add(Drawn::Kind::text, box, paint, std::string(text));
}

gfx::TextBlock RecordingCanvas::measure(std::string_view text, const gfx::Font& font,
                                        const gfx::TextBox& layout) {
  return measuring_.measure(text, font, layout);
}

void RecordingCanvas::text(std::string_view text, const gfx::Font&, const Rect& box,
                           const gfx::TextBox&, const gfx::Paint& paint) {
  add(Drawn::Kind::text, box, paint, std::string(text));
}

void RecordingCanvas::image(const plat::Image& image, const Rect& target) {
  // The tag is stored as the text, so find() can look a picture up by it.
  add(Drawn::Kind::image, target, {}, image.tag, image);
}

void RecordingCanvas::symbol(std::string_view name, const Rect& box) {
  add(Drawn::Kind::symbol, box, {}, std::string(name));
}

Drawing record(const gfx::View& view, double now, gfx::Canvas& measuring) {
  RecordingCanvas canvas(measuring);
  view.draw(canvas, now);
  return canvas.take();
}

namespace {

double presented(const plat::Animator* animator, const plat::Layer& l, plat::LayerProp prop) {
  return animator ? animator->presented(l, prop) : l.get(prop);
}

// Applies the layer's transform, draws its own parts and then its sublayers, in the order that
// puts later ones on top.
void recordInto(RecordingCanvas& c, const plat::Layer& l, double now,
                const plat::Animator* animator) {
  using P = plat::LayerProp;
  const double opacity = presented(animator, l, P::Opacity);
  // Written as a negation so that an opacity that is not a number is left out as well. Returning
  // here leaves out the sublayers too.
  if (l.hidden() || !(opacity > 0)) return;
  const Rect f = l.frame();
  c.save();
  c.beginGroup(std::min(1.0, opacity), l.name());
  const Point pivot{f.w * l.anchor().x, f.h * l.anchor().y};
  // Moves to the pivot, turns and scales there, then moves back. A frame at x 100, 200 wide, with
  // its anchor at the middle and a scale of 0.5, covers 150 to 250.
  c.translate(f.x + pivot.x + presented(animator, l, P::TranslationX),
              f.y + pivot.y + presented(animator, l, P::TranslationY));
  c.rotate(presented(animator, l, P::Rotation));
  const double s = presented(animator, l, P::Scale);
  c.scale(s, s);
  c.translate(-pivot.x, -pivot.y);
  const Rect bounds{0, 0, f.w, f.h};
  if (l.background().a > 0) c.fill(gfx::Path::ofRect(bounds), l.background());
  if (!l.image().isNull()) c.image(l.image(), bounds);
  if (l.contents()) {
    // Whatever transform or opacity the view leaves behind is undone here, or it would carry over
    // to the sublayers.
    c.save();
    l.contents()->draw(c, now);
    c.restore();
  }
  if (!l.sublayers().empty()) {
    // This scale comes after the layer's own background, picture and view are recorded, so it
    // changes the sublayers alone, about the same pivot.
    const double sub = presented(animator, l, P::SublayerScale);
    c.translate(pivot.x, pivot.y);
    c.scale(sub, sub);
    c.translate(-pivot.x, -pivot.y);
    for (const auto& child : l.sublayers()) recordInto(c, *child, now, animator);
  }
  c.endGroup();
  c.restore();
}

}  // namespace

Drawing recordLayer(const plat::Layer& root, double now, const plat::Animator* animator,
                    gfx::Canvas& measuring) {
  RecordingCanvas canvas(measuring);
  recordInto(canvas, root, now, animator);
  return canvas.take();
}

}  // namespace vemble::plat::painter
