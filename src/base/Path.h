#pragma once

#include <string>
#include <string_view>

namespace vemble {

// "~", ".", ".." and trailing "/" resolved textually, without asking the file system.
std::string standardizePath(std::string_view path, std::string_view home);

}  // namespace vemble
