#pragma once

#include <string>
#include <vector>

namespace vemble {

// Links opened while the program is the default web browser go to the browser of the current
// workspace.
//
// For now this is the face the URL handler calls: the program never makes itself the default
// browser yet, so a link that still arrives is only remembered (opened()). Routing comes with the
// links, feedback and updates subsystem.
//
// Main thread only.
class LinkRouter {
 public:
  LinkRouter() = delete;
  static void open(const std::string& url);
  static const std::vector<std::string>& opened();
};

}  // namespace vemble
