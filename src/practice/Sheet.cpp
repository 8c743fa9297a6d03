/*
 * Draws the projects' views as framed window pictures and saves them as PNG files. renderSheet()
 * walks the job list, lets renderSheetPicture() draw each job at two pixels per point, and saves
 * the result; the working buffers of the glow are held for the whole run.
 */
#include "practice/Sheet.h"

#include <QDir>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include "practice/Glow.h"
#include "practice/ProjectView.h"

namespace vemble::practice {

using PracticeCore::Project;

std::vector<SheetJob> sheetJobs() {
  std::vector<SheetJob> jobs;
  for (Project p : PracticeCore::kProjects) {
    const QString stem = p == Project::a       ? QStringLiteral("A")
                         : p == Project::b     ? QStringLiteral("B")
                         : p == Project::fresh ? QStringLiteral("New")
                                               : QStringLiteral("Notes");
    jobs.push_back({p, false, stem + QStringLiteral("-light.png")});
    jobs.push_back({p, true, stem + QStringLiteral("-dark.png")});
  }
  return jobs;
}

QImage renderSheetPicture(Project project, bool dark) {
  constexpr double kScale = 2;
  // A view of 500 by 360 points with a margin of 40 all round is 580 by 440, twice that in pixels.
  QImage img(1160, 880, QImage::Format_ARGB32_Premultiplied);
  const double backdrop = dark ? 0.12 : 0.85;
  img.fill(QColor::fromRgbF(backdrop, backdrop, backdrop));
  const QColor primary = dark ? Qt::white : Qt::black;
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.scale(kScale, kScale);
  p.translate(40, 40);
  const QSizeF size(500, 360);
  QPainterPath frame;
  frame.addRoundedRect(QRectF(QPointF(0, 0), size), 24, 24);
  p.save();
  p.setClipPath(frame);
  // The glow is rendered on the spot, as the sheet run has no event loop to deliver a later one.
  paintProjectView(p, size, project, dark,
                   GlowPictures::shared().image(project, dark, size, kScale));

  // The window's controls: three dots, then the title (none for a new window).
  QColor dots = primary;
  dots.setAlphaF(0.14f);
  p.setPen(Qt::NoPen);
  p.setBrush(dots);
  for (int i = 0; i < 3; ++i) p.drawEllipse(QRectF(18 + i * (13 + 9), 18, 13, 13));
  if (project != Project::fresh) {
    QFont font;
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    p.setPen(primary);
    // Past the three dots and their gaps, then 19 more: 94. The text box, 33 high from 8, is
    // centred on 24.5, the same height as the dots.
    const double x = 18 + 3 * 13 + 2 * 9 + 9 + 10;
    p.drawText(QRectF(x, 18 - 10, 400, 33), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromUtf8(PracticeCore::title(project).data(),
                                 static_cast<int>(PracticeCore::title(project).size())));
  }
  // Drops the clip; the scale and margin were set before save() and stay for the border.
  p.restore();
  QColor border = primary;
  border.setAlphaF(0.12f);
  QPen pen(border, 0.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(0.25, 0.25, 500 - 0.5, 360 - 0.5), 23.75, 23.75);
  // The painter has to let go of the image before it is returned.
  p.end();
  return img;
}

int renderSheet(const QString& folder) {
  const QDir dir(QDir::current().absoluteFilePath(folder));
  if (!dir.exists()) return 0;  // nothing could be written there
  int written = 0;
  const GlowBuffersKept kept;  // eight pictures of one size in a row
  for (const SheetJob& job : sheetJobs()) {
    QImage img = renderSheetPicture(job.project, job.dark);
    if (img.isNull()) continue;
    if (img.save(dir.filePath(job.file), "PNG")) ++written;
  }
  return written;
}

}  // namespace vemble::practice
