#include "base/Path.h"

#include <string>
#include <vector>

#include "base/Text.h"

namespace vemble {

namespace {
// The components left once "." and ".." are resolved and empty ones dropped. Above the root is the
// root; a relative path keeps the ".." it cannot resolve.
std::vector<std::string_view> components(std::string_view path, bool absolute) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t slash = path.find('/', i);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(i, slash - i);
    i = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (!absolute)
        parts.push_back(part);
      continue;
    }
    parts.push_back(part);
  }
  return parts;
}
}  // namespace

std::string standardizePath(std::string_view path, std::string_view home) {
  std::string expanded;
  // Only "~" and "~/..." name the user's home; "~name" (another user's) is left as written.
  if (!home.empty() && !path.empty() && path[0] == '~' && (path.size() == 1 || path[1] == '/')) {
    expanded = std::string(home) + std::string(path.substr(1));
    path = expanded;
  }
  if (path.empty()) return {};

  const bool absolute = path.front() == '/';
  std::string out = (absolute ? "/" : "") + text::joined(components(path, absolute), "/");
  return out.empty() ? "." : out;
}

std::vector<std::string> rootedPathComponents(std::string_view path) {
  auto parts = components(path, true);
  return {parts.begin(), parts.end()};
}

}  // namespace vemble
