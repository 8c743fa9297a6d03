#include "ui/StatusArt.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vemble::ui::StatusArt {

namespace {

// A bold face that draws the same on every machine when it is installed (tests compare pixels).
QFont boldFont(double pointSize) {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setBold(true);
  f.setPointSizeF(pointSize);
  f.setStyleStrategy(QFont::PreferAntialias);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

QColor blend(const QColor& c, const QColor& towards, double fraction) {
  auto mix = [&](double a, double b) { return a + (b - a) * fraction; };
  return QColor::fromRgbF(static_cast<float>(mix(c.redF(), towards.redF())),
                          static_cast<float>(mix(c.greenF(), towards.greenF())),
                          static_cast<float>(mix(c.blueF(), towards.blueF())), c.alphaF());
}

// The horizontal shift that centres a text's ink on its advance box: w/2 − the middle of the ink.
double inkShift(const QString& s, const QFont& font) {
  QFontMetricsF m(font);
  QPainterPath path;
  path.addText(0, 0, font, s);
  double w = m.horizontalAdvance(s);
  return w / 2 - path.boundingRect().center().x();
}

// A separable Gaussian blur of an image's alpha, for soft shadows.
QImage blurredAlpha(const QImage& src, double sigma) {
  QImage img = src.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (sigma <= 0) return img;
  int radius = std::max(1, static_cast<int>(std::ceil(sigma * 3)));
  std::vector<double> k(static_cast<size_t>(2 * radius + 1));
  double sum = 0;
  for (int i = -radius; i <= radius; ++i)
    sum += k[static_cast<size_t>(i + radius)] = std::exp(-(i * i) / (2 * sigma * sigma));
  for (double& v : k) v /= sum;
  const int w = img.width(), h = img.height();
  std::vector<double> a(static_cast<size_t>(w * h)), t(static_cast<size_t>(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) a[static_cast<size_t>(y * w + x)] = qAlpha(img.pixel(x, y));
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
  QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double s = 0;
      for (int i = -radius; i <= radius; ++i)
        s += at(t, x, y + i) * k[static_cast<size_t>(i + radius)];
      int v = std::clamp(static_cast<int>(std::lround(s)), 0, 255);
      out.setPixel(x, y, qRgba(0, 0, 0, v));
    }
  return out;
}

}  // namespace

QColor workspaceColor(int64_t colorIndex, bool dark) {
  // The system colours of the workspace palette: blue, orange, green, purple, pink, teal, yellow,
  // indigo; grey for Main.
  struct Pair {
    QRgb light, dark;
  };
  static const Pair palette[8] = {
      {qRgb(0, 122, 255), qRgb(10, 132, 255)}, {qRgb(255, 149, 0), qRgb(255, 159, 10)},
      {qRgb(52, 199, 89), qRgb(48, 209, 88)},  {qRgb(175, 82, 222), qRgb(191, 90, 242)},
      {qRgb(255, 45, 85), qRgb(255, 55, 95)},  {qRgb(48, 176, 199), qRgb(64, 200, 224)},
      {qRgb(255, 204, 0), qRgb(255, 214, 10)}, {qRgb(88, 86, 214), qRgb(94, 92, 230)}};
  static const Pair grey = {qRgb(142, 142, 147), qRgb(152, 152, 157)};
  const Pair& c = colorIndex < 0 ? grey : palette[colorIndex % 8];
  return QColor(dark ? c.dark : c.light);
}

void drawGlyph(QPainter& p, std::optional<int64_t> number, const QColor& ink) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF centre(9, 9);
  const double r = 7.6;
  QPainterPath ring;
  QRectF box(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
  // From −55° counter-clockwise to 235°: the ring is open by 70° at the bottom.
  ring.arcMoveTo(box, -55);
  ring.arcTo(box, -55, 290);
  QPen pen(ink, 2.4, Qt::SolidLine, Qt::RoundCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawPath(ring);
  if (number) {
    QString text = QString::number(*number);
    QFont font = boldFont(StatusLook::glyphFontSize(*number));
    QFontMetricsF m(font);
    double w = m.horizontalAdvance(text), h = m.height();
    // Centred, then raised by half a point.
    QRectF box2(centre.x() - w / 2, centre.y() - h / 2 - 0.5, w, h);
    p.setFont(font);
    p.setPen(ink);
    p.drawText(box2, Qt::AlignCenter, text);
  }
  p.restore();
}

void drawBadge(QPainter& p, int64_t number, int64_t colorIndex, bool current, double u, bool shadow,
               bool dark, double side) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const double d = 20 * u;
  const QPointF centre(side / 2, side / 2);
  const QRectF disc(centre.x() - d / 2, centre.y() - d / 2, d, d);
  const QColor color = workspaceColor(colorIndex, dark);
  const QColor ink = blend(color, Qt::black, 0.6);

  if (shadow) {
    // Black at 0.35, blur radius 2u, u downward: drawn from a blurred copy of the disc.
    const double scale = p.device() ? p.device()->devicePixelRatioF() : 1;
    QImage mask(static_cast<int>(std::ceil(side * scale)),
                static_cast<int>(std::ceil(side * scale)), QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
      QPainter m(&mask);
      m.setRenderHint(QPainter::Antialiasing);
      m.scale(scale, scale);
      m.setPen(Qt::NoPen);
      m.setBrush(QColor(0, 0, 0, 255));
      m.drawEllipse(disc.translated(0, u));
    }
    QImage soft = blurredAlpha(mask, u * scale);
    p.save();
    p.setOpacity(0.35);
    p.drawImage(QRectF(0, 0, mask.width() / scale, mask.height() / scale), soft);
    p.restore();
  }

  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawEllipse(disc);
  // The highlight: white 0.45 at the top fading to nothing at the centre.
  QRectF inner = disc.adjusted(1.5 * u, 1.5 * u, -1.5 * u, -1.5 * u);
  QLinearGradient g(QPointF(0, inner.top()), QPointF(0, inner.center().y()));
  g.setColorAt(0, QColor(255, 255, 255, static_cast<int>(0.45 * 255)));
  g.setColorAt(1, QColor(255, 255, 255, 0));
  p.setBrush(g);
  p.drawEllipse(inner);
  // The rim, just inside the edge.
  QColor rim = ink;
  rim.setAlphaF(0.35f);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(rim, 0.5 * u));
  p.drawEllipse(disc.adjusted(0.25 * u, 0.25 * u, -0.25 * u, -0.25 * u));

