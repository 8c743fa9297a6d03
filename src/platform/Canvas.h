#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Geometry.h"
#include "platform/Image.h"

// What views draw into: paths, fills, strokes, gradients, clipping, opacity, transforms, text and
// images, in points with the origin at the top left and y down. Backends map it onto their own
// painter (QPainter in the Linux program and in the simulated desktop's renders); views never see
// the painter.
namespace vemble::gfx {

// An sRGB colour, straight (not premultiplied) alpha, channels in [0, 1].
struct Rgba {
  double r = 0, g = 0, b = 0, a = 1;
  static Rgba rgb8(int r, int g, int b, int a = 255) {
    return {r / 255.0, g / 255.0, b / 255.0, a / 255.0};
  }
  // 0xAARRGGBB.
  static Rgba argb(uint32_t v) {
    return rgb8(static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                static_cast<int>(v & 0xFF), static_cast<int>(v >> 24));
  }
  Rgba withAlpha(double alpha) const { return {r, g, b, alpha}; }
  friend bool operator==(const Rgba&, const Rgba&) = default;
};
inline constexpr Rgba kBlack{0, 0, 0, 1}, kWhite{1, 1, 1, 1}, kClear{0, 0, 0, 0};

// A path as the list of its steps. Angles are in degrees, counter-clockwise as seen on screen,
// from 3 o'clock.
class Path {
 public:
  enum class Op {
    MoveTo,
    LineTo,
    QuadTo,
    CubicTo,
    ArcMoveTo,
    ArcTo,
    Ellipse,
    Rect,
    RoundedRect,
    Close
  };
  struct Step {
    Op op;
    double v[6] = {0, 0, 0, 0, 0, 0};
  };
  enum class FillRule { NonZero, EvenOdd };

  Path& moveTo(Point p) { return add(Op::MoveTo, {p.x, p.y}); }
  Path& lineTo(Point p) { return add(Op::LineTo, {p.x, p.y}); }
  Path& quadTo(Point c, Point p) { return add(Op::QuadTo, {c.x, c.y, p.x, p.y}); }
  Path& cubicTo(Point c1, Point c2, Point p) {
    return add(Op::CubicTo, {c1.x, c1.y, c2.x, c2.y, p.x, p.y});
  }
  // Moves to the point at `angle` on the ellipse inscribed in `box`.
  Path& arcMoveTo(const Rect& box, double angle) {
    return add(Op::ArcMoveTo, {box.x, box.y, box.w, box.h, angle});
  }
  // An arc of the ellipse inscribed in `box` from `start` over `sweep` degrees, joined by a line
  // from the current point.
  Path& arcTo(const Rect& box, double start, double sweep) {
    return add(Op::ArcTo, {box.x, box.y, box.w, box.h, start, sweep});
  }
  Path& ellipse(const Rect& box) { return add(Op::Ellipse, {box.x, box.y, box.w, box.h}); }
  Path& rect(const Rect& box) { return add(Op::Rect, {box.x, box.y, box.w, box.h}); }
  Path& roundedRect(const Rect& box, double rx, double ry) {
    return add(Op::RoundedRect, {box.x, box.y, box.w, box.h, rx, ry});
  }
  Path& close() { return add(Op::Close, {}); }
  Path& setFillRule(FillRule rule) {
    rule_ = rule;
    return *this;
  }

  // A rounded rectangle whose corners blend into the sides with continuous curvature (a
  // superellipse-like corner, smoother than a circular one of the same radius). The radius is
  // capped at half the shorter side; there the shape is a capsule with the same smooth ends.
  Path& continuousRoundedRect(const Rect& box, double radius);
  // A rectangle with fully round ends along its longer side.
  Path& capsule(const Rect& box) {
    const double r = std::min(box.w, box.h) / 2;
    return roundedRect(box, r, r);
  }

  static Path ofEllipse(const Rect& box) { return Path().ellipse(box); }
  static Path ofRect(const Rect& box) { return Path().rect(box); }
  static Path ofContinuous(const Rect& box, double radius) {
    return Path().continuousRoundedRect(box, radius);
  }

  const std::vector<Step>& steps() const { return steps_; }
  FillRule fillRule() const { return rule_; }

