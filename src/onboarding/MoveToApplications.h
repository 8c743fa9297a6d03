#pragma once

#include <functional>

namespace vemble {

// The offer at launch to move the program into the applications folder.
//
// For now this is the face the launch calls: a Linux program runs from where its package put it,
// so the answer is "carry on" (false). The answer comes from offer(), which the move replaces when
// the onboarding subsystem builds it; the launch's early end is exercised through it meanwhile.
//
// Main thread only.
class MoveToApplications {
 public:
  MoveToApplications() = delete;

  // True when a copy was made and its relaunch is under way: the caller must terminate at once.
  static bool runIfNeeded();
  // What runIfNeeded answers.
  static std::function<bool()>& offer();
};

}  // namespace vemble
