#include "platform/painter/QtCanvas.h"

#include <QConicalGradient>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vemble::plat::painter {

namespace {

QRectF qrect(const Rect& r) {
  return QRectF(r.x, r.y, r.w, r.h);
}

QString qstring(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QPainterPath qpath(const gfx::Path& path) {
  using Op = gfx::Path::Op;
  QPainterPath out;
  for (const gfx::Path::Step& s : path.steps()) {
    const double* v = s.v;
    switch (s.op) {
      case Op::MoveTo:
        out.moveTo(v[0], v[1]);
        break;
      case Op::LineTo:
        out.lineTo(v[0], v[1]);
        break;
      case Op::QuadTo:
        out.quadTo(v[0], v[1], v[2], v[3]);
        break;
      case Op::CubicTo:
        out.cubicTo(v[0], v[1], v[2], v[3], v[4], v[5]);
        break;
      case Op::ArcMoveTo:
        out.arcMoveTo(QRectF(v[0], v[1], v[2], v[3]), v[4]);
        break;
      case Op::ArcTo:
        out.arcTo(QRectF(v[0], v[1], v[2], v[3]), v[4], v[5]);
        break;
      case Op::Ellipse:
        out.addEllipse(QRectF(v[0], v[1], v[2], v[3]));
        break;
      case Op::Rect:
        out.addRect(QRectF(v[0], v[1], v[2], v[3]));
        break;
      case Op::RoundedRect:
        out.addRoundedRect(QRectF(v[0], v[1], v[2], v[3]), v[4], v[5]);
        break;
      case Op::Close:
        out.closeSubpath();
        break;
    }
  }
  out.setFillRule(path.fillRule() == gfx::Path::FillRule::EvenOdd ? Qt::OddEvenFill
                                                                  : Qt::WindingFill);
  return out;
}

// A lone ellipse or rectangle goes through QPainter's own calls: they rasterise a little
// differently from the same shape as a path.
void drawShape(QPainter& p, const gfx::Path& path) {
  const auto& steps = path.steps();
  if (steps.size() == 1) {
    const double* v = steps[0].v;
    if (steps[0].op == gfx::Path::Op::Ellipse) return p.drawEllipse(QRectF(v[0], v[1], v[2], v[3]));
    if (steps[0].op == gfx::Path::Op::Rect) return p.drawRect(QRectF(v[0], v[1], v[2], v[3]));
  }
  p.drawPath(qpath(path));
}

QBrush qbrush(const gfx::Paint& paint) {
  using K = gfx::Paint::Kind;
  auto withStops = [&](QGradient& g) {
    for (const auto& [at, c] : paint.stops) g.setColorAt(at, qcolor(c));
    return QBrush(g);
  };
  switch (paint.kind) {
    case K::Solid:
      return QBrush(qcolor(paint.color));
    case K::Linear: {
      QLinearGradient g(QPointF(paint.from.x, paint.from.y), QPointF(paint.to.x, paint.to.y));
      return withStops(g);
    }
    case K::Radial: {
      QRadialGradient g(QPointF(paint.center.x, paint.center.y), paint.radius);
      return withStops(g);
    }
    case K::Conic: {
      QConicalGradient g(QPointF(paint.center.x, paint.center.y), paint.angle);
      return withStops(g);
    }
  }
  return QBrush(qcolor(paint.color));
}

// A separable Gaussian blur of an image's alpha (kernel radius 3σ, clamped at the edges).
std::vector<double> blurredAlpha(const QImage& img, double sigma) {
  const int w = img.width(), h = img.height();
  std::vector<double> a(static_cast<size_t>(w * h)), t(static_cast<size_t>(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) a[static_cast<size_t>(y * w + x)] = qAlpha(img.pixel(x, y));
  if (sigma <= 0) return a;
  int radius = std::max(1, static_cast<int>(std::ceil(sigma * 3)));
  std::vector<double> k(static_cast<size_t>(2 * radius + 1));
  double sum = 0;
  for (int i = -radius; i <= radius; ++i)
    sum += k[static_cast<size_t>(i + radius)] = std::exp(-(i * i) / (2 * sigma * sigma));
  for (double& v : k) v /= sum;
  auto at = [&](const std::vector<double>& v, int x, int y) {
    x = std::clamp(x, 0, w - 1);
    y = std::clamp(y, 0, h - 1);
    return v[static_cast<size_t>(y * w + x)];
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double s = 0;
      for (int i = -radius; i <= radius; ++i)
        s += at(a, x + i, y) * k[static_cast<size_t>(i + radius)];
      t[static_cast<size_t>(y * w + x)] = s;
    }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double s = 0;
      for (int i = -radius; i <= radius; ++i)
        s += at(t, x, y + i) * k[static_cast<size_t>(i + radius)];
      a[static_cast<size_t>(y * w + x)] = s;
    }
  return a;
}

QFont::Weight qweight(gfx::Font::Weight w) {
  switch (w) {
    case gfx::Font::Weight::Regular:
      return QFont::Normal;
    case gfx::Font::Weight::Medium:
      return QFont::Medium;
    case gfx::Font::Weight::Semibold:
      return QFont::DemiBold;
    case gfx::Font::Weight::Bold:
      return QFont::Bold;
    case gfx::Font::Weight::Heavy:
      return QFont::Black;
  }
  return QFont::Normal;
}

}  // namespace

QColor qcolor(const gfx::Rgba& c) {
  return QColor::fromRgbF(static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b),
                          static_cast<float>(c.a));
}

