#pragma once

#include <string_view>

namespace vemble::tracker {

// The window tracker's log category, shared by the files its members are spread over.
inline constexpr std::string_view kLog = "WindowTracker";

}  // namespace vemble::tracker