 private:
  Path& add(Op op, std::initializer_list<double> values) {
    Step s{op};
    size_t i = 0;
    for (double v : values) s.v[i++] = v;
    steps_.push_back(s);
    return *this;
  }
  std::vector<Step> steps_;
  FillRule rule_ = FillRule::NonZero;
};

// A solid colour or a gradient. Conic gradients start at `angle` (degrees, as for paths) and run
// counter-clockwise.
struct Paint {
  enum class Kind { Solid, Linear, Radial, Conic };
  Kind kind = Kind::Solid;
  Rgba color;
  Point from, to;     // Linear
  Point center;       // Radial, Conic
  double radius = 0;  // Radial
  double angle = 0;   // Conic
  std::vector<std::pair<double, Rgba>> stops;

  Paint() = default;
  Paint(Rgba c) : color(c) {}  // NOLINT: a colour paints as itself
  static Paint linear(Point from, Point to, std::vector<std::pair<double, Rgba>> stops) {
    Paint p;
    p.kind = Kind::Linear, p.from = from, p.to = to, p.stops = std::move(stops);
    return p;
  }
  static Paint radial(Point center, double radius, std::vector<std::pair<double, Rgba>> stops) {
    Paint p;
    p.kind = Kind::Radial, p.center = center, p.radius = radius, p.stops = std::move(stops);
    return p;
  }
  static Paint conic(Point center, double angle, std::vector<std::pair<double, Rgba>> stops) {
    Paint p;
    p.kind = Kind::Conic, p.center = center, p.angle = angle, p.stops = std::move(stops);
    return p;
  }
};

struct Stroke {
  enum class Cap { Butt, Round, Square };
  enum class Join { Miter, Round, Bevel };
  double width = 1;
  Cap cap = Cap::Butt;
  Join join = Join::Miter;
  double miterLimit = 10;
  std::vector<double> dashes;  // on, off, ... in points
  double dashPhase = 0;
};

enum class Blend { SourceOver, DestinationOut, DestinationIn, Multiply, Plus, SourceIn };

struct Font {
  std::string family = "DejaVu Sans";
  double size = 13;  // points
  enum class Weight { Regular, Medium, Semibold, Bold, Heavy } weight = Weight::Regular;
  // No hinting: the same shapes on every machine where the face is installed.
  bool unhinted = true;
};

struct TextMetrics {
  double advance = 0;  // the width the text advances by
  double height = 0;   // ascent + descent
  double ascent = 0, descent = 0, capHeight = 0;
  Rect ink;  // the glyphs' ink, relative to the baseline origin
};

enum class Align { Center, Left, Right };

// How a block of text is laid out: wrapped at word boundaries to `width` points (0: one line as
// wide as it is), at most `maxLines` lines (0: no limit); the last line that shows is truncated
// with an ellipsis when text is left over. `lineSpacing` is a factor of the font's line height.
struct TextBox {
  double width = 0;
  int maxLines = 0;
  Align align = Align::Left;
  double lineSpacing = 1;
};

struct TextBlock {
  Size size;      // the lines' widest advance and their total height
  int lines = 0;  // lines shown
  bool truncated = false;
};

// A colour matrix over straight (not premultiplied) RGBA in [0, 1]: each output channel is a row
// times (r, g, b, a, 1). The rows are red, green, blue, alpha.
struct ColorMatrix {
  std::array<std::array<double, 5>, 4> m{
      {{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 1, 0}}};

