#pragma once

#include <QColor>
#include <QImage>
#include <QSizeF>

#include <functional>

#include "practice/core/PracticeCore.h"

namespace vemble::practice {

using PracticeCore::Project;

// The background picture of a project view: a flat surface with a soft glow in the project's
// colours rising from the bottom-right corner (and, in dark, a lit rim along the bottom edge).
// Blurs and blends in float, so the same pixels come out on every run.
//
// Always renders; any thread.
QImage renderGlow(Project project, bool dark, int w, int h, double scale);

// While one lives on a thread, the renders there keep their working buffers for the next picture
// (a run of pictures, as the sheet export makes); the last one to end frees them. Otherwise every
// picture frees its own: a pool thread holds nothing between pictures.
class GlowBuffersKept {
 public:
  GlowBuffersKept();
  ~GlowBuffersKept();
  GlowBuffersKept(const GlowBuffersKept&) = delete;
  GlowBuffersKept& operator=(const GlowBuffersKept&) = delete;
};

// The flat colour under the glow.
QColor glowSurface(bool dark);

// The pictures already rendered, by project, appearance and pixel size. Main thread only.
class GlowPictures {
 public:
  static GlowPictures& shared();
  // The picture for a view, rendering it here when it is not cached yet (the sheet export and the
  // benchmark). A null image below 17 pixels either way.
  QImage image(Project project, bool dark, QSizeF size, double scale);
  // The picture when cached; otherwise a null image, and a render starts on a worker thread;
  // `arrived` runs on the main thread once it is in the cache.
  QImage imageLater(Project project, bool dark, QSizeF size, double scale,
                    std::function<void()> arrived);
  void clear();

 private:
  PracticeCore::GlowCache<QImage> cache_;
  std::vector<std::pair<PracticeCore::GlowKey, std::function<void()>>> waiting_;
};

// The 128 × 128 grey noise tile laid over the glow in dark, drawn at two pixels per point.
const QImage& grainTile();

}  // namespace vemble::practice
