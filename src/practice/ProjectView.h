#pragma once

#include <QImage>
#include <QPainter>
#include <QSizeF>

#include "practice/core/PracticeCore.h"

namespace vemble::practice {

// The whole content of a practice window: the glow picture, in dark a faint grain, and a
// shape-only mock-up of the project's application (no text, no input), in one ink at low opacity.
// Paints into (0, 0, size) in points; `glow` may be null (too small, or not rendered yet).
void paintProjectView(QPainter& p, QSizeF size, PracticeCore::Project project, bool dark,
                      const QImage& glow);

}  // namespace vemble::practice
