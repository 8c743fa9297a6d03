#pragma once

#include <QColor>
#include <QImage>
#include <QSizeF>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "practice/core/PracticeCore.h"

namespace vemble::practice {

using PracticeCore::Project;

// The background picture of a project view: a flat surface with a soft glow in the project's
// colours rising from the bottom-right corner (and, in dark, a lit rim along the bottom edge).
// Blurs and blends in float, so the same pixels come out on every run.
//
// Renders unless `stop` turns true meanwhile (then a null image); any thread.
QImage renderGlow(Project project, bool dark, int w, int h, double scale,
                  const std::atomic<bool>* stop = nullptr);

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
  // `arrived` runs on the main thread once it is in the cache. Each `owner` (a view) waits for
  // one picture: asking for another size gives up the one it waited for, and a render nobody
  // waits for any more stops (a window being resized asks at every size it passes).
  QImage imageLater(Project project, bool dark, QSizeF size, double scale, const void* owner,
                    std::function<void()> arrived);
  // The owner waits for nothing any more (a view that goes away).
  void forget(const void* owner);
  bool cached(Project project, bool dark, QSizeF size, double scale) const;
  void clear();

 private:
  struct Waiter {
    PracticeCore::GlowKey key;
    const void* owner;
    std::function<void()> arrived;
  };
  struct Job {
    PracticeCore::GlowKey key;
    std::shared_ptr<std::atomic<bool>> stop;
  };
  void drop(const void* owner, const PracticeCore::GlowKey* keep);
  void finished(const PracticeCore::GlowKey& key, const std::shared_ptr<std::atomic<bool>>& stop,
                QImage img);

  PracticeCore::GlowCache<QImage> cache_;
  std::vector<Waiter> waiting_;
  std::vector<Job> jobs_;
};

// The 128 × 128 grey noise tile laid over the glow in dark, drawn at two pixels per point.
const QImage& grainTile();

}  // namespace vemble::practice
