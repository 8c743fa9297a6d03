#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/Types.h"

namespace vemble::plat {

// What other programs ask of the running program: URLs of its scheme (and links while it is the
// default browser), and a reopen when the program is started again. Each URL arrives as it was
// given, in order, on the main queue. [main]
struct UrlHandoff {
  virtual ~UrlHandoff() = default;
  virtual Token onURL(std::function<void(std::string)> onMain) = 0;
  virtual Token onReopen(Task onMain) = 0;
};

// Opening documents and web pages with the user's default handler. [main]
struct LaunchServices {
  virtual ~LaunchServices() = default;
  // False when no handler took it.
  virtual bool openURL(std::string_view url) = 0;
};

}  // namespace vemble::plat
