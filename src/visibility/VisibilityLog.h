#pragma once

// Window visibility's log category and the text form its log lines give rectangles, shared by the
// files of the service (one definition under the unity build).

#include <charconv>
#include <string>
#include <string_view>

#include "base/Geometry.h"

namespace vemble::visibility {

inline constexpr std::string_view kLog = "Visibility";

// The shortest text that reads back as the same number: 1439, 0.5, -799.
inline std::string numberText(double v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

// The platform's standard rectangle text: "{{x, y}, {w, h}}".
inline std::string rectText(const Rect& r) {
  return "{{" + numberText(r.x) + ", " + numberText(r.y) + "}, {" + numberText(r.w) + ", " +
         numberText(r.h) + "}}";
}

}  // namespace vemble::visibility
