/*
 * Paints one view in layers: the glow picture or, without one, the flat colour, then in dark a
 * thin grain, and last a mock-up of plain shapes. The painter's coordinates are shifted and scaled
 * once, so the mock-up functions draw from (0, 0) in their own units, and two of them adapt to the
 * column width. The ink's low opacity lets the glow show through.
 */
#include "practice/ProjectView.h"

#include <QPainterPath>
#include <QPen>

#include <array>
#include <utility>

#include "practice/Glow.h"

namespace vemble::practice {

using PracticeCore::Project;

namespace {

// The two tones every mock-up is drawn in.
struct Ink {
  QColor faint, strong;
  explicit Ink(bool dark) {
    const QColor ink = dark ? Qt::white : Qt::black;
    faint = ink;
    faint.setAlphaF(dark ? 0.09f : 0.055f);
    strong = ink;
    strong.setAlphaF(dark ? 0.16f : 0.1f);
  }
};

void roundRect(QPainter& p, QRectF r, double radius, const QColor& fill) {
  QPainterPath path;
  path.addRoundedRect(r, radius, radius);
  p.fillPath(path, fill);
}

// Every bar: corners of half its height.
void bar(QPainter& p, double x, double y, double w, double h, const QColor& fill) {
  roundRect(p, QRectF(x, y, w, h), h / 2, fill);
}

void ide(QPainter& p, double width, double height, const Ink& ink) {
  (void)width;
  static constexpr std::array<std::pair<int, double>, 6> files = {
      {{0, 56}, {1, 48}, {1, 62}, {1, 44}, {0, 50}, {1, 40}}};
  // Pairs of indent step and bar width; a width of 0 is a blank line that shows nothing but its
  // gutter mark.
  static constexpr std::array<std::pair<int, double>, 9> lines = {
      {{0, 120}, {1, 160}, {2, 110}, {2, 140}, {1, 30}, {0, 0}, {0, 96}, {1, 150}, {0, 30}}};
  double listWidth = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    const auto [depth, w] = files[i];
    const QColor& c = i == 2 ? ink.strong : ink.faint;
    const double x = depth * 12.0, y = 2 + static_cast<double>(i) * (9 + 11);
    roundRect(p, QRectF(x, y, 9, 9), 2, c);
    bar(p, x + 9 + 6, y + 1.5, w, 6, c);
    listWidth = std::max(listWidth, x + 15 + w);
  }
  // The widest row is the third: indent 12, icon and gap 15, bar 62, together 89. That puts the
  // divider at 109 and the code at 130.
  const double dividerX = listWidth + 20;
  p.fillRect(QRectF(dividerX, 0, 1, std::min(height, 200.0)), ink.faint);
  const double codeX = dividerX + 1 + 20;
  QColor gutter = ink.faint;
  gutter.setAlphaF(gutter.alphaF() * 0.8f);
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto [indent, w] = lines[i];
    const double y = static_cast<double>(i) * (6 + 10);
    bar(p, codeX, y, 10, 6, gutter);
    if (w > 0)
      bar(p, codeX + 10 + 12 + indent * 16.0, y, w, 6, i == 0 || i == 6 ? ink.strong : ink.faint);
  }
}

void store(QPainter& p, double width, const Ink& ink) {
  static constexpr std::array<double, 3> titles = {84, 70, 92};
  static constexpr std::array<double, 3> seconds = {56, 64, 48};
  bar(p, 0, 5, 110, 12, ink.strong);
  roundRect(p, QRectF(width - 90, 0, 90, 22), 11, ink.faint);
  // Three cards and two gaps of 14 fill the width: at 400 a card is 124 wide, they start at 0, 138
  // and 276, and the last ends at 400.
  const double cardWidth = (width - 2 * 14) / 3, top = 22 + 18;
  for (size_t i = 0; i < 3; ++i) {
    const double x = static_cast<double>(i) * (cardWidth + 14);
    roundRect(p, QRectF(x, top, cardWidth, 92), 10, ink.faint);
    bar(p, x, top + 100, titles[i], 6, ink.strong);
    bar(p, x, top + 114, seconds[i], 6, ink.faint);
    QPen pen(ink.strong, 1.5);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Inset by half the 1.5 pen, so the outline's outer edge measures 46 by 18.
    p.drawRoundedRect(QRectF(x + 0.75, top + 130 + 0.75, 46 - 1.5, 18 - 1.5), 8.25, 8.25);
    p.setPen(Qt::NoPen);
  }
}

