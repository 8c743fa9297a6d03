/*
 * Paints the glow picture of a project and hands it out from a cache, either at once or through a
 * callback. A render draws shapes into float coverage planes, blurs them, and mixes the tinted
 * layers over a surface colour into a 16-bit image. Planes borrow their memory from a per-thread
 * list of spare buffers and give it back when destroyed. GlowPictures keeps the cache, the waiting
 * callers and the running jobs without a lock: pool threads only render, and their results are
 * queued to the application's thread, where the GlowPictures methods must be called as well.
 */
#include "practice/Glow.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRunnable>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/ImageOps.h"

namespace vemble::practice {

namespace {

struct Rgb {
  float r, g, b;
};
// The dark picture uses all three colours, from the widest blur (deep) to the finest lines (core);
// the light one uses deep and main only.
struct Palette {
  Rgb deep, main, core;
};

Palette palette(Project p) {
  switch (p) {
    case Project::a:
      return {{0.24f, 0.20f, 0.86f}, {0.12f, 0.46f, 1.0f}, {0.80f, 0.90f, 1.0f}};
    case Project::b:
      return {{0.86f, 0.16f, 0.30f}, {1.0f, 0.43f, 0.12f}, {1.0f, 0.87f, 0.76f}};
    case Project::fresh:
      return {{0.05f, 0.50f, 0.55f}, {0.10f, 0.78f, 0.62f}, {0.80f, 1.0f, 0.92f}};
    case Project::n:
      return {{0.85f, 0.45f, 0.05f}, {1.0f, 0.76f, 0.10f}, {1.0f, 0.95f, 0.78f}};
  }
  // Reached only by a value outside the enumerators, which gives black light.
  return {};
}

// The light surface is the desktop's usual light window colour; the dark one a near-black blue.
constexpr Rgb kDarkSurface{0.082f, 0.086f, 0.098f};
constexpr Rgb kLightSurface{239.0f / 255, 239.0f / 255, 239.0f / 255};

// Buffers of one render, handed back and reused while it runs: a fresh buffer of a few megabytes
// costs its page faults every time, and one picture goes through a few dozen of them. Plain
// arrays, left unfilled: every user writes each sample before reading it (shrink clears its own),
// and the sanitized builds run std::vector's fill out of line, unoptimised, sample by sample.
struct Buffer {
  std::unique_ptr<float[]> data;
  // In samples, not bytes; it may be larger than the plane that holds the buffer.
  size_t capacity = 0;
};

std::vector<Buffer>& spareBuffers() {
  // One list per thread, so renders on pool threads need no lock. A plane returns its buffer to
  // the list of the thread that destroys it.
  thread_local std::vector<Buffer> spare;
  return spare;
}

thread_local int keptRuns = 0;  // the GlowBuffersKept alive on this thread

// The smallest spare that holds `n` samples, so that a small plane does not take a large one.
Buffer buffer(size_t n) {
  auto& spare = spareBuffers();
  auto best = spare.end();
  // With spares of 100, 400 and 900 samples, a request for 300 takes the 400.
  for (auto it = spare.begin(); it != spare.end(); ++it)
    if (it->capacity >= n && (best == spare.end() || it->capacity < best->capacity)) best = it;
  if (best == spare.end()) return {std::unique_ptr<float[]>(new float[n]), n};
  // Moved out before the erase, which shifts the later entries over this place.
  Buffer b = std::move(*best);
  spare.erase(best);
  return b;
}

// One channel of coverage over the canvas, rows top to bottom.
struct Plane {
  int w = 0, h = 0;
  Buffer b;
  Plane(int w, int h) : w(w), h(h), b(buffer(static_cast<size_t>(w) * static_cast<size_t>(h))) {}
  Plane(const Plane& o) : Plane(o.w, o.h) {
    // Copies the samples in use, not the capacity: the source may sit in a larger buffer whose
    // tail was never written.
    std::memcpy(b.data.get(), o.b.data.get(), size() * sizeof(float));
  }
  // The moved-from plane is left with null data, which its destructor checks, so one buffer is not
  // handed back twice.
  Plane(Plane&& o) noexcept : w(o.w), h(o.h), b(std::move(o.b)) {}
  Plane& operator=(const Plane&) = delete;
  Plane& operator=(Plane&&) = delete;
  ~Plane() {
    if (b.data) spareBuffers().push_back(std::move(b));
  }
  size_t size() const { return static_cast<size_t>(w) * static_cast<size_t>(h); }
  float* row(int y) { return b.data.get() + static_cast<size_t>(y) * w; }
  const float* row(int y) const { return b.data.get() + static_cast<size_t>(y) * w; }
};

// Paths are built with the origin at the bottom-left, y upwards.
struct Canvas {
  // w and h are pixels, W and H the same numbers as doubles. m is the shorter side, the unit for
  // blur widths, and scale sizes the rounded corner of the rim.
  int w, h;
  double W, H, m, scale;
};

// x0 and y1 are fractions of the canvas. The upper edge leaves the bottom at x0 and climbs to y1
// on the right side, flat at first and steep at the end. On 1000 × 500, wedge(c, 0.12, 0.28) runs
// from (120, 0) to (1000, 140), then closes through the bottom-right corner.
QPainterPath wedge(const Canvas& c, double x0, double y1) {
  QPainterPath p;
  p.moveTo(x0 * c.W, 0);
  p.cubicTo((x0 + 0.55 * (1 - x0)) * c.W, 0.08 * y1 * c.H, (x0 + 0.82 * (1 - x0)) * c.W,
            0.75 * y1 * c.H, c.W, y1 * c.H);
  p.lineTo(c.W, 0);
  p.closeSubpath();
  return p;
}

QPainterPath pill(const Canvas& c, double x, double ht) {
  QPainterPath p;
  // The bar reaches from x to the right edge: x = 0.96 on a 1000-wide canvas is 40 wide with
  // corner radii of 20.
  const double width = (1 - x) * c.W;
  p.addRoundedRect(QRectF(x * c.W, 0, width, ht * c.H), width / 2, width / 2);
  return p;
}

// Fills the paths into a coverage plane; the rim band is a stroke instead of a fill.
Plane coverage(const Canvas& c, const std::vector<QPainterPath>& fills, double rimBand = 0) {
  QImage img(c.w, c.h, QImage::Format_Alpha8);
  // A new QImage has undefined contents, and antialiased edges blend with what is already there.
  img.fill(0);
  {
    // The inner scope ends the painter before the pixels are read back.
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Flips the axes to match the paths: y = 0 becomes the image's lower edge and y grows upwards.
    p.translate(0, c.h);
    p.scale(1, -1);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // Opaque shapes are painted over one another, so where a wedge and a pill overlap the coverage
    // stops at full instead of doubling.
    for (QPainterPath path : fills) {
      path.setFillRule(Qt::WindingFill);
      p.drawPath(path);
    }
    if (rimBand > 0) {
      const double b = rimBand;
      // The stroke is centred on its path, so the path is inset by half the band and its radius
      // reduced by the same. At scale 2 with a band of 10, r is 43 and the outer corner comes to
      // 48, which is 24 × 2.
      const double r = std::max(0.0, 24 * c.scale - b / 2);
      QPen pen(Qt::black, b, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
      pen.setMiterLimit(1);
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      QPainterPath band;
      band.addRoundedRect(QRectF(b / 2, b / 2, c.W - b, c.H - b), r, r);
      p.drawPath(band);
    }
  }
  Plane out(c.w, c.h);
  for (int y = 0; y < c.h; ++y) {
    const uchar* line = img.constScanLine(y);
    float* o = out.row(y);
    for (int x = 0; x < c.w; ++x) o[x] = line[x] * (1.0f / 255);
  }
  return out;
}

// Three box passes stand in for a Gaussian (the boxes of plat::blurBoxes, over float planes);
// edges repeat outward, as a clamped image would.
void boxRows(const Plane& in, Plane& out, int r) {
  const int w = in.w;
  const double inv = 1.0 / (2 * r + 1);
  for (int y = 0; y < in.h; ++y) {
    const float* s = in.row(y);
    float* d = out.row(y);
    // Summed in double, so that the long chain of additions and subtractions does not drift
    // visibly along the row.
    double acc = 0;
    // For r = 2 the first window is s[0] three times, then s[1] and s[2].
    for (int k = -r; k <= r; ++k) acc += s[std::clamp(k, 0, w - 1)];
    for (int x = 0; x < w; ++x) {
      d[x] = static_cast<float>(acc * inv);
      acc += s[std::min(x + r + 1, w - 1)] - s[std::max(x - r, 0)];
    }
  }
}

void boxColumns(const Plane& in, Plane& out, int r) {
  const int w = in.w, h = in.h;
  const double inv = 1.0 / (2 * r + 1);
  // One running sum per column, all advanced together row by row. The memory is thus read along
  // the rows instead of jumping a whole row for each sample.
  std::vector<double> acc(static_cast<size_t>(w), 0.0);
  for (int k = -r; k <= r; ++k) {
    const float* s = in.row(std::clamp(k, 0, h - 1));
    for (int x = 0; x < w; ++x) acc[static_cast<size_t>(x)] += s[x];
  }
  for (int y = 0; y < h; ++y) {
    float* d = out.row(y);
    const float* add = in.row(std::min(y + r + 1, h - 1));
    const float* sub = in.row(std::max(y - r, 0));
    for (int x = 0; x < w; ++x) {
      d[x] = static_cast<float>(acc[static_cast<size_t>(x)] * inv);
      acc[static_cast<size_t>(x)] += add[x] - sub[x];
    }
  }
}

Plane boxBlur(const Plane& in, double sigma) {
  // Too narrow to matter: the caller gets an unblurred copy.
  if (sigma < 0.5) return in;
  Plane a = in, b(in.w, in.h);
  for (int width : plat::blurBoxes(sigma)) {
    const int r = (width - 1) / 2;
    // A box of width 1 or 2 has radius 0 and would change nothing.
    if (r <= 0) continue;
    // b is only scratch: the column pass writes back into a, so a holds the result after any
    // number of rounds.
    boxRows(a, b, r);
    boxColumns(b, a, r);
  }
  return a;
}

// Averages f × f blocks (the last ones clamped at the edges).
Plane shrink(const Plane& in, int f) {
  // Rounded up, so a partial block keeps its own sample. Ten columns at f = 4 give three blocks,
  // the last averaging columns 8, 9, 9, 9.
  Plane out((in.w + f - 1) / f, (in.h + f - 1) / f);
  for (int y = 0; y < out.h; ++y) {
    float* o = out.row(y);
    for (int x = 0; x < out.w; ++x) o[x] = 0;
    for (int dy = 0; dy < f; ++dy) {
      const float* s = in.row(std::min(y * f + dy, in.h - 1));
      for (int x = 0; x < out.w; ++x)
        for (int dx = 0; dx < f; ++dx) o[x] += s[std::min(x * f + dx, in.w - 1)];
    }
    const float inv = 1.0f / static_cast<float>(f * f);
    for (int x = 0; x < out.w; ++x) o[x] *= inv;
  }
  return out;
}

// Back to w × h, bilinear between the block centres.
Plane grow(const Plane& in, int f, int w, int h) {
  Plane out(w, h);
  // The horizontal positions and weights are the same for every row, so they are worked out once.
  std::vector<int> x0(static_cast<size_t>(w)), x1(static_cast<size_t>(w));
  std::vector<float> tx(static_cast<size_t>(w));
  for (int x = 0; x < w; ++x) {
    // Converts a pixel centre to block-centre coordinates. At f = 4, x = 5 gives 5.5 / 4 - 0.5 =
    // 0.875, seven eighths of the way from block 0 to block 1; x = 0 gives -0.375 and is held at
    // 0.
    const double u = std::clamp((x + 0.5) / f - 0.5, 0.0, static_cast<double>(in.w - 1));
    x0[static_cast<size_t>(x)] = static_cast<int>(u);
    x1[static_cast<size_t>(x)] = std::min(x0[static_cast<size_t>(x)] + 1, in.w - 1);
    tx[static_cast<size_t>(x)] = static_cast<float>(u - x0[static_cast<size_t>(x)]);
  }
  for (int y = 0; y < h; ++y) {
    const double v = std::clamp((y + 0.5) / f - 0.5, 0.0, static_cast<double>(in.h - 1));
    const int y0 = static_cast<int>(v), y1 = std::min(y0 + 1, in.h - 1);
    const float ty = static_cast<float>(v - y0);
    const float* a = in.row(y0);
    const float* b = in.row(y1);
    float* o = out.row(y);
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(x);
      const float top = a[x0[i]] + (a[x1[i]] - a[x0[i]]) * tx[i];
      const float bottom = b[x0[i]] + (b[x1[i]] - b[x0[i]]) * tx[i];
      o[x] = top + (bottom - top) * ty;
    }
  }
  return out;
}

// A wide blur leaves nothing finer than its sigma, so it runs on a smaller copy: a step of at
// most a quarter sigma.
Plane blur(const Plane& in, double sigma) {
  // f doubles while the sigma left on the smaller copy stays at least 4, up to 16. A sigma of 40
  // gives f = 8 and a blur of 5 there; below 8 the full-size plane is blurred.
  int f = 1;
  while (f < 16 && sigma / (f * 2) >= 4) f *= 2;
  if (f == 1) return boxBlur(in, sigma);
  return grow(boxBlur(shrink(in, f), sigma / f), f, in.w, in.h);
}

// The blur grows from 30 % of r along the bottom edge to all of r at 0.14·m above it: rows mix the
// two nearest of a few fixed blurs.
Plane progressiveBlur(const Canvas& c, const Plane& in, double r) {
  const std::array<double, 3> levels = {0.3, 0.65, 1.0};
  std::array<Plane, 3> blurred = {blur(in, r * levels[0]), blur(in, r * levels[1]),
                                  blur(in, r * levels[2])};
  Plane out(c.w, c.h);
  const double rise = 0.14 * c.m;
  for (int y = 0; y < c.h; ++y) {
    const double up = c.h - y - 0.5;  // the row's height above the bottom edge
    // With m = 500 the rise is 70: a row 52.5 above the edge gets f = 0.3 + 0.7 × 0.75 = 0.825,
    // halfway between the blurs at 0.65 and 1.0.
    const double f = 0.3 + 0.7 * std::clamp(up / rise, 0.0, 1.0);
    // lo is 0 or 1, so lo + 1 stays inside the array even at f = 1.
    size_t lo = f <= levels[1] ? 0 : 1;
    const double t = (f - levels[lo]) / (levels[lo + 1] - levels[lo]);
    const float* a = blurred[lo].row(y);
    const float* b = blurred[lo + 1].row(y);
    float* o = out.row(y);
    for (int x = 0; x < c.w; ++x) o[x] = static_cast<float>(a[x] + (b[x] - a[x]) * t);
  }
  return out;
}

// Bright near the bottom edge under the glow, dark elsewhere.
void applyRimMask(const Canvas& c, Plane& p) {
  // The light is centred on the bottom edge at 85 % of the width. It fades to nothing at 60 % of
  // the width away from there, and separately at a quarter of the height up.
  const double cx = 0.85 * c.W, radius = 0.6 * c.W, fade = 0.25 * c.H;
  for (int y = 0; y < c.h; ++y) {
    const double up = c.h - y - 0.5;
    const double linear = 1 - std::clamp(up / fade, 0.0, 1.0);
    float* row = p.row(y);
    // Rows above the fade are cleared outright, without the square root for each pixel.
    if (linear <= 0) {
      std::fill(row, row + c.w, 0.0f);
      continue;
    }
    for (int x = 0; x < c.w; ++x) {
      const double dx = x + 0.5 - cx;
      const double radial = 1 - std::clamp(std::sqrt(dx * dx + up * up) / radius, 0.0, 1.0);
      row[x] = static_cast<float>(row[x] * radial * linear);
    }
  }
}

struct Layer {
  Rgb colour;
  Plane cover;
  float alpha;
};

}  // namespace

QColor glowSurface(bool dark) {
  const Rgb s = dark ? kDarkSurface : kLightSurface;
  return QColor::fromRgbF(s.r, s.g, s.b);
}

QImage renderGlow(Project project, bool dark, int w, int h, double scale,
                  const std::atomic<bool>* stop) {
  // Smaller pictures are refused with a null image, the same answer as a render that was stopped.
  if (w < 17 || h < 17) return {};
  // Relaxed is enough, as the flag carries no other data. It is read between layers, so a stopped
  // render still finishes the layer in hand.
  auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
  const Canvas c{
      w,    h, static_cast<double>(w), static_cast<double>(h), static_cast<double>(std::min(w, h)),
      scale};
  const Palette pal = palette(project);
  const double m = c.m;
  std::vector<Layer> layers;
  // Runs on every return, early ones included. The layers must be cleared first: their planes go
  // back to the spare list as they die, and if they outlived this guard they would stay on the
  // thread after the list was emptied.
  struct Release {
    std::vector<Layer>& layers;
    ~Release() {
      layers.clear();
      if (keptRuns == 0) spareBuffers().clear();  // nothing is kept between pictures
    }
  } release{layers};
  if (dark) {
    // Blur widths are fractions of the shorter side, so the glow keeps its proportions at any
    // size.
    layers.push_back({pal.deep,
                      blur(coverage(c, {wedge(c, 0.12, 0.28), pill(c, 0.96, 0.20)}), 0.12 * m),
                      0.47f});
    if (stopped()) return {};
    layers.push_back({pal.main,
                      blur(coverage(c, {wedge(c, 0.26, 0.17), pill(c, 0.975, 0.16)}), 0.075 * m),
                      0.52f});
    if (stopped()) return {};
    layers.push_back(
        {pal.core, progressiveBlur(c, coverage(c, {wedge(c, 0.24, 0.04)}), 0.05 * m), 0.24f});
    if (stopped()) return {};
    // The rim layers have no fills, just the stroke. They are masked before the blur, so the blur
    // also softens the mask's cut-off.
    Plane wide = coverage(c, {}, 0.05 * m);
    applyRimMask(c, wide);
    layers.push_back({pal.main, blur(wide, 0.03 * m), 0.30f});
    Plane thin = coverage(c, {}, 0.01 * m);
    applyRimMask(c, thin);
    layers.push_back({pal.core, blur(thin, 0.006 * m), 0.18f});
  } else {
    // Order matters in this branch, since each layer is painted over the ones before it; the dark
    // layers are simply added.
    layers.push_back({pal.deep,
                      blur(coverage(c, {wedge(c, 0.12, 0.36), pill(c, 0.95, 0.50)}), 0.13 * m),
                      0.10f});
    if (stopped()) return {};
    layers.push_back({pal.main,
                      blur(coverage(c, {wedge(c, 0.26, 0.22), pill(c, 0.97, 0.36)}), 0.08 * m),
                      0.26f});
    if (stopped()) return {};
    layers.push_back(
        {pal.main,
         progressiveBlur(c, coverage(c, {wedge(c, 0.42, 0.08), pill(c, 0.988, 0.18)}), 0.05 * m),
         0.42f});
  }

  const Rgb surface = dark ? kDarkSurface : kLightSurface;
  // The last chance to stop: the pixel loop below runs to its end.
  if (stopped()) return {};
  QImage out(w, h, QImage::Format_RGBX64);
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgba64*>(out.scanLine(y));
    for (int x = 0; x < w; ++x) {
      float r = surface.r, g = surface.g, b = surface.b;
      for (const Layer& l : layers) {
        const float a = l.cover.row(y)[x] * l.alpha;
        if (dark) {
          // The layers' light adds up.
          r += l.colour.r * a;
          g += l.colour.g * a;
          b += l.colour.b * a;
        } else {
          // Ordinary blending towards the layer's colour. At a = 0.1, a red of 0.24 over 0.937
          // gives 0.024 + 0.843 = 0.867.
          r = l.colour.r * a + r * (1 - a);
          g = l.colour.g * a + g * (1 - a);
          b = l.colour.b * a + b * (1 - a);
        }
      }
      // The clamp is needed because added light can pass 1. A sum of 1.2 would be 78642, which
      // wraps to 13106 in 16 bits.
      auto q = [](float v) {
        return static_cast<quint16>(std::lround(std::clamp(v, 0.0f, 1.0f) * 65535.0f));
      };
      line[x] = QRgba64::fromRgba64(q(r), q(g), q(b), 65535);
    }
  }
  return out;
}

