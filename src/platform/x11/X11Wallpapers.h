#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/Sync.h"
#include "platform/Wallpapers.h"
#include "platform/x11/XConnection.h"

namespace vemble::plat::x11 {

// The desktop's wallpaper on X11, from the desktop's own sources in this order: the root window's
// pixmap (_XROOTPMAP_ID, else ESETROOT_PMAP_ID: feh, hsetroot, nitrogen, xfdesktop, most desktops
// that paint the root), else GNOME's or Xfce's configured picture file, else GNOME's solid colour.
// HEIF pictures (a dynamic picture's several images and their XMP tags) are read with libheif,
// others with Qt's image readers; the root pixmap is read, never another application's window. A
// connection of its own, so no request waits behind the desktop's; its thread hears the root's
// pixmap change.
class X11Wallpapers final : public Wallpapers {
 public:
  static std::unique_ptr<X11Wallpapers> open(const std::string& display);
  ~X11Wallpapers() override;

  std::optional<DesktopPicture> picture(DisplayID display) override;
  std::optional<PictureFileInfo> inspect(const std::string& path) override;
  std::optional<Image> decode(const std::string& path, int index, int maxPixels) override;
  std::optional<Image> copy(DisplayID display, const Rect& rect, double scale) override;
  bool compositing() override;
  Token watch(Task changed) override;

 private:
  explicit X11Wallpapers(std::unique_ptr<XConnection> x);
  uint32_t rootPixmap();
  std::optional<DesktopPicture> configured();
  void readEvents();
  // Tells every watch on the main thread; the configured picture is read afresh.
  void announce();

  std::unique_ptr<XConnection> x_;
  xcb_atom_t rootPixmapAtoms_[2] = {XCB_ATOM_NONE, XCB_ATOM_NONE};
  // A window of our own whose message wakes the event thread when we go.
  xcb_window_t wake_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread reader_;
  // Counts the root's pixmap changes: a picture set anew is another drawing even where the
  // setter reuses the pixmap's number.
  std::atomic<uint64_t> drawings_{0};
  // The watches, kept apart from this object: a watch's token may outlive it.
  struct Watches {
    UnfairLock lock{"X11Wallpapers.watches"};
    std::map<int, std::shared_ptr<Task>> tasks VEMBLE_GUARDED_BY(lock);
    int next VEMBLE_GUARDED_BY(lock) = 0;
    RunLoop* main VEMBLE_GUARDED_BY(lock) = nullptr;
  };
  std::shared_ptr<Watches> watches_ = std::make_shared<Watches>();
  // The folders of the desktop's picture settings, watched while someone watches.
  std::vector<Token> settingsWatches_;
  // The configured picture read from the desktop's settings, kept a few seconds unless they change:
  // reading GNOME's settings starts a process.
  Mutex m_{"X11Wallpapers"};
  std::optional<DesktopPicture> configured_ VEMBLE_GUARDED_BY(m_);
  double configuredAt_ VEMBLE_GUARDED_BY(m_) = -1e9;
};

// ---- Pure readings of the desktops' settings and of pictures' metadata ----

// The first "last-image" string property of Xfce's xfce4-desktop.xml; none when there is none or
// the text is not XML.
std::optional<std::string> xfceLastImage(std::string_view xml);

// GNOME's background as gsettings prints it (quoted texts), in the desktop's terms: a picture
// placed by picture-options over primary-color, or the colour alone; none when neither.
std::optional<DesktopPicture> gnomeBackground(const std::optional<std::string>& pictureOptions,
                                              const std::optional<std::string>& pictureUri,
                                              const std::optional<std::string>& primaryColor);

// The simple properties of an XMP packet's descriptions (attributes and text-only elements),
// each with the prefix its namespace is written with.
std::vector<PictureFileInfo::Tag> xmpTags(std::string_view xmp);

// A HEIF file's top-level images in file order, their sizes and the XMP tags of the first; none
// when the file is not HEIF or cannot be read.
std::optional<PictureFileInfo> inspectHeif(const std::string& path);
std::optional<Image> decodeHeif(const std::string& path, int index, int maxPixels);

}  // namespace vemble::plat::x11
