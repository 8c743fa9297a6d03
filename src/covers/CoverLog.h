#pragma once

#include <string_view>

namespace vemble {

// The covers' log category.
inline constexpr std::string_view kCoverLog = "ParkCover";

}  // namespace vemble
