#include "covers/StripRender.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/ImageOps.h"
#include "platform/Platform.h"
#include "platform/PropertyLists.h"

namespace vemble {

using CoverGeometry::Pixels;

namespace {

std::optional<Value> parseTable(const Bytes& b) {
  return plat::parsePropertyList(b);
}

// Draws `src` scaled into `target` (pixels of `dst`, top-left origin), bilinear over the
// premultiplied channels.
void drawScaled(Pixels& dst, const plat::Image& src, const Rect& target) {
  if (!src.pixels || src.pixelWidth <= 0 || src.pixelHeight <= 0 || target.width() <= 0 ||
      target.height() <= 0) {
    return;
  }
  const auto& sp = *src.pixels;
  int x0 = std::max(0, static_cast<int>(std::floor(target.minX())));
  int x1 = std::min(dst.width, static_cast<int>(std::ceil(target.maxX())));
  int y0 = std::max(0, static_cast<int>(std::floor(target.minY())));
  int y1 = std::min(dst.height, static_cast<int>(std::ceil(target.maxY())));
  double sx = src.pixelWidth / target.width(), sy = src.pixelHeight / target.height();
  auto at = [&](int x, int y) {
    x = std::clamp(x, 0, src.pixelWidth - 1);
    y = std::clamp(y, 0, src.pixelHeight - 1);
    return sp[static_cast<size_t>(y) * static_cast<size_t>(src.pixelWidth) +
              static_cast<size_t>(x)];
  };
  for (int y = y0; y < y1; ++y) {
    double fy = (y + 0.5 - target.minY()) * sy - 0.5;
    int iy = static_cast<int>(std::floor(fy));
    double ty = fy - iy;
    for (int x = x0; x < x1; ++x) {
      double fx = (x + 0.5 - target.minX()) * sx - 0.5;
      int ix = static_cast<int>(std::floor(fx));
      double tx = fx - ix;
      uint32_t a = at(ix, iy), b = at(ix + 1, iy), c = at(ix, iy + 1), d = at(ix + 1, iy + 1);
      uint32_t out = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        double top = (a >> shift & 0xff) * (1 - tx) + (b >> shift & 0xff) * tx;
        double bottom = (c >> shift & 0xff) * (1 - tx) + (d >> shift & 0xff) * tx;
        out |= static_cast<uint32_t>(std::lround(top * (1 - ty) + bottom * ty)) << shift;
      }
      dst.data[static_cast<size_t>(y) * static_cast<size_t>(dst.width) + static_cast<size_t>(x)] =
          out;
    }
  }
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
  auto strip = [&](double offset) {
    Pixels out = blank(job.fill);
    auto place = [&](const Rect& q) {
      return Rect{(q.minX() - offset) * job.scale, q.minY() * job.scale, q.width() * job.scale,
                  q.height() * job.scale};
    };
    if (!(R == *P)) drawScaled(out, *thumb, place(*P));
    drawScaled(out, *thumb, place(R));
    if (sigma > 0) plat::blurPixels(out.data.data(), out.width, out.height, out.width, sigma);
    return out;
  };
  return std::pair{strip(0), strip(job.display.w - CoverGeometry::kStripWidth)};
}

}  // namespace vemble
