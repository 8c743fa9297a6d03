/*
 * Draws paths, text, pictures and layer trees through QPainter, and renders views and layers into
 * premultiplied ARGB32 pictures. Geometry arrives in points, while the steps that touch raw pixels
 * (blur, filter, shadow) work in device pixels, so the pixel scale has to match the surface being
 * painted. A canvas borrows its painter and changes that painter's state, which is why the layer
 * code brackets its work with save and restore. Layer drawing recurses: placing a layer leads to
 * its own content, which places its sublayers, with a detour through an off-screen picture when
 * opacity, mask or shadow must apply to the whole. Font work needs a Qt GUI application, created
 * on demand where text is measured or laid out.
 */
#include "platform/painter/QtCanvas.h"

#include <QConicalGradient>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/ImageOps.h"

namespace vemble::plat::painter {

namespace {

QRectF qrect(const Rect& r) {
  return QRectF(r.x, r.y, r.w, r.h);
}

QString qstring(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Replays the recorded steps in order. Rectangle-based steps hold x, y, width and height in v[0]
// to v[3]; arcs add start and sweep angles, passed on unchanged and so read by Qt as degrees,
// counter-clockwise from three o'clock.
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
      // Starts a new subpath at the arc's first point. An arcTo alone would join the current point
      // to the arc with a straight line.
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
  // A new QPainterPath fills odd-even, so the rule has to be set for winding paths: two
  // overlapping rectangles drawn in the same direction would otherwise show a hole where they
  // overlap.
  out.setFillRule(path.fillRule() == gfx::Path::FillRule::EvenOdd ? Qt::OddEvenFill
                                                                  : Qt::WindingFill);
  return out;
}

// A lone ellipse or rectangle goes through QPainter's own calls: they rasterise a little
// differently from the same shape as a path.
void drawShape(QPainter& p, const gfx::Path& path) {
  const auto& steps = path.steps();
  // Only a path of exactly one step qualifies; a rectangle followed by a Close has two steps and
  // is drawn as a path.
  if (steps.size() == 1) {
    const double* v = steps[0].v;
    if (steps[0].op == gfx::Path::Op::Ellipse) return p.drawEllipse(QRectF(v[0], v[1], v[2], v[3]));
    if (steps[0].op == gfx::Path::Op::Rect) return p.drawRect(QRectF(v[0], v[1], v[2], v[3]));
  }
  p.drawPath(qpath(path));
}

// Gradient points and radii stay in the painter's logical coordinates, so a gradient moves and
// scales with the shape it fills.
QBrush qbrush(const gfx::Paint& paint) {
  using K = gfx::Paint::Kind;
  auto withStops = [&](QGradient& g) {
    // Qt accepts stop positions from 0 to 1 and ignores others; a gradient left with no stops runs
    // from black to white.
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
  // Reached only by a kind outside the enumeration; it is painted as a solid colour.
  return QBrush(qcolor(paint.color));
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
    // Heavy goes to Qt's 900 weight and skips ExtraBold at 800.
    case gfx::Font::Weight::Heavy:
      return QFont::Black;
  }
  return QFont::Normal;
}

}  // namespace

// Channels are fractions from 0 to 1, not premultiplied; an alpha outside that range gives an
// invalid QColor.
QColor qcolor(const gfx::Rgba& c) {
  return QColor::fromRgbF(static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b),
                          static_cast<float>(c.a));
}

// The hints stay set on the borrowed painter after the canvas is gone. No scaling is applied here:
// pixelScale must state what the surface already does, because the pixel-level calls use it to
// convert points to pixels.
QtCanvas::QtCanvas(QPainter& painter, double pixelScale) : p_(painter), scale_(pixelScale) {
  p_.setRenderHint(QPainter::Antialiasing);
  p_.setRenderHint(QPainter::TextAntialiasing);
  p_.setRenderHint(QPainter::SmoothPixmapTransform);
}

// The mode stays on the painter for later drawing until it is set again or the painter's state is
// restored.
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
  // Intersecting means a clip can only narrow the one in force; widening it again takes a restore
  // to a state saved before.
  p_.setClipPath(qpath(path), Qt::IntersectClip);
}

void QtCanvas::fill(const gfx::Path& path, const gfx::Paint& paint) {
  // The pen may still be set from an earlier stroke or text call and would outline the shape.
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
  // The limit matters only for miter joins; Qt measures it in pen widths.
  if (s.join == J::Miter) pen.setMiterLimit(s.miterLimit);
  // The width is the divisor below, so a zero-width stroke stays solid.
  if (!s.dashes.empty() && s.width > 0) {
    // Qt counts dashes in pen widths.
    QList<qreal> pattern;
    for (double d : s.dashes) pattern.push_back(d / s.width);
    // Qt reads the pattern as dash and gap pairs and needs an even count. An odd list is repeated
    // once, so 1, 2, 3 becomes 1, 2, 3, 1, 2, 3 and dashes and gaps swap roles in the second half.
    if (pattern.size() % 2) pattern.append(pattern);
    pen.setDashPattern(pattern);
    pen.setDashOffset(s.dashPhase / s.width);
  }
  p_.setPen(pen);
  // Without this a brush left by an earlier fill would also fill the stroked shape.
  p_.setBrush(Qt::NoBrush);
  drawShape(p_, path);
}

