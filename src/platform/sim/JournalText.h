#pragma once

// Short renderings of the desktop's values for journal arguments: pids, window numbers, numbers,
// flags, points, sizes and rectangles.

#include <charconv>
#include <cmath>
#include <cstdint>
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
// Appends "%g" of v: the conversions below are defined as printf's, and cost a fraction of it.
// Whole numbers of up to six digits, most coordinates, are their digits there.
inline void appendNum(std::string& out, double v) {
  char b[32];
  char* end;
  if (std::fabs(v) < 1e6 && v == std::trunc(v) && !(v == 0 && std::signbit(v)))
    end = std::to_chars(b, b + sizeof b, static_cast<int64_t>(v)).ptr;
  else
    end = std::to_chars(b, b + sizeof b, v, std::chars_format::general, 6).ptr;
  out.append(b, end);
}
inline std::string num(double v) {
  std::string out;
  appendNum(out, v);
  return out;
}
inline std::string pointText(Point p) {
  return "(" + num(p.x) + ", " + num(p.y) + ")";
}
inline std::string sizeText(Size s) {
  return "(" + num(s.w) + " x " + num(s.h) + ")";
}
// "%f", as std::to_string writes a double.
inline std::string fixedText(double v) {
  char b[400];  // %f of the largest double has 309 digits before the point
  auto [end, ec] = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, 6);
  return std::string(b, end);
}
// Also what a stream writes of a rectangle, in either space.
template <class Space>
std::string rectText(const BasicRect<Space>& r) {
  std::string out = "(";
  out.reserve(48);
  appendNum(out, r.x);
  out += ", ";
  appendNum(out, r.y);
  out += ", ";
  appendNum(out, r.w);
  out += " x ";
  appendNum(out, r.h);
  out += ")";
  return out;
}

}  // namespace vemble::plat::sim
