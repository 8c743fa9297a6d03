/*
 * Holds the simulated desktop's wallpapers: the picture set for each display, the picture files,
 * and the image drawn on each display. The lock guards these maps and the two counters. Setting a
 * picture or a drawn image posts every watcher to the main loop, while adding a file notifies
 * nobody. Decoding and copying share one resampler.
 */
#include "platform/sim/SimWallpapers.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace vemble::plat::sim {

namespace {

// Nearest-pixel resampling: the simulated desktop's pictures are flat test patterns.
Image sampled(const Image& src, int width, int height, double x0, double y0, double step) {
  // Starts at zero, so output pixels that fall outside the source keep that value.
  auto out = std::make_shared<std::vector<uint32_t>>(static_cast<size_t>(width * height), 0);
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i) {
      // Samples at pixel centres: with x0 0 and step 2, columns 0 and 1 read source columns 1 and
      // 3. The floor matters left of the edge, where a plain cast would turn -0.5 into column 0
      // instead of rejecting it.
      auto sx = static_cast<long>(std::floor(x0 + (i + 0.5) * step));
      auto sy = static_cast<long>(std::floor(y0 + (j + 0.5) * step));
      if (sx < 0 || sy < 0 || sx >= src.pixelWidth || sy >= src.pixelHeight) continue;
      (*out)[static_cast<size_t>(j * width + i)] =
          (*src.pixels)[static_cast<size_t>(sy * src.pixelWidth + sx)];
    }
  }
  Image img;
  img.tag = src.tag;
  img.pixelWidth = width;
  img.pixelHeight = height;
  img.pixels = std::move(out);
  return img;
}

}  // namespace

void SimWallpapers::setPicture(DisplayID display, std::optional<DesktopPicture> picture) {
  {
    LockGuard guard(lock_);
    if (picture) {
      pictures_[display] = *picture;
    } else {
      pictures_.erase(display);
    }
  }
  // Called after the inner scope has released the lock, which picture() and the other readers take
  // themselves.
  announce();
}

void SimWallpapers::announce() {
  for (const auto& [id, task] : watches_) {
    // The entry holds the task weakly, so a watch that ends before the loop gets to it is not
    // called.
    main_.post(
        [weak = std::weak_ptr<Task>(task)] {
          if (auto t = weak.lock()) (*t)();
        },
        "wallpaper changed");
  }
}

Token SimWallpapers::watch(Task changed) {
  int id = nextWatch_++;
  watches_.emplace(id, std::make_shared<Task>(std::move(changed)));
  return Token([this, alive = std::weak_ptr<bool>(alive_), id] {
    // Once alive_ is gone the token does nothing, so it may outlive this object.
    if (alive.lock()) watches_.erase(id);
  });
}

void SimWallpapers::addFile(const std::string& path, std::vector<Image> images,
                            std::vector<PictureFileInfo::Tag> tags) {
  LockGuard guard(lock_);
  files_[path] = File{std::move(images), std::move(tags)};
}

void SimWallpapers::setDrawn(DisplayID display, Image drawn) {
  {
    LockGuard guard(lock_);
    drawn_[display] = std::move(drawn);
  }
  announce();
}

int SimWallpapers::decodes() const {
  LockGuard guard(lock_);
  return decodes_;
}

int SimWallpapers::copies() const {
  LockGuard guard(lock_);
  return copies_;
}

std::optional<DesktopPicture> SimWallpapers::picture(DisplayID display) {
  LockGuard guard(lock_);
  auto it = pictures_.find(display);
  if (it == pictures_.end()) return std::nullopt;
  return it->second;
}

std::optional<PictureFileInfo> SimWallpapers::inspect(const std::string& path) {
  LockGuard guard(lock_);
  auto it = files_.find(path);
  // A file registered without images is treated like one that does not exist.
  if (it == files_.end() || it->second.images.empty()) return std::nullopt;
  PictureFileInfo info{static_cast<int>(it->second.images.size()), {}, it->second.tags};
  for (const Image& img : it->second.images) {
    info.sizes.push_back(
        {static_cast<double>(img.pixelWidth), static_cast<double>(img.pixelHeight)});
  }
  return info;
}

std::optional<Image> SimWallpapers::decode(const std::string& path, int index, int maxPixels) {
  LockGuard guard(lock_);
  // Counts attempts, so a decode that then fails is included.
  ++decodes_;
  auto it = files_.find(path);
  if (it == files_.end() || index < 0 || index >= static_cast<int>(it->second.images.size())) {
    return std::nullopt;
  }
  const Image& src = it->second.images[static_cast<size_t>(index)];
  if (!src.pixels || src.pixelWidth <= 0 || src.pixelHeight <= 0) return std::nullopt;
  int longer = std::max(src.pixelWidth, src.pixelHeight);
  // maxPixels limits the longer side, not the total. Zero or less means no limit, and a smaller
  // image is returned as it is, never enlarged.
  if (maxPixels <= 0 || longer <= maxPixels) return src;
  // One step for both sides keeps the proportions: 4000x3000 with a limit of 1000 gives step 4 and
  // 1000x750. The minimum of 1 keeps a very thin image from losing a side.
  double step = static_cast<double>(longer) / maxPixels;
  int w = std::max(1, static_cast<int>(std::lround(src.pixelWidth / step)));
  int h = std::max(1, static_cast<int>(std::lround(src.pixelHeight / step)));
  return sampled(src, w, h, 0, 0, step);
}

std::optional<Image> SimWallpapers::copy(DisplayID display, const Rect& rect, double scale) {
  LockGuard guard(lock_);
  ++copies_;
  auto it = drawn_.find(display);
  if (it == drawn_.end() || !it->second.pixels || scale <= 0) return std::nullopt;
  const Image& src = it->second;
  // The rect is in points and scale is output pixels per point. A 100x50 rect at (10, 20) with
  // scale 1 over a source of scale 2 gives 100x50 pixels, read from source pixel (20, 40) in steps
  // of 2.
  int w = static_cast<int>(std::lround(rect.width() * scale));
  int h = static_cast<int>(std::lround(rect.height() * scale));
  if (w <= 0 || h <= 0) return std::nullopt;
  Image out =
      sampled(src, w, h, rect.minX() * src.scale, rect.minY() * src.scale, src.scale / scale);
  // The resampler does not set the scale, so the copy's own is stored here.
  out.scale = scale;
  return out;
}

}  // namespace vemble::plat::sim