// Only the shadow is drawn, and it is not cut out beneath the shape, so the shape has to be drawn
// afterwards to lie on top. The sigma is in points and does not follow the painter's own scaling.
void QtCanvas::shadow(const gfx::Path& shape, gfx::Rgba color, double sigma) {
  // The shape in opaque black on a copy of the whole surface, blurred, tinted and laid over it.
  QPaintDevice* device = p_.device();
  if (!device) return;
  // An image counts in pixels; a window in points.
  QSize pixels(static_cast<int>(std::ceil(device->width() * scale_)),
               static_cast<int>(std::ceil(device->height() * scale_)));
  // An image 200 pixels wide at scale 2 would come out as 400 from the product above, so its own
  // size replaces it.
  if (auto* img = dynamic_cast<QImage*>(device)) pixels = img->size();
  QImage mask(pixels, QImage::Format_ARGB32_Premultiplied);
  if (mask.isNull()) return;
  mask.fill(Qt::transparent);
  {
    // The inner scope ends this painter before the mask's bits are read and changed directly.
    QPainter m(&mask);
    m.setRenderHint(QPainter::Antialiasing);
    // Qt applies the left factor first: the current transform takes the shape to surface points,
    // then the scale takes those to pixels. The mask has a pixel ratio of 1, so nothing else would
    // do the second step.
    m.setTransform(p_.worldTransform() * QTransform::fromScale(scale_, scale_));
    m.setPen(Qt::NoPen);
    m.setBrush(QColor(0, 0, 0, 255));
    drawShape(m, shape);
  }
  plat::blur(reinterpret_cast<uint32_t*>(mask.bits()), mask.width(), mask.height(),
             static_cast<int>(mask.bytesPerLine() / 4), sigma * scale_);
  // The tint is made opaque here because the colour's own alpha is applied once, as painter
  // opacity, when the mask is drawn.
  const QColor tint = qcolor(color.withAlpha(1));
  // One premultiplied colour for each possible alpha, so the loop below does a lookup per pixel
  // instead of three multiplications. For pure red, entry 128 holds alpha 128 and red 128.
  QRgb shades[256];
  for (int v = 0; v < 256; ++v)
    shades[v] = qPremultiply(qRgba(tint.red(), tint.green(), tint.blue(), v));
  // The mask in the shadow's colour, by the blurred alpha.
  for (int y = 0; y < mask.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(mask.scanLine(y));
    for (int x = 0; x < mask.width(); ++x) line[x] = shades[qAlpha(line[x])];
  }
  const QImage& soft = mask;
  p_.save();
  p_.setOpacity(p_.opacity() * color.a);
  // The mask already holds the shape at its place on the surface, so the transform must not act a
  // second time. The clip is unaffected by the reset and still limits the shadow.
  p_.resetTransform();
  // The target is in points: a mask 200 pixels wide at scale 2 covers 100 points, which is again
  // 200 pixels on the surface.
  p_.drawImage(QRectF(0, 0, soft.width() / scale_, soft.height() / scale_), soft);
  p_.restore();
}

