#pragma once

#include <string_view>

namespace vemble::freeze {

// The pausing service's log category, shared by the files its members are spread over.
inline constexpr std::string_view kLog = "SmartFreeze";

}  // namespace vemble::freeze