QtCanvas::QtCanvas(QPainter& painter, double pixelScale) : p_(painter), scale_(pixelScale) {
  p_.setRenderHint(QPainter::Antialiasing);
  p_.setRenderHint(QPainter::TextAntialiasing);
  p_.setRenderHint(QPainter::SmoothPixmapTransform);
}

void QtCanvas::setBlend(gfx::Blend blend) {
  switch (blend) {
    case gfx::Blend::SourceOver:
      p_.setCompositionMode(QPainter::CompositionMode_SourceOver);
      break;
    case gfx::Blend::DestinationOut:
      p_.setCompositionMode(QPainter::CompositionMode_DestinationOut);
      break;
    case gfx::Blend::DestinationIn:
      p_.setCompositionMode(QPainter::CompositionMode_DestinationIn);
      break;
    case gfx::Blend::Multiply:
      p_.setCompositionMode(QPainter::CompositionMode_Multiply);
      break;
    case gfx::Blend::Plus:
      p_.setCompositionMode(QPainter::CompositionMode_Plus);
      break;
    case gfx::Blend::SourceIn:
      p_.setCompositionMode(QPainter::CompositionMode_SourceIn);
      break;
  }
}

void QtCanvas::clip(const gfx::Path& path) {
  p_.setClipPath(qpath(path), Qt::IntersectClip);
}

void QtCanvas::fill(const gfx::Path& path, const gfx::Paint& paint) {
  p_.setPen(Qt::NoPen);
  p_.setBrush(qbrush(paint));
  drawShape(p_, path);
}

void QtCanvas::stroke(const gfx::Path& path, const gfx::Stroke& s, const gfx::Paint& paint) {
  using C = gfx::Stroke::Cap;
  using J = gfx::Stroke::Join;
  QPen pen(qbrush(paint), s.width, Qt::SolidLine,
           s.cap == C::Round    ? Qt::RoundCap
           : s.cap == C::Square ? Qt::SquareCap
                                : Qt::FlatCap,
           s.join == J::Round   ? Qt::RoundJoin
           : s.join == J::Bevel ? Qt::BevelJoin
                                : Qt::MiterJoin);
  if (s.join == J::Miter) pen.setMiterLimit(s.miterLimit);
  if (!s.dashes.empty() && s.width > 0) {
    // Qt counts dashes in pen widths.
    QList<qreal> pattern;
    for (double d : s.dashes) pattern.push_back(d / s.width);
    if (pattern.size() % 2) pattern.append(pattern);
    pen.setDashPattern(pattern);
    pen.setDashOffset(s.dashPhase / s.width);
  }
  p_.setPen(pen);
  p_.setBrush(Qt::NoBrush);
  drawShape(p_, path);
}

void QtCanvas::shadow(const gfx::Path& shape, gfx::Rgba color, double sigma) {
  // The shape in opaque black on a copy of the whole surface, blurred, tinted and laid over it.
  QPaintDevice* device = p_.device();
  if (!device) return;
  // An image counts in pixels; a window in points.
  QSize pixels(static_cast<int>(std::ceil(device->width() * scale_)),
               static_cast<int>(std::ceil(device->height() * scale_)));
  if (auto* img = dynamic_cast<QImage*>(device)) pixels = img->size();
  QImage mask(pixels, QImage::Format_ARGB32_Premultiplied);
  if (mask.isNull()) return;
  mask.fill(Qt::transparent);
  {
    QPainter m(&mask);
    m.setRenderHint(QPainter::Antialiasing);
    m.setTransform(p_.worldTransform() * QTransform::fromScale(scale_, scale_));
    m.setPen(Qt::NoPen);
    m.setBrush(QColor(0, 0, 0, 255));
    drawShape(m, shape);
  }
  std::vector<double> a = blurredAlpha(mask, sigma * scale_);
  const QColor tint = qcolor(color.withAlpha(1));
  QImage soft(pixels, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < soft.height(); ++y)
    for (int x = 0; x < soft.width(); ++x) {
      int v = std::clamp(
          static_cast<int>(std::lround(a[static_cast<size_t>(y * soft.width() + x)])), 0, 255);
      soft.setPixel(x, y, qPremultiply(qRgba(tint.red(), tint.green(), tint.blue(), v)));
    }
  p_.save();
  p_.setOpacity(p_.opacity() * color.a);
  p_.resetTransform();
  p_.drawImage(QRectF(0, 0, soft.width() / scale_, soft.height() / scale_), soft);
  p_.restore();
}

