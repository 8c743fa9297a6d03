#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/Geometry.h"

// Where a display's cover goes: which windows leave slivers at its corner, the area the cover
// spans, and the picture cut from the wallpaper strips with its soft edge. Pure.
namespace vemble::CoverGeometry {

// A layer-0 window as the covers see it (window-server coordinates).
struct Win {
  int64_t id = 0;
  Rect frame;
  int32_t pid = 0;
};

// A classified window: its index in the front-to-back list and the frame it counts with (the
// visible part for a sliver, the whole frame for a current window).
struct Placed {
  int64_t id = 0;
  size_t index = 0;
  Rect frame;
  int32_t pid = 0;
};

struct Classes {
  std::vector<Placed> slivers, current;
};

// Sorts the display's windows (front to back, the covers' own panels left out) into slivers of
// parked windows and current windows.
Classes classify(const std::vector<Win>& windows, const Rect& display,
                 const std::function<bool(int64_t)>& isCover);
// The same into `out`, whose lists are emptied first and keep their room.
template <class IsCover>
void classifyInto(const std::vector<Win>& windows, const Rect& display, const IsCover& isCover,
                  Classes& out);

// The corner area a cover spans and the core it is opaque over.
struct Corner {
  Rect core, area;
};
// From the union of the slivers: the core reaches 26 pt sideways, 12 pt up and 26 pt down; the
// area is the core grown by 16 pt, both clipped to the display, the area rounded outwards.
Corner corner(const Rect& sliverUnion, const Rect& display);

// The same rectangle rounded outwards to whole points.
Rect integral(const Rect& r);

// Pixels of 32-bit premultiplied ARGB, rows top first. A picture kept at a fraction of its size
// (a strongly blurred one) has each pixel stand for `reduced` × `reduced` pixels.
struct Pixels {
  int width = 0, height = 0;
  std::vector<uint32_t> data;
  int reduced = 1;
};

// The wallpaper's leftmost and rightmost 128 pt of a display, full height.
inline constexpr double kStripWidth = 128;
struct Strips {
  const Pixels* left = nullptr;
  const Pixels* right = nullptr;
  double scale = 1;
};

// The picture of a cover over `area`, opaque over `core` and fading out within 16 pt around it;
// absent when no strip holds the area. Rectangles in window-server points; `display` is the
// display's frame.
std::optional<Pixels> crop(const Strips& strips, const Rect& area, const Rect& core,
                           const Rect& display);

// The factor a pixel whose centre lies `distance` points outside the core keeps.
double softEdge(double distance);

// The windows that must come forward with `seeds`: every window that stands in front of a member
// (smaller key) and overlaps it joins, transitively. Keys are compared by `inFront`. Linear in the
// windows for a bounded set: each window is tested once, against the members found so far.
template <class Key>
std::vector<size_t> closeInFront(const std::vector<Rect>& frames, const std::vector<Key>& keys,
                                 std::vector<bool> member);

}  // namespace vemble::CoverGeometry

#include <algorithm>
#include <numeric>

namespace vemble::CoverGeometry {

template <class IsCover>
void classifyInto(const std::vector<Win>& windows, const Rect& display, const IsCover& isCover,
                  Classes& out) {
  out.slivers.clear();
  out.current.clear();
  for (size_t i = 0; i < windows.size(); ++i) {
    const Win& w = windows[i];
    if (isCover(w.id)) continue;
    Rect v = w.frame.intersection(display);
    if (v.isNull() || v.width() == 0 || v.height() == 0) continue;
    bool sideways = w.frame.minX() < display.minX() - 8 || w.frame.maxX() > display.maxX() + 8;
    if (sideways && w.frame.width() > 40 && v.width() <= 3) {
      out.slivers.push_back({w.id, i, v, w.pid});
    } else {
      out.current.push_back({w.id, i, w.frame, w.pid});
    }
  }
}

template <class Key>
std::vector<size_t> closeInFront(const std::vector<Rect>& frames, const std::vector<Key>& keys,
                                 std::vector<bool> member) {
  // Walking from the back to the front, a window can only join through members behind it, all of
  // which are known by then: one pass gives the fixed point of the repeated passes.
  std::vector<size_t> order(frames.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return keys[b] < keys[a]; });
  std::vector<size_t> members;
  for (size_t i : order) {
    if (member[i]) {
      members.push_back(i);
      continue;
    }
    for (size_t m : members) {
      if (keys[i] < keys[m] && frames[i].intersects(frames[m])) {
        member[i] = true;
        members.push_back(i);
        break;
      }
    }
  }
  return members;
}

}  // namespace vemble::CoverGeometry
