/*
 * Turns what RandR and the window manager report into values the rest of the program can use
 * directly. The functions hold no state and make no X calls: strutFrom decodes one panel's
 * cardinals into a Strut, and visibleFrame takes a list of those to trim a monitor's rectangle.
 * Identity comes from hashing, with displayUuid and displayNumberFromName giving the same result
 * for the same bytes in every run. platformOrder only rearranges the monitor list it is given.
 */
#include "platform/x11/core/X11Displays.h"

#include <algorithm>

#include "base/Uuid.h"

namespace vemble::X11Core {

namespace {

// Two chained FNV-1a hashes of 64 bits: stable across runs and builds, unlike std::hash.
Uuid::Bytes nameHash(std::string_view kind, std::span<const uint8_t> data) {
  auto fnv = [&](uint64_t h) {
    for (char c : kind) h = (h ^ static_cast<uint8_t>(c)) * 1099511628211ull;
    // A zero byte closes the kind, so its last letters cannot run into the data: "ab" + "c" and
    // "a" + "bc" hash differently.
    h = (h ^ 0) * 1099511628211ull;
    for (uint8_t b : data) h = (h ^ b) * 1099511628211ull;
    return h;
  };
  uint64_t high = fnv(14695981039346656037ull);
  // The second half starts from the first one's result, so the two 64-bit halves differ although
  // they read the same bytes.
  uint64_t low = fnv(high ^ 0x9E3779B97F4A7C15ull);
  Uuid::Bytes out{};
  for (size_t i = 0; i < 8; ++i) {
    // Most significant byte first, whatever the machine's byte order, so the text form is the same
    // everywhere.
    out[i] = static_cast<uint8_t>(high >> (8 * (7 - i)));
    out[8 + i] = static_cast<uint8_t>(low >> (8 * (7 - i)));
  }
  // A name-based UUID of the custom version (8) and the standard variant.
  out[6] = static_cast<uint8_t>((out[6] & 0x0F) | 0x80);
  out[8] = static_cast<uint8_t>((out[8] & 0x3F) | 0x80);
  return out;
}

bool isEdidBase(std::span<const uint8_t> edid) {
  static constexpr uint8_t kHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  return edid.size() >= 128 && std::equal(kHeader, kHeader + 8, edid.begin());
}

}  // namespace

std::optional<Strut> strutFrom(std::span<const uint32_t> v, Size root) {
  Strut s;
  if (v.size() >= 12) {
    s = {double(v[0]), double(v[1]), double(v[2]), double(v[3]), double(v[4]),  double(v[5]),
         double(v[6]), double(v[7]), double(v[8]), double(v[9]), double(v[10]), double(v[11])};
    return s;
  }
  // The four-value form has the order left, right, top, bottom and no ranges.
  if (v.size() == 4) {
    s.left = v[0], s.right = v[1], s.top = v[2], s.bottom = v[3];
    // Range ends are inclusive: a root 1080 high gives an end of 1079, and visibleFrame adds the 1
    // back.
    s.leftEndY = s.rightEndY = root.h - 1;
    s.topEndX = s.bottomEndX = root.w - 1;
    return s;
  }
  return std::nullopt;
}

Rect visibleFrame(const Rect& monitor, Size root, std::span<const Strut> struts,
                  std::optional<Rect> workArea) {
  double minX = monitor.minX(), maxX = monitor.maxX(), minY = monitor.minY(), maxY = monitor.maxY();
  // A strut of zero on an edge makes an empty band, which must not move that side of the monitor.
  auto meets = [&](const Rect& r) { return r.w > 0 && r.h > 0 && r.intersects(monitor); };
  for (const Strut& s : struts) {
    // Each reservation is a band along one edge of the root, over its start..end range.
    Rect left{0, s.leftStartY, s.left, s.leftEndY - s.leftStartY + 1};
    Rect right{root.w - s.right, s.rightStartY, s.right, s.rightEndY - s.rightStartY + 1};
    Rect top{s.topStartX, 0, s.topEndX - s.topStartX + 1, s.top};
    Rect bottom{s.bottomStartX, root.h - s.bottom, s.bottomEndX - s.bottomStartX + 1, s.bottom};
    if (meets(left)) minX = std::max(minX, left.maxX());
    if (meets(right)) maxX = std::min(maxX, right.minX());
    if (meets(top)) minY = std::max(minY, top.maxY());
    if (meets(bottom)) maxY = std::min(maxY, bottom.minY());
  }
  Rect visible{minX, minY, maxX - minX, maxY - minY};
  // Struts count from the root's edge, not the monitor's. With two 1920-wide monitors side by
  // side, a 40-wide panel on the left one's right side declares right = 1960, a band from x = 1880
  // that also covers the whole right monitor. There maxX - minX is 1880 - 1920 = -40, and the
  // monitor stays whole.
  if (visible.w <= 0 || visible.h <= 0) return monitor;
  if (workArea) {
    Rect clipped = visible.intersection(*workArea);
    if (clipped.w > 0 && clipped.h > 0) visible = clipped;
  }
  return visible;
}

std::string displayUuid(std::span<const uint8_t> edid, std::string_view outputName) {
  // Only the base block is hashed, so extension blocks after byte 128 do not change the UUID.
  if (isEdidBase(edid)) return Uuid(nameHash("edid", edid.first(128))).string();
  auto bytes = std::span(reinterpret_cast<const uint8_t*>(outputName.data()), outputName.size());
  return Uuid(nameHash("output", bytes)).string();
}

DisplayID displayNumberFromName(std::string_view name) {
  uint32_t h = 2166136261u;
  for (char c : name) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  // The 32-bit hash can come out as 0, which is then replaced by 1.
  return h ? h : 1;
}

std::vector<Monitor> platformOrder(std::vector<Monitor> monitors) {
  auto primary =
      std::find_if(monitors.begin(), monitors.end(), [](const Monitor& m) { return m.primary; });
  // Without a primary, the monitor at the root's origin leads, as a desktop's first display does.
  if (primary == monitors.end())
    primary = std::find_if(monitors.begin(), monitors.end(),
                           [](const Monitor& m) { return m.bounds.x == 0 && m.bounds.y == 0; });
  // A rotation rather than a swap keeps the others in order: A, B, C with C chosen becomes C, A,
  // B.
  if (primary != monitors.end()) std::rotate(monitors.begin(), primary, primary + 1);
  return monitors;
}

}  // namespace vemble::X11Core
