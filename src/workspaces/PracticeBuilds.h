#pragma once

#include <set>
#include <string>

namespace vemble {

// The bundle identifiers of the tour's three practice builds (Code, Browser, Notes). Their windows
// are never saved with the session and their quits leave no quit record.
inline const std::set<std::string>& practiceBundleIDs() {
  static const std::set<std::string> ids = {
      "com.vemble.app.practice.code", "com.vemble.app.practice", "com.vemble.app.practice.notes"};
  return ids;
}

}  // namespace vemble
