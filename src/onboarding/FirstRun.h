#pragma once

#include <string>
#include <vector>

namespace vemble {

// First-run milestones: once per installation, when the user default "firstRunTrackV1" is true,
// each milestone is sent to the maker's server in the background.
//
// For now the decision at launch is made and stored as it will be, and a milestone reached is
// only remembered for the process (reached()); the records and the upload come with the
// onboarding subsystem.
//
// Main thread only.
class FirstRun {
 public:
  FirstRun() = delete;

  // Once per installation ("firstRunTrackV1" absent): tracking is on for a new installation (the
  // tour not seen and no check-in identifier stored), off for an existing copy; stored and logged.
  static void decideAtLaunch();
  // Records the milestone; with `wait` the caller waits for the upload. For now: remembered only.
  static void reach(const std::string& step, bool wait);
  // The milestones reached in this process, in order.
  static const std::vector<std::string>& reached();
};

}  // namespace vemble
