#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vemble::gfx {
class View;
}

namespace vemble::plat {

// A bitmap image: 32-bit premultiplied ARGB pixels, a view that draws it, or only a tag (the
// simulated desktop's icons are tagged so tests can tell which icon was used; a drawn picture
// keeps a tag that names what it shows).
struct Image {
  std::string tag;
  int pixelWidth = 0, pixelHeight = 0;
  double scale = 1;
  std::shared_ptr<const std::vector<uint32_t>> pixels;
  // Drawn at pixelWidth × pixelHeight pixels by whoever shows it.
  std::shared_ptr<const gfx::View> view;

  bool isNull() const { return tag.empty() && !pixels && !view; }
};

}  // namespace vemble::plat
