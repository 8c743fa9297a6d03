#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/Geometry.h"
#include "base/Value.h"
#include "platform/Image.h"
#include "platform/Types.h"

namespace vemble::plat {

// What a display's desktop shows, as the desktop itself tells it.
struct DesktopPicture {
  enum class Kind {
    File,   // a picture file the desktop places (GNOME's or Xfce's configured picture)
    Drawn,  // pixels the desktop has drawn already (the root window's pixmap, a desktop window)
    Solid,  // one colour and nothing else
  };
  Kind kind = Kind::File;
  // File: the picture as the desktop names it. Drawn: what identifies the drawing (a new pixmap
  // is a new picture).
  std::string path;
  // File: the placement options (image scaling and clipping, as numbers) and the fill colour
  // (ARGB) where the picture does not reach.
  std::optional<Value> scaling, allowClipping;
  std::optional<uint32_t> fill;
  uint32_t solid = 0xff000000;  // Solid: ARGB
  friend bool operator==(const DesktopPicture&, const DesktopPicture&) = default;
};

// A picture file's images and the metadata of its first image.
struct PictureFileInfo {
  int images = 0;
  // The pixel size of each image as far as the file tells it without decoding.
  std::vector<Size> sizes;
  // Tags of the first image: namespace prefix, name and value.
  struct Tag {
    std::string prefix, name;
    Value value;
  };
  std::vector<Tag> tags;
};

// The desktop's pictures. Decoding and copying touch no window of another application.
struct Wallpapers {
  virtual ~Wallpapers() = default;
  // The display's picture; none when the desktop reports none. [main]
  virtual std::optional<DesktopPicture> picture(DisplayID display) = 0;
  // None when the file is not a picture. [any thread]
  virtual std::optional<PictureFileInfo> inspect(const std::string& path) = 0;
  // Image `index` of the file as 32-bit premultiplied ARGB pixels, no larger on its longer side
  // than `maxPixels` (a thumbnail); none on failure. [any thread]
  virtual std::optional<Image> decode(const std::string& path, int index, int maxPixels) = 0;
  // The drawn wallpaper under `rect` (display points, origin at the display's top left) at
  // `scale` pixels per point; none when the desktop has drawn nothing there. [any thread]
  virtual std::optional<Image> copy(DisplayID display, const Rect& rect, double scale) = 0;
  // Whether a compositing manager shows translucent pixels (shadows are drawn only then). [main]
  virtual bool compositing() = 0;
  // Calls `changed` on the main thread whenever a display's picture may have changed (a new
  // drawing, the desktop's picture settings rewritten), until the token goes; an empty token
  // where the desktop tells nothing. [main]
  virtual Token watch(Task changed) {
    (void)changed;
    return {};
  }
};

}  // namespace vemble::plat
