#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Path.h"

namespace vemble::tracker {

// A path without "." and ".." components, repeated or trailing slashes; "" stays "". Relative
// paths stay relative.
inline std::string standardPath(std::string_view path) {
  return standardizePath(path, {});
}

// The standardised path of a "file://" URL (percent escapes decoded); absent for another scheme,
// a bad escape or a URL that names another host.
inline std::optional<std::string> filePath(std::string_view url) {
  constexpr std::string_view kScheme = "file://";
  if (url.substr(0, kScheme.size()) != kScheme) return std::nullopt;
  url.remove_prefix(kScheme.size());
  if (url.substr(0, 9) == "localhost") url.remove_prefix(9);
  if (url.empty() || url.front() != '/') return std::nullopt;
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string path;
  for (size_t i = 0; i < url.size(); ++i) {
    if (url[i] != '%') {
      path += url[i];
      continue;
    }
    if (i + 2 >= url.size() || hex(url[i + 1]) < 0 || hex(url[i + 2]) < 0) return std::nullopt;
    path += static_cast<char>(hex(url[i + 1]) * 16 + hex(url[i + 2]));
    i += 2;
  }
  return standardPath(path);
}

}  // namespace vemble::tracker