void notes(QPainter& p, const Ink& ink) {
  static constexpr std::array<double, 4> titles = {70, 56, 64, 50};
  static constexpr std::array<double, 4> snippets = {92, 80, 96, 74};
  static constexpr std::array<double, 4> first = {1.0, 0.92, 0.97, 0.6};
  static constexpr std::array<double, 2> second = {0.95, 0.7};
  for (size_t i = 0; i < 4; ++i) {
    const double y = static_cast<double>(i) * (33 + 8);
    if (i == 0) roundRect(p, QRectF(0, y, 116, 33), 8, ink.faint);
    bar(p, 8, y + 8, titles[i], 6, ink.strong);
    bar(p, 8, y + 8 + 12, snippets[i], 5, ink.faint);
  }
  const double x = 116 + 18;
  bar(p, x, 8, 130, 12, ink.strong);
  double y = 8 + 18 + 10;
  for (double f : first) {
    bar(p, x, y, f * 210, 7, ink.faint);
    y += 17;
  }
  // The loop has already added a gap of 10 after the last bar, so the paragraphs end up 26 apart:
  // that bar ends at 94 and the next starts at 120.
  y += 6 + 10;
  for (double f : second) {
    bar(p, x, y, f * 210, 7, ink.faint);
    y += 17;
  }
}

void startPage(QPainter& p, double width, const Ink& ink) {
  const double mid = width / 2;
  roundRect(p, QRectF(mid - 115, 34, 230, 30), 15, ink.faint);
  p.setPen(QPen(ink.strong, 1.5));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QRectF(mid - 115 + 12 + 0.75, 34 + 9.5 + 0.75, 11 - 1.5, 11 - 1.5));
  p.setPen(Qt::NoPen);
  // Four tiles of 46 and three gaps of 18 make 238, so the row runs from mid - 119 to mid + 119.
  const double row = 4 * 46 + 3 * 18, top = 34 + 30 + 26;
  for (int i = 0; i < 4; ++i) {
    const double x = mid - row / 2 + i * (46 + 18);
    roundRect(p, QRectF(x, top, 46, 46), 10, ink.faint);
    bar(p, x + 6, top + 46 + 7, 34, 5, ink.faint);
  }
}

}  // namespace

void paintProjectView(QPainter& p, QSizeF size, Project project, bool dark, const QImage& glow) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF all(QPointF(0, 0), size);
  if (glow.isNull())
    p.fillRect(all, glowSurface(dark));
  else
    p.drawImage(all, glow);
  if (dark) {
    p.setOpacity(0.012);
    p.fillRect(all, QBrush(grainTile()));
    // Back to full opacity, or the mock-up would be painted at 0.012 too.
    p.setOpacity(1);
  }
  // The mock-up is laid out in a column W / s wide and shrunk by s, 62 points below the top.
  const double s = PracticeCore::wireframeScale(size.height());
  const double column = size.width() / s;
  // The order matters: the 62 is applied outside the scale and stays in points, the 34 inside it
  // and shrinks with the mock-up. If s were 0.5 in a view 500 wide, the column would be 1000 and
  // the inner width 932, which puts the left edge at 17 and the right at 483.
  p.translate(0, 62);
  p.scale(s, s);
  p.translate(34, 0);
  p.setPen(Qt::NoPen);
  const double inner = column - 2 * 34;
  const Ink ink(dark);
  switch (project) {
    case Project::a:
      ide(p, inner, size.height() - 62, ink);
      break;
    case Project::b:
      store(p, inner, ink);
      break;
    case Project::fresh:
      startPage(p, inner, ink);
      break;
    case Project::n:
      notes(p, ink);
      break;
  }
  p.restore();
}

}  // namespace vemble::practice
