#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/Ids.h"
#include "platform/Apps.h"

namespace vemble {

// The tour's practice application, built three times (Code, Browser, Notes).
//
// For now this is the driver's face: the three builds with their identifiers, their running
// instance, and the channel that tells them to quit. Launching them, their windows and the ready
// and closed notices come with the onboarding subsystem.
//
// Main thread only.
class Practice {
 public:
  // The distributed notices between the program and its practice builds.
  struct Channel {
    static constexpr const char* quit = "com.vemble.practice.quit";
  };

  explicit Practice(std::string bundleID) : bundleID(std::move(bundleID)) {}

  // The three builds, in a fixed order (Code, Browser, Notes), alive for the whole process.
  static std::vector<Practice>& all();

  std::string bundleID;
  std::vector<std::function<void()>> readyHandlers;
  std::map<std::string, WindowID> windowIDs;

  // The running instance: the first not terminated application with the build's identifier.
  std::optional<plat::AppInfo> app() const;
};

}  // namespace vemble
