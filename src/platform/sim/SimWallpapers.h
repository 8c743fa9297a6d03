#pragma once

// The desktop's pictures on the simulated desktop: what each display shows, the picture files a
// test provides, and the drawing a desktop that paints its own root window would hold. A picture
// or drawing set anew is announced to the watches on the main thread, as a desktop announces a
// new root pixmap.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Sync.h"
#include "platform/Wallpapers.h"
#include "platform/sim/SimRunLoop.h"

namespace vemble::plat::sim {

class SimWallpapers final : public Wallpapers {
 public:
  explicit SimWallpapers(SimRunLoop& main) : main_(main) {}

  // ---- Scripting (tests) ----
  void setPicture(DisplayID display, std::optional<DesktopPicture> picture);
  // A picture file: its images (pixels) and its first image's tags.
  void addFile(const std::string& path, std::vector<Image> images,
               std::vector<PictureFileInfo::Tag> tags = {});
  // What the desktop has drawn over a display: `drawn.scale` pixels per point from its top left.
  void setDrawn(DisplayID display, Image drawn);
  void setCompositing(bool on) { compositing_ = on; }
  // How often a file was decoded and a drawing copied.
  int decodes() const;
  int copies() const;

  // ---- Wallpapers ----
  std::optional<DesktopPicture> picture(DisplayID display) override;
  std::optional<PictureFileInfo> inspect(const std::string& path) override;
  std::optional<Image> decode(const std::string& path, int index, int maxPixels) override;
  std::optional<Image> copy(DisplayID display, const Rect& rect, double scale) override;
  bool compositing() override { return compositing_; }
  Token watch(Task changed) override;

 private:
  struct File {
    std::vector<Image> images;
    std::vector<PictureFileInfo::Tag> tags;
  };
  mutable UnfairLock lock_{"SimWallpapers"};
  std::map<DisplayID, DesktopPicture> pictures_ VEMBLE_GUARDED_BY(lock_);
  std::map<std::string, File> files_ VEMBLE_GUARDED_BY(lock_);
  std::map<DisplayID, Image> drawn_ VEMBLE_GUARDED_BY(lock_);
  int decodes_ VEMBLE_GUARDED_BY(lock_) = 0;
  int copies_ VEMBLE_GUARDED_BY(lock_) = 0;
  bool compositing_ = false;
  void announce();
  SimRunLoop& main_;
  std::map<int, std::shared_ptr<Task>> watches_;  // main thread only
  int nextWatch_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vemble::plat::sim
