/*
 * Reads the pictures out of a packed icon list, picks the one nearest a wanted size, converts
 * pixels to premultiplied alpha, and builds candidate file paths in an icon theme. nearestIcon
 * relies on windowIcons for all bounds checks, so the offset and size it returns lie within the
 * same data. The paths are only put together; whether the files exist is not tested.
 */
#include "platform/x11/core/WindowIcons.h"

#include <algorithm>
#include <cstdlib>

namespace vemble::X11Core {

std::vector<WindowIcon> windowIcons(std::span<const uint32_t> data) {
  std::vector<WindowIcon> out;
  size_t at = 0;
  // `at` never passes the end, so the unsigned subtraction can't wrap.
  while (data.size() - at >= 2) {
    const uint32_t w = data[at], h = data[at + 1];
    if (w == 0 || h == 0 || w > 1024 || h > 1024) break;
    const size_t count = size_t{w} * h;
    // Compares with what is left after the two size items, so a truncated picture ends the list
    // and the earlier ones are kept.
    if (data.size() - at - 2 < count) break;
    out.push_back({at + 2, w, h});
    at += 2 + count;
  }
  return out;
}

std::optional<WindowIcon> nearestIcon(std::span<const uint32_t> data, int pixels) {
  std::optional<WindowIcon> best;
  auto side = [](const WindowIcon& i) { return static_cast<int>(std::max(i.width, i.height)); };
  for (const WindowIcon& icon : windowIcons(data)) {
    if (!best) {
      best = icon;
      continue;
    }
    const int d = std::abs(side(icon) - pixels), bestD = std::abs(side(*best) - pixels);
    // For 40 pixels, sides of 32 and 48 are both 8 away, and 48 is taken in either order.
    if (d < bestD || (d == bestD && side(icon) > side(*best))) best = icon;
  }
  return best;
}

uint32_t premultiplied(uint32_t argb) {
  const uint32_t a = argb >> 24;
  if (a == 255) return argb;
  // Adding 127 rounds to the nearest value instead of down: colour 200 at alpha 128 gives 25727 /
  // 255, which is 100.
  auto scale = [a](uint32_t c) { return (c * a + 127) / 255; };
  return (a << 24) | (scale((argb >> 16) & 255) << 16) | (scale((argb >> 8) & 255) << 8) |
         scale(argb & 255);
}

std::vector<std::string> themeIconPaths(const std::string& dataDir, const std::string& name,
                                        int pixels) {
  if (name.empty() || name.find('/') != std::string::npos || name.starts_with('.')) return {};
  static constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 96, 128, 256, 512};
  std::vector<int> sizes(std::begin(kSizes), std::end(kSizes));
  // For 40 pixels the order begins 48, 32, 24, 22, 64, 16, the larger size first on a tie.
  std::stable_sort(sizes.begin(), sizes.end(), [pixels](int a, int b) {
    const int da = std::abs(a - pixels), db = std::abs(b - pixels);
    return da != db ? da < db : a > b;
  });
  const std::string base = dataDir + "/icons/hicolor/";
  std::vector<std::string> out;
  for (int s : sizes)
    out.push_back(base + std::to_string(s) + "x" + std::to_string(s) + "/apps/" + name + ".png");
  out.push_back(base + "scalable/apps/" + name + ".svg");
  return out;
}

}  // namespace vemble::X11Core