QFont QtCanvas::qfont(const gfx::Font& font) const {
  QFont f(QString::fromStdString(font.family));
  f.setWeight(qweight(font.weight));
  // Our points are the surface's points; Qt's font points follow the device's dots per inch.
  const QPaintDevice* device = p_.device();
  const double dpi = device && device->logicalDpiY() > 0 ? device->logicalDpiY() : 72;
  f.setPointSizeF(font.size * 72 / dpi);
  f.setStyleStrategy(QFont::PreferAntialias);
  if (font.unhinted) f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

gfx::TextMetrics QtCanvas::measure(std::string_view text, const gfx::Font& font) {
  ensureGuiApplication();
  const QFont f = qfont(font);
  const QString s = qstring(text);
  // At the screen's resolution, not the surface's: the badges' digits have always been centred
  // with these numbers (on a 72-dpi image under a 96-dpi screen they are 4/3 of its points).
  QFontMetricsF m(f);
  gfx::TextMetrics out;
  out.advance = m.horizontalAdvance(s);
  out.height = m.height();
  out.ascent = m.ascent();
  out.descent = m.descent();
  out.capHeight = m.capHeight();
  QPainterPath path;
  path.addText(0, 0, f, s);
  QRectF ink = path.boundingRect();
  out.ink = Rect{ink.x(), ink.y(), ink.width(), ink.height()};
  return out;
}

void QtCanvas::text(std::string_view text, const gfx::Font& font, const Rect& box, gfx::Align align,
                    const gfx::Paint& paint) {
  p_.setFont(qfont(font));
  p_.setPen(QPen(qbrush(paint), 1));
  const int flags = align == gfx::Align::Center ? Qt::AlignCenter
                    : align == gfx::Align::Left ? Qt::AlignLeft | Qt::AlignVCenter
                                                : Qt::AlignRight | Qt::AlignVCenter;
  p_.drawText(qrect(box), flags, qstring(text));
}

void QtCanvas::image(const plat::Image& image, const Rect& target) {
  QImage picture = pictureOf(image);
  if (picture.isNull()) return;
  p_.drawImage(qrect(target), picture);
}

QImage render(const gfx::View& view, Size size, double pixelScale, double now) {
  if (!(pixelScale > 0) || pixelScale > 16 || !(size.w > 0) || !(size.h > 0)) return {};
  const int pw = static_cast<int>(std::lround(size.w * pixelScale));
  const int ph = static_cast<int>(std::lround(size.h * pixelScale));
  QImage image(pw, ph, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return {};
  image.fill(Qt::transparent);
  image.setDevicePixelRatio(pixelScale);
  // 72 dots per inch: a font's points are the picture's points (the pixel ratio does the rest).
  const int dotsPerMeter = static_cast<int>(std::lround(72.0 / 0.0254));
  image.setDotsPerMeterX(dotsPerMeter);
  image.setDotsPerMeterY(dotsPerMeter);
  QPainter p(&image);
  if (!p.isActive()) return {};
  QtCanvas canvas(p, pixelScale);
  view.draw(canvas, now);
  p.end();
  return image;
}

QImage pictureOf(const plat::Image& image, double now) {
  if (image.pixels && image.pixelWidth > 0 && image.pixelHeight > 0 &&
      image.pixels->size() >= static_cast<size_t>(image.pixelWidth) * image.pixelHeight) {
    QImage out(reinterpret_cast<const uchar*>(image.pixels->data()), image.pixelWidth,
               image.pixelHeight, QImage::Format_ARGB32_Premultiplied);
    QImage copy = out.copy();
    copy.setDevicePixelRatio(image.scale > 0 ? image.scale : 1);
    return copy;
  }
  if (image.view) return render(*image.view, image.view->idealSize(0), image.scale, now);
  return {};
}

plat::Image toImage(const QImage& image) {
  plat::Image out;
  if (image.isNull()) return out;
  QImage src = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  auto pixels = std::make_shared<std::vector<uint32_t>>(static_cast<size_t>(src.width()) *
                                                        static_cast<size_t>(src.height()));
  for (int y = 0; y < src.height(); ++y) {
    const auto* line = reinterpret_cast<const uint32_t*>(src.constScanLine(y));
    std::copy(line, line + src.width(), pixels->begin() + static_cast<ptrdiff_t>(y) * src.width());
  }
  out.pixelWidth = src.width();
  out.pixelHeight = src.height();
  out.scale = src.devicePixelRatio();
  out.pixels = std::move(pixels);
  return out;
}

bool ensureGuiApplication() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return true;
  if (QCoreApplication::instance()) return false;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "vemble";
  static char* argv[] = {name, nullptr};
  new QGuiApplication(argc, argv);
  return true;
}

}  // namespace vemble::plat::painter
