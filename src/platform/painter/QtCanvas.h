#pragma once

// The canvas over QPainter, and rendering views into images: what the Linux program's windows
// and tray draw with, and what the simulated desktop renders panels with for pixel probes.

#include <QColor>
#include <QImage>
#include <QPainter>

#include "platform/Canvas.h"
#include "platform/Image.h"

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
  gfx::TextMetrics measure(std::string_view text, const gfx::Font& font) override;
  void text(std::string_view text, const gfx::Font& font, const Rect& box, gfx::Align align,
            const gfx::Paint& paint) override;
  void image(const plat::Image& image, const Rect& target) override;
  double pixelScale() const override { return scale_; }

 private:
  QFont qfont(const gfx::Font& font) const;
  QPainter& p_;
  double scale_;
};

// The view drawn at `size` points and `pixelScale` pixels per point over a clear background; a
// null image for a scale outside (0, 16] or an empty size. Text sizes are in points of the image
// (it is made at 72 dots per inch). Needs the GUI application for text (ensureGuiApplication).
QImage render(const gfx::View& view, Size size, double pixelScale, double now = 0);
// An image's picture: its pixels, or its view drawn at its pixel size; null when it has neither.
QImage pictureOf(const plat::Image& image, double now = 0);
plat::Image toImage(const QImage& image);

// Fonts need a GUI application; tests and the simulated desktop make an offscreen one when the
// process has none. Answers whether one exists.
bool ensureGuiApplication();

}  // namespace vemble::plat::painter
