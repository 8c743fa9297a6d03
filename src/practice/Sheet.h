#pragma once

#include <QImage>
#include <QString>

#include <string>
#include <vector>

#include "practice/core/PracticeCore.h"

namespace vemble::practice {

// The project sheet: every project's view in light and in dark, framed like a practice window on a
// flat grey backdrop, 1160 × 880 pixels each.
struct SheetJob {
  PracticeCore::Project project;
  bool dark;
  QString file;  // "A-light.png", …
};
std::vector<SheetJob> sheetJobs();
QImage renderSheetPicture(PracticeCore::Project project, bool dark);
// Writes the eight pictures into the folder (a relative path from the working directory); a job
// that cannot be drawn or written is skipped. Returns how many were written.
int renderSheet(const QString& folder);

}  // namespace vemble::practice
