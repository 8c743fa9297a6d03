#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vemble::plat {

// A bitmap image: 32-bit premultiplied ARGB pixels, or only a tag (the simulated desktop's icons
// are tagged so tests can tell which icon was used).
struct Image {
  std::string tag;
  int pixelWidth = 0, pixelHeight = 0;
  double scale = 1;
  std::shared_ptr<const std::vector<uint32_t>> pixels;

  bool isNull() const { return tag.empty() && !pixels; }
};

}  // namespace vemble::plat