  QString text = QString::number(number);
  QFont font = boldFont(12 * u);
  p.setFont(font);
  p.setPen(ink);
  p.drawText(disc.translated(inkShift(text, font), 0), Qt::AlignCenter, text);

  if (current) {
    QRectF ring = disc.adjusted(-3 * u, -3 * u, 3 * u, 3 * u);
    QColor c = dark ? QColor(Qt::white) : QColor(0, 0, 0, static_cast<int>(0.85 * 255));
    p.setPen(QPen(c, 1.5 * u));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(ring.adjusted(0.75 * u, 0.75 * u, -0.75 * u, -0.75 * u));
  }
  p.restore();
}

QImage render(const StatusLook::Art& art, double pixelScale, const QColor& templateInk) {
  if (!(pixelScale > 0) || pixelScale > 16) return {};
  const double side = art.side();
  const int px = static_cast<int>(std::lround(side * pixelScale));
  QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return {};
  image.fill(Qt::transparent);
  image.setDevicePixelRatio(pixelScale);
  // 72 dots per inch: a font's points are the picture's points (the pixel ratio does the rest).
  const int dotsPerMeter = static_cast<int>(std::lround(72.0 / 0.0254));
  image.setDotsPerMeterX(dotsPerMeter);
  image.setDotsPerMeterY(dotsPerMeter);
  QPainter p(&image);
  if (!p.isActive()) return {};
  if (art.kind == StatusLook::Art::Kind::glyph) {
    drawGlyph(p, art.number, templateInk);
  } else {
    double u = art.ringRoom ? 0.72 : 0.85;
    drawBadge(p, art.number.value_or(0), art.colorIndex, art.current, u, art.ringRoom, art.dark,
              side);
  }
  p.end();
  return image;
}

}  // namespace vemble::ui::StatusArt
