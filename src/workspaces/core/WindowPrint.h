#pragma once

#include <string>
#include <utility>

#include "base/Geometry.h"
#include "base/Ids.h"
#include "base/JsonFwd.h"

namespace vemble {

// What identifies a window again once its number no longer holds (after a restart, or after its
// application quit and reopened).
struct WindowPrint {
  std::string bundleID;
  std::string title;  // "" when it has none or none is known
  Rect frame;         // window-server space, points

  // Strings equal and frames equal as rectangles.
  friend bool operator==(const WindowPrint& a, const WindowPrint& b);
};

// A live window with its current number and print, as the window tracker describes it.
using PrintedWindow = std::pair<WindowID, WindowPrint>;

// {"bundleID": string, "title": string, "frame": [[x, y], [w, h]]}, all required on reading.
template <>
struct json::Coder<WindowPrint> {
  static void write(Writer& out, const WindowPrint& p);
  static WindowPrint decode(const Json& j);
};

}  // namespace vemble
