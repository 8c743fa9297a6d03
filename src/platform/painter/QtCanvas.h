#pragma once

// The canvas over QPainter, and rendering views into images: what the Linux program's windows
// and tray draw with, and what the simulated desktop renders panels with for pixel probes.

#include <QColor>
#include <QImage>
#include <QPainter>

#include "platform/Canvas.h"
#include "platform/Image.h"
#include "platform/Panels.h"

namespace vemble::plat::painter {

QColor qcolor(const gfx::Rgba& c);

class QtCanvas final : public gfx::Canvas {
 public:
  // `pixelScale`: device pixels per point of what `painter` draws on.
  QtCanvas(QPainter& painter, double pixelScale);

  void save() override { p_.save(); }
  void restore() override { p_.restore(); }
  void translate(double dx, double dy) override { p_.translate(dx, dy); }
  void scale(double sx, double sy) override { p_.scale(sx, sy); }
  void rotate(double degrees) override { p_.rotate(degrees); }
  void setOpacity(double opacity) override { p_.setOpacity(opacity); }
  double opacity() const override { return p_.opacity(); }
  void setBlend(gfx::Blend blend) override;
  void clip(const gfx::Path& path) override;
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
  plat::Image picture(const gfx::View& view, Size size, double now) override;
  double pixelScale() const override { return scale_; }

 private:
  QFont qfont(const gfx::Font& font) const;
  // Runs `op` on the surface's pixels under `region` (when the surface is an image) and puts
  // them back through the clip.
  template <class Op>
  void onRegion(const Rect& region, Op op);
  struct Lines;
  Lines layoutLines(std::string_view text, const gfx::Font& font, const gfx::TextBox& layout);
  QPainter& p_;
  double scale_;
};

// The view drawn at `size` points and `pixelScale` pixels per point over a clear background; a
// null image for a scale outside (0, 16] or an empty size. Text sizes are in points of the image
// (it is made at 72 dots per inch). Needs the GUI application for text (ensureGuiApplication).
QImage render(const gfx::View& view, Size size, double pixelScale, double now = 0);
// A layer tree drawn on `painter` (points, the layer's parent's space) with the values the animator
// presents (the model values without one), at `pixelScale` pixels per point. A layer drawn as a
// group (opacity below 1, a mask, clipping or a shadow) shows only inside its bounds (and its
// shadow).
void drawLayer(QPainter& painter, double pixelScale, const plat::Layer& layer, double now,
               const plat::Animator* animator);
// A panel's picture: its root layer at `size` points over a clear background; null for an
// impossible scale or an empty size.
QImage renderPanel(const plat::Layer& root, Size size, double pixelScale, double now,
                   const plat::Animator* animator);
// The picture with the shadow it casts, on a canvas larger by `margin` pixels on every side.
QImage withShadow(const QImage& picture, const plat::PanelShadow& shadow, double pixelScale,
                  int* margin = nullptr);
// An image's picture: its pixels, or its view drawn at its pixel size; null when it has neither.
QImage pictureOf(const plat::Image& image, double now = 0);
plat::Image toImage(const QImage& image);

// A canvas over a one-pixel image at one pixel per point and 72 dots per inch: it measures text
// as render() draws it.
std::unique_ptr<gfx::Canvas> measuringCanvas();

// Fonts need a GUI application; tests and the simulated desktop make an offscreen one when the
// process has none. Answers whether one exists.
bool ensureGuiApplication();

}  // namespace vemble::plat::painter