// Guards may nest: the spares are freed when the last one on the thread goes. The count is per
// thread, so a guard must end on the thread where it began.
GlowBuffersKept::GlowBuffersKept() {
  ++keptRuns;
}

GlowBuffersKept::~GlowBuffersKept() {
  if (--keptRuns == 0) spareBuffers().clear();
}

GlowPictures& GlowPictures::shared() {
  static GlowPictures pictures;
  return pictures;
}

QImage GlowPictures::image(Project project, bool dark, QSizeF size, double scale) {
  auto px = PracticeCore::glowPixels(size.width(), size.height(), scale);
  if (!px) return {};
  const PracticeCore::GlowKey key{project, dark, px->first, px->second};
  // The key holds pixel sizes, so requests that come to the same pixels share a picture.
  if (const QImage* hit = cache_.find(key)) return *hit;
  QImage img = renderGlow(project, dark, px->first, px->second, scale);
  // A null image is returned but not stored, so a later call tries again.
  if (img.isNull()) return img;
  return cache_.store(key, img);
}

// Returns the picture if it is cached, and `arrived` is then never called. Otherwise returns a
// null image and calls `arrived` once the render is stored. An owner waits for one key at a time:
// asking for another gives up its earlier wait.
QImage GlowPictures::imageLater(Project project, bool dark, QSizeF size, double scale,
                                const void* owner, std::function<void()> arrived) {
  auto px = PracticeCore::glowPixels(size.width(), size.height(), scale);
  if (!px) {
    drop(owner, nullptr);
    return {};
  }
  const PracticeCore::GlowKey key{project, dark, px->first, px->second};
  if (const QImage* hit = cache_.find(key)) {
    drop(owner, nullptr);
    return *hit;
  }
  // Waits for this same key are spared, so asking again does not stop a render already on its way.
  drop(owner, &key);
  waiting_.push_back({key, owner, std::move(arrived)});
  // Callers wanting the same key share one render; finished calls them all.
  if (std::any_of(jobs_.begin(), jobs_.end(), [&](const Job& j) { return j.key == key; }))
    return {};
  auto stop = std::make_shared<std::atomic<bool>>(false);
  jobs_.push_back({key, stop});
  QThreadPool::globalInstance()->start(QRunnable::create([key, scale, stop] {
    // A render given up while it waited for a thread never starts.
    QImage img;
    if (!stop->load()) img = renderGlow(key.project, key.dark, key.w, key.h, scale, stop.get());
    // Queued to the application object's thread, as the cache and the lists are not locked. A
    // stopped render reports too, with a null image.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [key, stop, img = std::move(img)] { shared().finished(key, stop, img); },
        Qt::QueuedConnection);
  }));
  return {};
}

