/*
 * Cuts a picture into rectangles of sufficiently opaque pixels, row by row, letting equal
 * neighbouring rows share theirs.
 */
#include "platform/qt/PanelShape.h"

#include <cmath>
#include <utility>

namespace vemble::plat::qt {

std::vector<xcb_rectangle_t> opaqueRects(const QImage& picture, double alpha) {
  std::vector<xcb_rectangle_t> out;
  if (picture.isNull() || !(alpha > 0)) return out;
  // The least pixel alpha that still reaches 128 once multiplied by `alpha`: 160 for 0.8. At 0.5
  // it would be 256, which no pixel has, so nothing shows.
  const int least = static_cast<int>(std::ceil(128 / alpha));
  if (least > 255) return out;
  const QImage img = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  std::vector<std::pair<int, int>> spans, above;
  size_t band = 0;  // where the rectangles of the row above start
  for (int y = 0; y < img.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    spans.clear();
    for (int x = 0; x < img.width();) {
      if (qAlpha(line[x]) < least) {
        ++x;
        continue;
      }
      const int from = x;
      while (x < img.width() && qAlpha(line[x]) >= least) ++x;
      spans.emplace_back(from, x);
    }
    // The same spans as in the row above make its rectangles one pixel taller, from `band` on;
    // `above` and `band` stay as they are for the next row.
    if (y > 0 && spans == above) {
      for (size_t i = band; i < out.size(); ++i) ++out[i].height;
      continue;
    }
    band = out.size();
    for (auto [from, to] : spans)
      out.push_back({static_cast<int16_t>(from), static_cast<int16_t>(y),
                     static_cast<uint16_t>(to - from), 1});
    std::swap(spans, above);
  }
  return out;
}

}  // namespace vemble::plat::qt