  static ColorMatrix identity() { return {}; }
  // 0: grey (Rec. 709 luminance), 1: unchanged, above 1: more colourful.
  static ColorMatrix saturation(double s);
  // Adds `b` to each colour channel (−1 … 1).
  static ColorMatrix brightness(double b);
  // Turns hues by `degrees` around the grey axis, keeping luminance.
  static ColorMatrix hueRotation(double degrees);
  // Greys the colour by its luminance, then colours it with `tint` (white keeps it grey).
  static ColorMatrix tinted(Rgba tint);
  // This matrix applied after `first`.
  ColorMatrix after(const ColorMatrix& first) const;
  // Inline: the colour filter's pixel loop, compiled optimised, calls it for every pixel.
  Rgba apply(const Rgba& c) const {
    const double in[5] = {c.r, c.g, c.b, c.a, 1};
    double out[4];
    for (int i = 0; i < 4; ++i) {
      double v = 0;
      for (int j = 0; j < 5; ++j) v += m[i][j] * in[j];
      out[i] = std::clamp(v, 0.0, 1.0);
    }
    return {out[0], out[1], out[2], out[3]};
  }
  friend bool operator==(const ColorMatrix&, const ColorMatrix&) = default;
};

// A frosted material: what lies behind the shape on the same surface, blurred and tinted.
// Nothing below our own windows is readable on this platform, so on a panel's clear background
// the tint is what shows.
struct Material {
  double blur = 20;         // Gaussian sigma in points
  double saturation = 1.8;  // applied to the blurred backdrop
  Rgba tint = Rgba{1, 1, 1, 0.6};
};

class View;

class Canvas {
 public:
  Canvas();
  virtual ~Canvas() = default;

  // Different for every canvas made, unlike its address, which a later canvas may reuse: what a
  // cache of text measured on one surface keys on.
  uint64_t serial() const { return serial_; }

  // State: transform, opacity, blend mode and clip; save and restore nest.
  virtual void save() = 0;
  virtual void restore() = 0;
  virtual void translate(double dx, double dy) = 0;
  virtual void scale(double sx, double sy) = 0;
  virtual void rotate(double degrees) = 0;
  // The opacity of what is drawn from now on (not multiplied with the current one).
  virtual void setOpacity(double opacity) = 0;
  virtual double opacity() const = 0;
  virtual void setBlend(Blend blend) = 0;
  virtual void clip(const Path& path) = 0;

  virtual void fill(const Path& path, const Paint& paint) = 0;
  virtual void stroke(const Path& path, const Stroke& stroke, const Paint& paint) = 0;
  // The shape's soft shadow: the shape blurred by a Gaussian of `sigma` points, in `color`.
  virtual void shadow(const Path& shape, Rgba color, double sigma) = 0;

  // Effects on what is already drawn: `region` (points under the current transform, clipped to
  // the surface) is replaced by its Gaussian blur (clamped at the region's edge) or by its colours
  // through the matrix. The current clip applies.
  virtual void blur(const Rect& region, double sigma) = 0;
  virtual void filter(const Rect& region, const ColorMatrix& matrix) = 0;
  // The shape filled with the material: the surface under it blurred, saturated, then tinted.
  virtual void frost(const Path& shape, const Material& material) = 0;

  // At the surface's own resolution (text measured for one surface draws the same on it).
  virtual TextMetrics measure(std::string_view text, const Font& font) = 0;
  // One line of text, centred vertically in `box` and aligned horizontally.
  virtual void text(std::string_view text, const Font& font, const Rect& box, Align align,
                    const Paint& paint) = 0;
  // Wrapped text: its lines' size under `layout`, and the lines drawn from the top of `box`.
  virtual TextBlock measure(std::string_view text, const Font& font, const TextBox& layout) = 0;
  virtual void text(std::string_view text, const Font& font, const Rect& box, const TextBox& layout,
                    const Paint& paint) = 0;
  virtual void image(const plat::Image& image, const Rect& target) = 0;
  // The view drawn once into pixels at this surface's pixels per point, `size` points large, to
  // be drawn again with image() without redrawing it; a null image where the surface cannot make
  // one (the caller then draws the view itself).
  virtual plat::Image picture(const View& view, Size size, double now) {
    (void)view, (void)size, (void)now;
    return {};
  }

  // The name of a symbol drawSymbol draws next into `box`: a canvas that records what views draw
  // keeps it beside the symbol's paths; the others ignore it.
  virtual void symbol(std::string_view name, const Rect& box) { (void)name, (void)box; }

  // Pixels per point of the surface drawn on.
  virtual double pixelScale() const = 0;

 private:
  uint64_t serial_;
};

// Something that draws itself: the content of a panel, a status item's picture.
class View {
 public:
  virtual ~View() = default;
  // `now`: media seconds, for views that move.
  virtual void draw(Canvas& canvas, double now) const = 0;
  // The size it wants at a width (0: its natural width).
  virtual Size idealSize(double width) const = 0;
};

}  // namespace vemble::gfx
