#pragma once

#include <cstdint>
#include <optional>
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

// One process: a pid and the process's start time, which together name it across pid reuse.
struct ProcessStamp {
  Pid pid = 0;
  uint64_t startSec = 0, startUsec = 0;
  friend bool operator==(const ProcessStamp&, const ProcessStamp&) = default;
};

// Who had a window: its application and, when it could be read, its process.
struct WindowOwner {
  std::string bundleID;
  std::optional<ProcessStamp> process;
};

// {"bundleID": string, "title": string, "frame": [[x, y], [w, h]]}, all required on reading.
template <>
struct json::Coder<WindowPrint> {
  static void write(Writer& out, const WindowPrint& p);
  static WindowPrint decode(const Json& j);
};

// {"pid": integer, "startSec": integer, "startUsec": integer}, all required on reading.
template <>
struct json::Coder<ProcessStamp> {
  static void write(Writer& out, const ProcessStamp& p);
  static ProcessStamp decode(const Json& j);
};

}  // namespace vemble
