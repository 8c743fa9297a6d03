#pragma once

// A canvas that draws nothing and records what views draw on it: every shape, text, picture and
// symbol, where it lands on the surface and at what alpha. The simulated panels record their
// layer trees on it, so a test can ask what a face drew without rasterising it.

#include <string>
#include <string_view>
#include <vector>

#include "base/Geometry.h"
#include "platform/Canvas.h"
#include "platform/Image.h"
#include "platform/Layers.h"
#include "platform/Panels.h"

namespace vemble::plat::painter {

// One thing drawn.
struct Drawn {
  enum class Kind { fill, stroke, shadow, frost, blur, filter, text, image, symbol };
  Kind kind = Kind::fill;
  // Its box on the surface (points, y down) through every transform: a shape's bounds, a text's
  // box, a picture's target, a symbol's square.
  Rect bounds;
  // The alpha it is drawn at: the canvas's opacity times the opacities of the layers it is in
  // (the paint's own alpha apart).
  double alpha = 1;
  gfx::Paint paint;  // fills, strokes and text; a shadow's colour
  gfx::Blend blend = gfx::Blend::SourceOver;
  std::string text;   // a text's string, a symbol's name
  plat::Image image;  // a picture
  std::string layer;  // the layer whose content drew it; empty for a view drawn alone

  Point center() const { return bounds.center(); }
};

// Everything drawn on a surface, in order.
struct Drawing {
  std::vector<Drawn> items;

  std::vector<Drawn> of(Drawn::Kind kind) const;
  // The texts drawn, in order.
  std::vector<std::string> texts() const;
  // The text or symbol of that string drawn first; none when none was.
  const Drawn* find(Drawn::Kind kind, std::string_view text) const;
};

class RecordingCanvas final : public gfx::Canvas {
 public:
  // Text is measured on `measuring` (the panels' measuring canvas), so that views lay themselves
  // out as they do on screen. `pixelScale`: what views are told the surface's pixels per point
  // are.
  explicit RecordingCanvas(gfx::Canvas& measuring, double pixelScale = 1);

  const Drawing& drawing() const { return drawing_; }
  Drawing take() { return std::move(drawing_); }

  // What is drawn from here to the matching end is in a group of that alpha (a layer), named.
  void beginGroup(double alpha, std::string name);
  void endGroup();

  void save() override;
  void restore() override;
  void translate(double dx, double dy) override;
  void scale(double sx, double sy) override;
  void rotate(double degrees) override;
  void setOpacity(double opacity) override { state_.opacity = opacity; }
  double opacity() const override { return state_.opacity; }
  void setBlend(gfx::Blend blend) override { state_.blend = blend; }
  void clip(const gfx::Path&) override {}
  void fill(const gfx::Path& path, const gfx::Paint& paint) override;
  void stroke(const gfx::Path& path, const gfx::Stroke& stroke, const gfx::Paint& paint) override;
  void shadow(const gfx::Path& shape, gfx::Rgba color, double sigma) override;
  void blur(const Rect& region, double sigma) override;
  void filter(const Rect& region, const gfx::ColorMatrix& matrix) override;
  void frost(const gfx::Path& shape, const gfx::Material& material) override;
  gfx::TextMetrics measure(std::string_view text, const gfx::Font& font) override;
  void text(std::string_view text, const gfx::Font& font, const Rect& box, gfx::Align align,
            const gfx::Paint& paint) override;
  gfx::TextBlock measure(std::string_view text, const gfx::Font& font,
                         const gfx::TextBox& layout) override;
  void text(std::string_view text, const gfx::Font& font, const Rect& box,
            const gfx::TextBox& layout, const gfx::Paint& paint) override;
  void image(const plat::Image& image, const Rect& target) override;
  void symbol(std::string_view name, const Rect& box) override;
  double pixelScale() const override { return pixelScale_; }

  // Where a point of the current space lands on the surface.
  Point map(Point p) const;

 private:
  struct State {
    double m[6] = {1, 0, 0, 1, 0, 0};
    double opacity = 1;
    gfx::Blend blend = gfx::Blend::SourceOver;
  };
  struct Group {
    double alpha;
    std::string name;
  };
  Rect mapRect(const Rect& r) const;
  void add(Drawn::Kind kind, const Rect& box, const gfx::Paint& paint, std::string text = {},
           plat::Image image = {});

  gfx::Canvas& measuring_;
  double pixelScale_;
  State state_;
  std::vector<State> stack_;
  std::vector<Group> groups_;
  Drawing drawing_;
};

// The bounds of a path's steps (a curve's control points included), in its own space.
Rect pathBounds(const gfx::Path& path);

// A view drawn on its own.
Drawing record(const gfx::View& view, double now, gfx::Canvas& measuring);
// A layer tree as drawLayer paints it (its background, picture, view and sublayers under each
// layer's presented transform and opacity; hidden layers and those at no opacity left out), in
// the root's parent's points.
Drawing recordLayer(const plat::Layer& root, double now, const plat::Animator* animator,
                    gfx::Canvas& measuring);

}  // namespace vemble::plat::painter