QFont QtCanvas::qfont(const gfx::Font& font) const {
  QFont f(QString::fromStdString(font.family));
  f.setWeight(qweight(font.weight));
  // Our points are the surface's points; Qt's font points follow the device's dots per inch.
  const QPaintDevice* device = p_.device();
  // With no usable device resolution, 72 leaves the size below unchanged.
  const double dpi = device && device->logicalDpiY() > 0 ? device->logicalDpiY() : 72;
  // At 96 dots per inch a size of 13 becomes 9.75 Qt points, which Qt turns back into 13 units on
  // the surface.
  f.setPointSizeF(font.size * 72 / dpi);
  f.setStyleStrategy(QFont::PreferAntialias);
  if (font.unhinted) f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

gfx::TextMetrics QtCanvas::measure(std::string_view text, const gfx::Font& font) {
  // Qt's font system needs a GUI application, and measuring may happen before the program has one.
  ensureGuiApplication();
  const QFont f = qfont(font);
  const QString s = qstring(text);
  // At the surface's resolution: what is measured here is what text() draws on it.
  QFontMetricsF m(f, p_.device());
  gfx::TextMetrics out;
  out.advance = m.horizontalAdvance(s);
  out.height = m.height();
  out.ascent = m.ascent();
  out.descent = m.descent();
  out.capHeight = m.capHeight();
  // Outlines come at the screen's resolution: take them large and scale them to the font's size
  // in points (unhinted outlines scale linearly).
  constexpr int kOutlinePixels = 1000;
  QFont big = f;
  // A pixel size replaces the point size set by qfont, which takes the resolution out of the
  // outline.
  big.setPixelSize(kOutlinePixels);
  QPainterPath path;
  path.addText(0, 0, big, s);
  const QRectF ink = path.boundingRect();
  // For a 13 point font the factor is 0.013, so an outline 700 units high gives 9.1 points of ink.
  // The text was placed with its baseline at 0, so ink above the baseline has a negative y.
  const double k = font.size / kOutlinePixels;
  out.ink = Rect{ink.x() * k, ink.y() * k, ink.width() * k, ink.height() * k};
  return out;
}

void QtCanvas::text(std::string_view text, const gfx::Font& font, const Rect& box, gfx::Align align,
                    const gfx::Paint& paint) {
  p_.setFont(qfont(font));
  // QPainter draws text with the pen, so the paint, gradients included, goes there and not into
  // the brush.
  p_.setPen(QPen(qbrush(paint), 1));
  // The text is centred vertically in the box for each alignment; only the horizontal part
  // differs.
  const int flags = align == gfx::Align::Center ? Qt::AlignCenter
                    : align == gfx::Align::Left ? Qt::AlignLeft | Qt::AlignVCenter
                                                : Qt::AlignRight | Qt::AlignVCenter;
  p_.drawText(qrect(box), flags, qstring(text));
}

// Hands a copy of the region's pixels to op and writes the result back in place. It needs a
// surface that is a QImage; on another device it does nothing, so blur and filter have no effect
// there.
template <class Op>
void QtCanvas::onRegion(const Rect& region, Op op) {
  auto* surface = dynamic_cast<QImage*>(p_.device());
  if (!surface) return;
  const QTransform toPixels = p_.worldTransform() * QTransform::fromScale(scale_, scale_);
  // The mapped region is rounded outwards to whole pixels and cut to the surface: at scale 2, x
  // from 10.3 to 15.3 maps to 20.6 to 30.6 and covers pixels 20 up to 31. Under a rotation this is
  // the upright bounding box.
  const QRect px = toPixels.mapRect(qrect(region))
                       .toAlignedRect()
                       .intersected(QRect(QPoint(0, 0), surface->size()));
  if (px.isEmpty()) return;
  // The copy is separate memory, so op never writes to the surface behind the active painter's
  // back. Its stride is passed in pixels, hence the division of the byte count by 4.
  QImage part = surface->copy(px).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  op(reinterpret_cast<uint32_t*>(part.bits()), part.width(), part.height(),
     static_cast<int>(part.bytesPerLine() / 4));
  part.setDevicePixelRatio(1);
  p_.save();
  p_.resetTransform();
  p_.setOpacity(1);
  // Source replaces what is there. Blending over it would add translucent pixels to their own old
  // version. The clip still holds, and frost depends on that to keep the result inside its shape.
  p_.setCompositionMode(QPainter::CompositionMode_Source);
  p_.drawImage(QRectF(px.x() / scale_, px.y() / scale_, px.width() / scale_, px.height() / scale_),
               part);
  p_.restore();
}

void QtCanvas::blur(const Rect& region, double sigma) {
  // Written as a negation so that a NaN sigma is turned away along with zero and negative ones.
  if (!(sigma > 0)) return;
  const double pixels = sigma * scale_;
  onRegion(region,
           [&](uint32_t* px, int w, int h, int stride) { plat::blur(px, w, h, stride, pixels); });
}

void QtCanvas::filter(const Rect& region, const gfx::ColorMatrix& matrix) {
  onRegion(region,
           [&](uint32_t* px, int w, int h, int stride) { filterPixels(px, w, h, stride, matrix); });
}

// Blur and saturation work on the shape's bounding rectangle, while the clip lets only the part
// inside the shape be written back. The tint comes last so that it is neither blurred nor
// saturated itself.
void QtCanvas::frost(const gfx::Path& shape, const gfx::Material& material) {
  const QRectF b = qpath(shape).boundingRect();
  const Rect bounds{b.x(), b.y(), b.width(), b.height()};
  p_.save();
  p_.setClipPath(qpath(shape), Qt::IntersectClip);
  blur(bounds, material.blur);
  if (material.saturation != 1) filter(bounds, gfx::ColorMatrix::saturation(material.saturation));
  p_.restore();
  fill(shape, material.tint);
}

// The result of one layout, shared by measuring and drawing so that both break lines alike. Entry
// i of widths belongs to entry i of lines, and lineHeight is the step from one baseline to the
// next with the spacing included.
struct QtCanvas::Lines {
  QFont font;
  double lineHeight = 0, ascent = 0;
  std::vector<QString> lines;
  std::vector<double> widths;
  bool truncated = false;
};

QtCanvas::Lines QtCanvas::layoutLines(std::string_view text, const gfx::Font& font,
                                      const gfx::TextBox& box) {
  ensureGuiApplication();
  Lines out;
  out.font = qfont(font);
  QFontMetricsF m(out.font, p_.device());
  out.lineHeight = m.height() * box.lineSpacing;
  out.ascent = m.ascent();
  const QString all = qstring(text);
  QTextLayout layout(all, out.font, p_.device());
  QTextOption option;
  // A width of zero or less means unlimited: no wrapping here, and a very large line width further
  // down.
  option.setWrapMode(box.width > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                   : QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  // Start and length of each line within the text. They are all gathered first, because whether
  // the last shown line needs an ellipsis depends on how many lines there are in total.
  std::vector<std::pair<int, int>> spans;
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(box.width > 0 ? box.width : 1e9);
    spans.emplace_back(line.textStart(), line.textLength());
  }
  layout.endLayout();
  // A maxLines of zero or less shows everything. With five lines and a limit of three, three are
  // shown and the third takes the text from its own start to the end.
  const size_t shown =
      box.maxLines > 0 ? std::min(spans.size(), static_cast<size_t>(box.maxLines)) : spans.size();
  for (size_t i = 0; i < shown; ++i) {
    QString line = all.mid(spans[i].first, spans[i].second);
    if (i + 1 == shown && shown < spans.size()) {
      // The rest of the text on the last line, cut with an ellipsis where it no longer fits.
      QString rest = all.mid(spans[i].first).simplified();
      // Eliding adds the ellipsis only when the joined rest is too wide for the line; the block is
      // marked truncated either way.
      line = m.elidedText(rest, Qt::ElideRight, box.width > 0 ? box.width : 1e9);
      out.truncated = true;
    }
    while (!line.isEmpty() && line.back().isSpace()) line.chop(1);
    // Measured after trailing spaces are removed; otherwise they would push centred and
    // right-aligned lines to the left.
    out.widths.push_back(m.horizontalAdvance(line));
    out.lines.push_back(std::move(line));
  }
  return out;
}

gfx::TextBlock QtCanvas::measure(std::string_view text, const gfx::Font& font,
                                 const gfx::TextBox& layout) {
  Lines l = layoutLines(text, font, layout);
  gfx::TextBlock out;
  // The block is as wide as its widest line, which can be less than the width it was wrapped to.
  for (double w : l.widths) out.size.w = std::max(out.size.w, w);
  out.lines = static_cast<int>(l.lines.size());
  // The spacing counts for the last line too: three lines of height 16 at a spacing of 1.25 give 3
  // × 20 = 60.
  out.size.h = out.lines * l.lineHeight;
  out.truncated = l.truncated;
  return out;
}

// Lines wrap at layout.width, while box sets only their position: its width serves the alignment
// and its height is not consulted, so a long text can run past the bottom.
void QtCanvas::text(std::string_view text, const gfx::Font& font, const Rect& box,
                    const gfx::TextBox& layout, const gfx::Paint& paint) {
  Lines l = layoutLines(text, font, layout);
  p_.setFont(l.font);
  p_.setPen(QPen(qbrush(paint), 1));
  for (size_t i = 0; i < l.lines.size(); ++i) {
    const double w = l.widths[i];
    const double x = layout.align == gfx::Align::Left     ? box.x
                     : layout.align == gfx::Align::Center ? box.x + (box.w - w) / 2
                                                          : box.x + box.w - w;
    // This drawText takes the baseline, so the ascent is added: with the box at 10, a line height
    // of 20 and an ascent of 12, the second line sits at 42.
    p_.drawText(QPointF(x, box.y + static_cast<double>(i) * l.lineHeight + l.ascent), l.lines[i]);
  }
}

void QtCanvas::image(const plat::Image& image, const Rect& target) {
  // The buffer must hold at least width times height pixels, or the wrapped QImage would read past
  // its end. The cast makes the product a size_t, where two ints could overflow.
  if (image.pixels && image.pixelWidth > 0 && image.pixelHeight > 0 &&
      image.pixels->size() >= static_cast<size_t>(image.pixelWidth) * image.pixelHeight) {
    // The pixels outlive the draw: no copy (cached pictures are drawn every frame).
    const QImage shared(reinterpret_cast<const uchar*>(image.pixels->data()), image.pixelWidth,
                        image.pixelHeight, QImage::Format_ARGB32_Premultiplied);
    p_.drawImage(qrect(target), shared);
    return;
  }
  // Without usable pixels the picture is rendered from the image's view, if it has one; otherwise
  // nothing is drawn.
  QImage picture = pictureOf(image);
  if (picture.isNull()) return;
  p_.drawImage(qrect(target), picture);
}

// Rendered at this canvas's own scale, so the picture has the resolution of the surface it came
// from.
plat::Image QtCanvas::picture(const gfx::View& view, Size size, double now) {
  return toImage(render(view, size, scale_, now));
}

QImage render(const gfx::View& view, Size size, double pixelScale, double now) {
  // A null image is the answer to unusable input, and the negated tests catch NaN as well. The cap
  // of 16 bounds how far a scale can inflate the pixel count.
  if (!(pixelScale > 0) || pixelScale > 16 || !(size.w > 0) || !(size.h > 0)) return {};
  const int pw = static_cast<int>(std::lround(size.w * pixelScale));
  const int ph = static_cast<int>(std::lround(size.h * pixelScale));
  QImage image(pw, ph, QImage::Format_ARGB32_Premultiplied);
  // Also catches sizes that round to nothing: 0.2 points at scale 1 gives 0 pixels and so a null
  // image.
  if (image.isNull()) return {};
  image.fill(Qt::transparent);
  image.setDevicePixelRatio(pixelScale);
  // 72 dots per inch: a font's points are the picture's points (the pixel ratio does the rest).
  const int dotsPerMeter = static_cast<int>(std::lround(72.0 / 0.0254));
  // 72 / 0.0254 rounds to 2835 dots per metre, which Qt reports back as 72 dots per inch, so qfont
  // leaves sizes unchanged.
  image.setDotsPerMeterX(dotsPerMeter);
  image.setDotsPerMeterY(dotsPerMeter);
  QPainter p(&image);
  if (!p.isActive()) return {};
  QtCanvas canvas(p, pixelScale);
  view.draw(canvas, now);
  // The painter has to let go of the image before it is returned.
  p.end();
  return image;
}

namespace {

// A canvas for measuring when there is no surface to draw on. Calls are forwarded to a real
// QtCanvas over a single pixel, so text is measured by the same code that draws it, and drawing
// calls leave nothing worth reading.
class MeasuringCanvas final : public gfx::Canvas {
 public:
  MeasuringCanvas() : image_(1, 1, QImage::Format_ARGB32_Premultiplied) {
    // The same resolution as render, so that font sizes mean the same in both.
    const int dotsPerMeter = static_cast<int>(std::lround(72.0 / 0.0254));
    image_.setDotsPerMeterX(dotsPerMeter);
    image_.setDotsPerMeterY(dotsPerMeter);
    image_.fill(Qt::transparent);
    painter_.begin(&image_);
    canvas_ = std::make_unique<QtCanvas>(painter_, 1);
  }
  ~MeasuringCanvas() override {
    // The canvas refers to the painter and the painter to the image, so they are let go in that
    // order. The members are declared the other way round for the same reason.
    canvas_.reset();
    painter_.end();
  }
  void save() override { canvas_->save(); }
  void restore() override { canvas_->restore(); }
  void translate(double dx, double dy) override { canvas_->translate(dx, dy); }
  void scale(double sx, double sy) override { canvas_->scale(sx, sy); }
  void rotate(double degrees) override { canvas_->rotate(degrees); }
  void setOpacity(double opacity) override { canvas_->setOpacity(opacity); }
  double opacity() const override { return canvas_->opacity(); }
  void setBlend(gfx::Blend blend) override { canvas_->setBlend(blend); }
  void clip(const gfx::Path& path) override { canvas_->clip(path); }
  void fill(const gfx::Path& path, const gfx::Paint& paint) override { canvas_->fill(path, paint); }
  void stroke(const gfx::Path& path, const gfx::Stroke& stroke, const gfx::Paint& paint) override {
    canvas_->stroke(path, stroke, paint);
  }
  void shadow(const gfx::Path& shape, gfx::Rgba color, double sigma) override {
    canvas_->shadow(shape, color, sigma);
  }
  void blur(const Rect& region, double sigma) override { canvas_->blur(region, sigma); }
  void filter(const Rect& region, const gfx::ColorMatrix& matrix) override {
    canvas_->filter(region, matrix);
  }
  void frost(const gfx::Path& shape, const gfx::Material& material) override {
    canvas_->frost(shape, material);
  }
  gfx::TextMetrics measure(std::string_view text, const gfx::Font& font) override {
    return canvas_->measure(text, font);
  }
  void text(std::string_view text, const gfx::Font& font, const Rect& box, gfx::Align align,
            const gfx::Paint& paint) override {
    canvas_->text(text, font, box, align, paint);
  }
  gfx::TextBlock measure(std::string_view text, const gfx::Font& font,
                         const gfx::TextBox& layout) override {
    return canvas_->measure(text, font, layout);
  }
  void text(std::string_view text, const gfx::Font& font, const Rect& box,
            const gfx::TextBox& layout, const gfx::Paint& paint) override {
    canvas_->text(text, font, box, layout, paint);
  }
  void image(const plat::Image& image, const Rect& target) override {
    canvas_->image(image, target);
  }
  // Must agree with the scale given to the inner canvas in the constructor.
  double pixelScale() const override { return 1; }

 private:
  QImage image_;
  QPainter painter_;
  std::unique_ptr<QtCanvas> canvas_;
};

}  // namespace

std::unique_ptr<gfx::Canvas> measuringCanvas() {
  ensureGuiApplication();
  return std::make_unique<MeasuringCanvas>();
}

namespace {

// The margin is in pixels and is added on each side after scaling: 100 points at scale 2 with a
// margin of 8 give 216 pixels. Unusable sizes and scales give a null image, as in render.
QImage blankImage(Size size, double pixelScale, int margin = 0) {
  if (!(pixelScale > 0) || pixelScale > 16 || !(size.w > 0) || !(size.h > 0)) return {};
  const int pw = static_cast<int>(std::lround(size.w * pixelScale)) + 2 * margin;
  const int ph = static_cast<int>(std::lround(size.h * pixelScale)) + 2 * margin;
  QImage image(pw, ph, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return {};
  image.fill(Qt::transparent);
  image.setDevicePixelRatio(pixelScale);
  // 72 dots per inch: a font's points are the picture's points (the pixel ratio does the rest).
  const int dotsPerMeter = static_cast<int>(std::lround(72.0 / 0.0254));
  image.setDotsPerMeterX(dotsPerMeter);
  image.setDotsPerMeterY(dotsPerMeter);
  return image;
}

// What stays the same for one pass over a layer tree. With an animator, v gives the value
// presented at this moment; without one, the value set on the layer.
struct LayerDraw {
  double scale, now;
  const plat::Animator* animator;
  double v(const plat::Layer& l, plat::LayerProp prop) const {
    return animator ? animator->presented(l, prop) : l.get(prop);
  }
};

gfx::Path boundsPath(const plat::Layer& l, double radius) {
  const Rect b{0, 0, l.frame().w, l.frame().h};
  if (!(radius > 0)) return gfx::Path::ofRect(b);
  if (l.continuousCorners()) return gfx::Path::ofContinuous(b, radius);
  // Round corners are held to half the shorter side: a radius of 40 on a 100 by 30 layer becomes
  // 15. Continuous corners get the radius as it is.
  const double r = std::min(radius, std::min(b.w, b.h) / 2);
  return gfx::Path().roundedRect(b, r, r);
}

void drawView(QPainter& p, const LayerDraw& d, const gfx::View& view) {
  // The view may leave a transform, clip or blend mode behind; the bracket keeps these from
  // reaching whatever is drawn next.
  p.save();
  QtCanvas canvas(p, d.scale);
  view.draw(canvas, d.now);
  p.restore();
}

// A view's picture at `size`, scaled about its centre and offset, drawn at an opacity.
void drawViewAs(QPainter& p, const LayerDraw& d, const gfx::View& view, Size size, double opacity,
                double scale, Point offset) {
  if (opacity <= 0) return;
  QImage img = render(view, size, d.scale, d.now);
  if (img.isNull()) return;
  p.save();
  p.setOpacity(p.opacity() * std::min(1.0, opacity));
  // The origin moves to the centre, and the picture is drawn from minus half its size so that
  // scaling keeps the centre fixed. A 100 by 40 view at scale 0.5 covers x 25 to 75 and y 10 to
  // 30.
  p.translate(size.w / 2 + offset.x, size.h / 2 + offset.y);
  p.scale(scale, scale);
  p.drawImage(QRectF(-size.w / 2, -size.h / 2, size.w, size.h), img);
  p.restore();
}

// The leaving and the arriving content at a transition's progress `t`. Fades are dissolves: the
// two pictures weighted by 1 − t and t and added, so that opaque content stays opaque.
void drawTransition(QPainter& p, const LayerDraw& d, const plat::Layer& l, double t) {
  const Size size = l.frame().size();
  const plat::Transition& how = l.transition();
  // The caller must have checked that there is outgoing content; drawOwn does. The arriving
  // content may be null when the layer is being emptied.
  const gfx::View& old = *l.outgoing();
  const gfx::View* next = l.contents().get();
  if (how.kind == plat::Transition::Kind::Push) {
    p.save();
    // Both pictures are partly outside the frame during a push, and the clip hides those parts.
    p.setClipRect(QRectF(0, 0, size.w, size.h), Qt::IntersectClip);
    const Point dir = how.from;
    // The two move together with their edges touching: from (1, 0) at width 200 and t = 0.25, the
    // old picture is at -50 and the new one at 150.
    drawViewAs(p, d, old, size, 1, 1, {-dir.x * size.w * t, -dir.y * size.h * t});
    if (next)
      drawViewAs(p, d, *next, size, 1, 1, {dir.x * size.w * (1 - t), dir.y * size.h * (1 - t)});
    p.restore();
    return;
  }
  const bool scaled = how.kind == plat::Transition::Kind::Scale;
  // Each side is drawn into a picture of its own because the mix below needs both complete. With
  // nothing arriving, the second stays transparent and the old content fades out.
  QImage group = blankImage(size, d.scale), arriving = blankImage(size, d.scale);
  if (group.isNull() || arriving.isNull()) return;
  {
    QPainter q(&group);
    drawViewAs(q, d, old, size, 1, scaled ? anim::mix(1, how.scale, t) : 1, {});
  }
  if (next) {
    QPainter q(&arriving);
    drawViewAs(q, d, *next, size, 1, scaled ? anim::mix(how.scale, 1, t) : 1, {});
  }
  // Premultiplied channels mix linearly.
  for (int y = 0; y < group.height(); ++y) {
    auto* a = reinterpret_cast<QRgb*>(group.scanLine(y));
    const auto* b = reinterpret_cast<const QRgb*>(arriving.constScanLine(y));
    for (int x = 0; x < group.width(); ++x) {
      auto mixed = [&](int pa, int pb) {
        return std::clamp(static_cast<int>(std::lround(pa * (1 - t) + pb * t)), 0, 255);
      };
      // Two opaque pixels at t = 0.5 give 127.5 + 127.5 = 255, still opaque. Drawing one over the
      // other at half opacity each would leave only three quarters of the coverage.
      a[x] = qRgba(mixed(qRed(a[x]), qRed(b[x])), mixed(qGreen(a[x]), qGreen(b[x])),
                   mixed(qBlue(a[x]), qBlue(b[x])), mixed(qAlpha(a[x]), qAlpha(b[x])));
    }
  }
  p.drawImage(QRectF(0, 0, size.w, size.h), group);
}

// The layer's own drawing and its sublayers, in its own space (origin at its frame's corner).
void drawOwn(QPainter& p, const LayerDraw& d, const plat::Layer& l) {
  const Size size = l.frame().size();
  const double radius = d.v(l, plat::LayerProp::CornerRadius);
  p.save();
  QtCanvas canvas(p, d.scale);
  // The clip is set on the shared painter before anything is drawn, so it also holds for the
  // background, the contents and the sublayers.
  if (l.clips()) canvas.clip(boundsPath(l, radius));
  if (l.background().a > 0) canvas.fill(boundsPath(l, radius), l.background());
  if (!l.image().isNull()) canvas.image(l.image(), Rect{0, 0, size.w, size.h});
  // Without outgoing content the transition counts as finished. The clamp keeps an animated value
  // outside 0 to 1 from weighting a picture negatively.
  const double t = l.outgoing() ? std::clamp(d.v(l, plat::LayerProp::Transition), 0.0, 1.0) : 1;
  if (l.outgoing() && t < 1) {
    drawTransition(p, d, l, t);
  } else if (l.contents()) {
    drawView(p, d, *l.contents());
  }
  if (!l.sublayers().empty()) {
    // This scale acts on the sublayers alone, about the anchor; the layer's own background and
    // contents are already drawn. With width 200, anchor 0.5 and scale 0.9, a sublayer edge at 0
    // moves to 10.
    const double sub = d.v(l, plat::LayerProp::SublayerScale);
    const Point pivot{size.w * l.anchor().x, size.h * l.anchor().y};
    p.translate(pivot.x, pivot.y);
    p.scale(sub, sub);
    p.translate(-pivot.x, -pivot.y);
    // List order is stacking order: later sublayers cover earlier ones.
    for (const auto& s : l.sublayers()) drawLayer(p, d.scale, *s, d.now, d.animator);
  }
  p.restore();
}

}  // namespace

// Expects the painter in the parent's space and leaves its state as it was found. A hidden or
// fully transparent layer takes its whole subtree with it.
void drawLayer(QPainter& p, double pixelScale, const plat::Layer& l, double now,
               const plat::Animator* animator) {
  const LayerDraw d{pixelScale, now, animator};
  const double opacity = d.v(l, plat::LayerProp::Opacity);
  if (l.hidden() || !(opacity > 0)) return;
  const Rect f = l.frame();
  p.save();
  const Point pivot{f.w * l.anchor().x, f.h * l.anchor().y};
  // Translation, rotation and scale act about the anchor. With a frame at x 20, width 100, anchor
  // 0.5 and scale 2, the origin goes to 70 and the layer spans -30 to 170, its centre still at 70.
  p.translate(f.x + pivot.x + d.v(l, plat::LayerProp::TranslationX),
              f.y + pivot.y + d.v(l, plat::LayerProp::TranslationY));
  p.rotate(d.v(l, plat::LayerProp::Rotation));
  const double s = d.v(l, plat::LayerProp::Scale);
  p.scale(s, s);
  p.translate(-pivot.x, -pivot.y);
  const bool shadow = l.shadow().opacity > 0;
  // The cheap path, open only when nothing applies to the layer as a whole. Fading each piece
  // separately would let overlapping sublayers show through one another.
  if (opacity >= 1 && l.mask().isNull() && !shadow) {
    drawOwn(p, d, l);
  } else if (QImage group = blankImage(f.size(), pixelScale); !group.isNull()) {
    // Composited as one picture: the group's opacity, mask and shadow apply to the whole.
    {
      QPainter q(&group);
      drawOwn(q, d, l);
      if (!l.mask().isNull()) {
        // Only the mask's alpha counts: it is stretched over the frame and multiplies the group's
        // pixels. If no picture comes of it, the group stays unmasked.
        QImage mask = pictureOf(l.mask(), now);
        if (!mask.isNull()) {
          q.setCompositionMode(QPainter::CompositionMode_DestinationIn);
          q.drawImage(QRectF(0, 0, f.w, f.h), mask);
        }
      }
    }
    if (shadow) {
      const LayerShadow& ls = l.shadow();
      int margin = 0;
      // The result is larger than the group by the margin on each side and holds shadow and
      // picture together. The margin comes back in pixels, so it is divided by the scale wherever
      // points are needed.
      QImage cast = withShadow(group, {ls.radius, ls.offset, ls.opacity}, pixelScale, &margin);
      // Only the shadow: the group itself is drawn at its own opacity below.
      QPainter q(&cast);
      // Takes away the shadow in proportion to the group's alpha, so none remains under opaque
      // parts and a translucent layer does not darken over its own shadow.
      q.setCompositionMode(QPainter::CompositionMode_DestinationOut);
      q.drawImage(QPointF(margin / pixelScale, margin / pixelScale), group);
      // An image takes one active painter at a time, and the recolouring below opens another on
      // the same picture.
      q.end();
      // withShadow casts in black, so only other colours need this pass; SourceIn swaps the colour
      // and keeps the blurred alpha.
      if (ls.color != gfx::kBlack) {
        QPainter tint(&cast);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(QRectF(0, 0, cast.width(), cast.height()), qcolor(ls.color.withAlpha(1)));
      }
      p.save();
      p.setOpacity(p.opacity() * std::min(1.0, opacity));
      // Shifted back by the margin so that the shadow lines up with the group: 24 pixels at scale
      // 2 start it at -12.
      p.drawImage(QRectF(-margin / pixelScale, -margin / pixelScale, cast.width() / pixelScale,
                         cast.height() / pixelScale),
                  cast);
      p.restore();
    }
    p.setOpacity(p.opacity() * std::min(1.0, opacity));
    p.drawImage(QRectF(0, 0, f.w, f.h), group);
  }
  p.restore();
}

// The root is drawn at its own frame's position, so its offset shows in the picture and what lies
// beyond size is cut off. Unusable sizes give a null image.
QImage renderPanel(const plat::Layer& root, Size size, double pixelScale, double now,
                   const plat::Animator* animator) {
  QImage image = blankImage(size, pixelScale);
  if (image.isNull()) return {};
  QPainter p(&image);
  if (!p.isActive()) return {};
  drawLayer(p, pixelScale, root, now, animator);
  p.end();
  return image;
}

// Returns the picture with its shadow beneath, enlarged equally on all four sides so that the
// picture sits at (margin, margin) whatever the offset.
QImage withShadow(const QImage& picture, const plat::PanelShadow& shadow, double pixelScale,
                  int* marginOut) {
  // The radius is used as the blur's sigma, and a Gaussian has all but faded out at three sigmas.
  // A radius of 8 with an offset of (0, 4) reaches 28 points, which at scale 2 is a margin of 56
  // pixels.
  const double reach =
      3 * shadow.radius + std::max(std::abs(shadow.offset.x), std::abs(shadow.offset.y));
  const int margin = static_cast<int>(std::ceil(reach * pixelScale));
  if (marginOut) *marginOut = margin;
  if (picture.isNull()) return {};
  QImage src = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // Everything below is placed in pixels; with its old ratio the picture would be drawn smaller.
  // The ratio is set on the result at the end.
  src.setDevicePixelRatio(1);
  QImage out(src.width() + 2 * margin, src.height() + 2 * margin,
             QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  // The picture's alpha in black, offset, blurred, at the shadow's opacity; the picture over it.
  QImage cast(out.size(), QImage::Format_ARGB32_Premultiplied);
  cast.fill(Qt::transparent);
  {
    QPainter q(&cast);
    q.drawImage(
        QPointF(margin + shadow.offset.x * pixelScale, margin + shadow.offset.y * pixelScale), src);
    // SourceIn keeps the alpha just drawn and replaces the colours with black.
    q.setCompositionMode(QPainter::CompositionMode_SourceIn);
    q.fillRect(cast.rect(), Qt::black);
  }
  plat::blur(reinterpret_cast<uint32_t*>(cast.bits()), cast.width(), cast.height(),
             static_cast<int>(cast.bytesPerLine() / 4), shadow.radius * pixelScale);
  {
    QPainter q(&out);
    // The opacity applies to the shadow only and is set back before the picture is drawn over it.
    q.setOpacity(std::clamp(shadow.opacity, 0.0, 1.0));
    q.drawImage(QPointF(0, 0), cast);
    q.setOpacity(1);
    q.drawImage(QPointF(margin, margin), src);
  }
  out.setDevicePixelRatio(pixelScale);
  return out;
}

// Pixels win over a view when an image has both. The view is rendered afresh on each call, at its
// ideal size and the image's scale, and a scale that render refuses gives a null picture.
QImage pictureOf(const plat::Image& image, double now) {
  if (image.pixels && image.pixelWidth > 0 && image.pixelHeight > 0 &&
      image.pixels->size() >= static_cast<size_t>(image.pixelWidth) * image.pixelHeight) {
    QImage out(reinterpret_cast<const uchar*>(image.pixels->data()), image.pixelWidth,
               image.pixelHeight, QImage::Format_ARGB32_Premultiplied);
    // A QImage built on foreign memory does not own it; the copy lets the result outlive the image
    // it was taken from.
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
    // Copied row by row into a buffer without padding, the layout that image() and pictureOf()
    // read back.
    std::copy(line, line + src.width(), pixels->begin() + static_cast<ptrdiff_t>(y) * src.width());
  }
  out.pixelWidth = src.width();
  out.pixelHeight = src.height();
  // Keeps the picture's size in points: pictureOf sets this scale as the pixel ratio again.
  out.scale = src.devicePixelRatio();
  out.pixels = std::move(pixels);
  return out;
}

// True when a GUI application exists on return, whether found or created here.
bool ensureGuiApplication() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return true;
  // Qt allows one application object per process, so a plain QCoreApplication cannot be joined by
  // a GUI one.
  if (QCoreApplication::instance()) return false;
  // The offscreen platform needs no display; a platform already chosen in the environment is
  // respected.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // QGuiApplication keeps referring to argc and argv for as long as it lives, so these must be
  // static and not locals of this call.
  static int argc = 1;
  static char name[] = "vemble";
  static char* argv[] = {name, nullptr};
  // Not deleted here: it has to serve font and painting calls made later.
  new QGuiApplication(argc, argv);
  return true;
}

}  // namespace vemble::plat::painter
