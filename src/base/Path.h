#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vemble {

// "~", ".", ".." and trailing "/" resolved textually, without asking the file system.
std::string standardizePath(std::string_view path, std::string_view home);
// The components of the path read from the root whether or not it starts with "/": "." and empty
// ones dropped, ".." taking the one before it (none above the root).
std::vector<std::string> rootedPathComponents(std::string_view path);

}  // namespace vemble
