#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/Sync.h"
#include "platform/Wallpapers.h"
#include "platform/x11/XConnection.h"

namespace vemble::plat::x11 {

// The desktop's wallpaper on X11, from the desktop's own sources in this order: the root window's
// pixmap (_XROOTPMAP_ID, else ESETROOT_PMAP_ID: feh, hsetroot, nitrogen, xfdesktop, most desktops
// that paint the root), else GNOME's or Xfce's configured picture file, else GNOME's solid colour.
// Pictures are decoded with Qt's image readers; the root pixmap is read, never another
// application's window. A connection of its own, so no request waits behind the desktop's.
class X11Wallpapers final : public Wallpapers {
 public:
  static std::unique_ptr<X11Wallpapers> open(const std::string& display);

  std::optional<DesktopPicture> picture(DisplayID display) override;
  std::optional<PictureFileInfo> inspect(const std::string& path) override;
  std::optional<Image> decode(const std::string& path, int index, int maxPixels) override;
  std::optional<Image> copy(DisplayID display, const Rect& rect, double scale) override;
  bool compositing() override;

 private:
  explicit X11Wallpapers(std::unique_ptr<XConnection> x) : x_(std::move(x)) {}
  uint32_t rootPixmap();
  std::optional<DesktopPicture> configured();

  std::unique_ptr<XConnection> x_;
  // The configured picture read from the desktop's settings, kept a few seconds: reading GNOME's
  // settings starts a process.
  Mutex m_{"X11Wallpapers"};
  std::optional<DesktopPicture> configured_ VEMBLE_GUARDED_BY(m_);
  double configuredAt_ VEMBLE_GUARDED_BY(m_) = -1e9;
};

}  // namespace vemble::plat::x11
