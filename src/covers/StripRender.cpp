#include "covers/StripRender.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "covers/core/CoverPixels.h"
#include "platform/ImageOps.h"
#include "platform/Platform.h"
#include "platform/PropertyLists.h"

namespace vemble {

using CoverGeometry::Pixels;

namespace {

// The blur (σ, pixels) a strip keeps at a reduced size, where scaling it up adds no visible
// error, and the most it is reduced.
constexpr double kCoarseSigma = 1.5;
constexpr int kMaxCoarse = 8;

std::optional<Value> parseTable(const Bytes& b) {
  return plat::parsePropertyList(b);
}

}  // namespace

Pixels fromImage(const plat::Image& img) {
  Pixels p{img.pixelWidth, img.pixelHeight, {}};
  if (img.pixels) p.data = *img.pixels;
  p.data.resize(static_cast<size_t>(img.pixelWidth) * static_cast<size_t>(img.pixelHeight), 0);
  return p;
}

std::optional<std::pair<Pixels, Pixels>> renderStrips(const StripJob& job) {
  auto stripPixels = [&](double points) {
    return static_cast<int>(std::lround(points * job.scale));
  };
  int w = stripPixels(CoverGeometry::kStripWidth), h = stripPixels(job.display.h);
  if (w <= 0 || h <= 0) return std::nullopt;
  auto blank = [&](uint32_t colour) {
    return Pixels{w, h,
                  std::vector<uint32_t>(static_cast<size_t>(w) * static_cast<size_t>(h), colour)};
  };
  if (job.solid) return std::pair{blank(*job.solid), blank(*job.solid)};

  std::string ext = job.path.substr(job.path.find_last_of('.') + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  if (ext == "mov" || ext == "mp4" || ext == "m4v") return std::nullopt;
  auto info = plat::wallpapers().inspect(job.path);
  if (!info || info->images <= 0) return std::nullopt;
  int index = 0;
  if (!job.firstFrame) {
    std::vector<DynamicPicture::Tag> tags;
    for (const auto& t : info->tags) tags.push_back({t.prefix, t.value});
    index = DynamicPicture::variant(tags, info->images, job.dark, job.style, job.now, parseTable);
  }
  // The picture's own size decides the placement: from the file when it tells it, else from a
  // first decode.
  Size image;
  if (index < static_cast<int>(info->sizes.size())) {
    image = info->sizes[static_cast<size_t>(index)];
  } else {
    auto full = plat::wallpapers().decode(job.path, index, 0);
    if (!full) return std::nullopt;
    image = {static_cast<double>(full->pixelWidth), static_cast<double>(full->pixelHeight)};
  }
  if (image.w <= 0 || image.h <= 0) return std::nullopt;
  auto P = DynamicPicture::placement(image, job.display,
                                     job.fitTop ? DynamicPicture::DesktopOptions{} : job.options);
  if (!P) return std::nullopt;
  Rect R = *P;
  if (job.fitTop) {
    double t = *job.fitTop;
    double rh = image.h * job.display.w / image.w;
    R = {0, (job.display.h - t - rh) / 2 + t, job.display.w, rh};
  }
  int maxPixels = static_cast<int>(std::ceil(std::max(R.width(), R.height()) * job.scale));
  auto thumb = plat::wallpapers().decode(job.path, index, maxPixels);
  if (!thumb || !thumb->pixels) return std::nullopt;

  double sigma = 0;
  if (job.haze) {
    sigma = 40 * job.scale;
  } else if (double enlargement = R.width() * job.scale / thumb->pixelWidth; enlargement > 3) {
    sigma = enlargement * 0.6;
  }
  if (thumb->pixels->size() <
      static_cast<size_t>(thumb->pixelWidth) * static_cast<size_t>(thumb->pixelHeight)) {
    return std::nullopt;
  }
  const CoverPixels::Source source{thumb->pixels->data(), thumb->pixelWidth, thumb->pixelHeight};
  // A strongly blurred strip keeps no detail finer than its blur: it is drawn, blurred and kept
  // at a k-th of its size, which costs a k²-th; covers cut from it scale it up.
  const int k = std::clamp(static_cast<int>(std::floor(sigma / kCoarseSigma)), 1, kMaxCoarse);
  auto strip = [&](double offset) {
    const double f = job.scale / k;
    Pixels small{(w + k - 1) / k, (h + k - 1) / k, {}};
    small.data.assign(static_cast<size_t>(small.width) * static_cast<size_t>(small.height),
                      job.fill);
    auto place = [&](const Rect& q) {
      return Rect{(q.minX() - offset) * f, q.minY() * f, q.width() * f, q.height() * f};
    };
    if (!(R == *P)) CoverPixels::drawScaled(small, source, place(*P));
    CoverPixels::drawScaled(small, source, place(R));
    plat::blur(small.data.data(), small.width, small.height, small.width, sigma / k);
    small.reduced = k;
    return small;
  };
  return std::pair{strip(0), strip(job.display.w - CoverGeometry::kStripWidth)};
}

}  // namespace vemble
