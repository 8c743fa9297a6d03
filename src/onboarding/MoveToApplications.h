#pragma once

#include <functional>

namespace vemble {

// The offer at launch to move the program into the applications folder.
//
// A Linux program runs from where its package manager or the user put it, and there is no
// applications folder to move it to (nor a quarantine, a translocated copy or a disk image to run
// from): the launch always finds it in place and goes on, showing nothing.
//
// Main thread only.
class MoveToApplications {
 public:
  MoveToApplications() = delete;

  // True when a copy was made and its relaunch is under way: the caller must terminate at once.
  static bool runIfNeeded();
  // What runIfNeeded answers; a test puts a move that happened in its place.
  static std::function<bool()>& offer();
};

}  // namespace vemble
