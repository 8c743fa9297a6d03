#pragma once

#include <string>

namespace vemble {

// First-run milestones: once per installation, when the user default "firstRunTrackV1" is true,
// each milestone is sent to the maker's server in the background.
//
// For now this is the service's face only: a milestone reached is not sent. The decision, the
// records and the upload come with the onboarding subsystem.
//
// Main thread only.
class FirstRun {
 public:
  FirstRun() = delete;

  // Records the milestone; with `wait` the caller waits for the upload. For now: nothing.
  static void reach(const std::string& step, bool wait);
};

}  // namespace vemble