void GlowPictures::drop(const void* owner, const PracticeCore::GlowKey* keep) {
  std::vector<PracticeCore::GlowKey> left;
  std::erase_if(waiting_, [&](const Waiter& w) {
    if (w.owner != owner || (keep && w.key == *keep)) return false;
    left.push_back(w.key);
    return true;
  });
  // A render is stopped only when nobody else waits for its key.
  for (const PracticeCore::GlowKey& key : left) {
    if (std::any_of(waiting_.begin(), waiting_.end(),
                    [&](const Waiter& w) { return w.key == key; }))
      continue;
    std::erase_if(jobs_, [&](const Job& j) {
      if (!(j.key == key)) return false;
      // The job leaves the list at once, though its thread may still be busy. A new request for
      // the key then starts a fresh job with its own flag.
      j.stop->store(true);
      return true;
    });
  }
}

void GlowPictures::forget(const void* owner) {
  drop(owner, nullptr);
}

void GlowPictures::finished(const PracticeCore::GlowKey& key,
                            const std::shared_ptr<std::atomic<bool>>& stop, QImage img) {
  // Matched by flag, not key: a stopped render that reports late must not remove the newer job for
  // the same key.
  std::erase_if(jobs_, [&](const Job& j) { return j.stop == stop; });
  if (img.isNull()) return;
  // image() may have stored this key while the render was running.
  if (!cache_.find(key)) cache_.store(key, img);
  // The callbacks are moved out of the list before they run, since one of them may call imageLater
  // or forget and change waiting_.
  std::vector<std::function<void()>> done;
  std::erase_if(waiting_, [&](Waiter& w) {
    if (!(w.key == key)) return false;
    done.push_back(std::move(w.arrived));
    return true;
  });
  for (auto& fn : done)
    if (fn) fn();
}

bool GlowPictures::cached(Project project, bool dark, QSizeF size, double scale) const {
  auto px = PracticeCore::glowPixels(size.width(), size.height(), scale);
  return px && cache_.find({project, dark, px->first, px->second}) != nullptr;
}

void GlowPictures::clear() {
  // Only stored pictures go. Renders under way continue, and finished stores their results in the
  // emptied cache.
  cache_ = {};
}

const QImage& grainTile() {
  static const QImage tile = [] {
    const std::vector<uint8_t> bytes = PracticeCore::grainBytes();
    QImage img(PracticeCore::kGrainSide, PracticeCore::kGrainSide, QImage::Format_Grayscale8);
    // Copied row by row because QImage may pad its lines to a multiple of four bytes, while the
    // source rows are packed.
    for (int y = 0; y < PracticeCore::kGrainSide; ++y)
      std::copy_n(bytes.data() + static_cast<size_t>(y) * PracticeCore::kGrainSide,
                  PracticeCore::kGrainSide, img.scanLine(y));
    // At a ratio of 2 the tile covers half its pixel side in logical units.
    img.setDevicePixelRatio(2);
    return img;
  }();
  return tile;
}

}  // namespace vemble::practice
