#pragma once

// Short renderings of the desktop's values for journal arguments: pids, window numbers, numbers,
// flags, points, sizes and rectangles.

#include <cstdio>
#include <string>

#include "platform/Types.h"

namespace vemble::plat::sim {

inline std::string pidText(Pid pid) {
  return "pid=" + std::to_string(pid);
}
inline std::string winText(WindowID id) {
  return "win=" + std::to_string(id);
}
inline std::string hex(uint64_t v) {
  char b[24];
  std::snprintf(b, sizeof b, "0x%llx", static_cast<unsigned long long>(v));
  return b;
}
inline std::string num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}
inline std::string pointText(Point p) {
  return "(" + num(p.x) + ", " + num(p.y) + ")";
}
inline std::string sizeText(Size s) {
  return "(" + num(s.w) + " x " + num(s.h) + ")";
}
inline std::string rectText(const Rect& r) {
  return "(" + num(r.x) + ", " + num(r.y) + ", " + num(r.w) + " x " + num(r.h) + ")";
}

}  // namespace vemble::plat::sim
