#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "input/core/CapsLockCore.h"

namespace vemble {

// Finds out how Caps Lock reaches the program: whether the key-mapping tool, the Keyboard
// settings' modifier keys, Karabiner-Elements, Hyperkey or Superkey remap it (on Linux: the X
// keyboard's options in effect, as the keyboard settings, and keyd, as the key-mapping tool;
// the other tools are found nowhere there), which plain keys it
// became, whether Karabiner-Elements makes it a hyper key or Escape when tapped alone, whether
// Raycast's Hyper Key (Caps Lock to F20) is in place, and whether the program may read the
// keyboard (Input Monitoring). Also asks for Input Monitoring and waits for the grant.
//
// The check runs on a global queue (at most 2.0 s for the key-mapping tool) and touches no shared
// state; its report is stored and handed over on the main queue.
class CapsLockCheck {
 public:
  using Report = CapsLockCore::Report;
  using Finding = CapsLockCore::Finding;

  // Runs a check; on the main queue stores its report as `current` and calls `done` with it.
  // [main], any number of times: each call runs its own check.
  static void detect(std::function<void(const Report&)> done);
  // The latest report; empty before the first check finishes. [main]
  static const Report& current();
  // Asks for Input Monitoring (showing its settings when the system refuses), then checks once a
  // second, at most 120 times; `granted` runs once, on the main queue, when it is granted. [main]
  static void requestListenAccess(std::function<void()> granted);

 private:
  static Report check();
  // The tool's standard output, or none when it cannot start, outlives the 2.0 s wait (it is
  // ended then) or prints no valid UTF-8.
  static std::optional<std::string> run(const std::string& path,
                                        const std::vector<std::string>& args);
  static bool karabinerRunning();
  static bool modifierKeysRemapCaps();
  // Linux: keyd runs; one of its configuration files remaps Caps Lock; the X keyboard's options
  // in effect do.
  static bool keydRunning();
  static bool keydRemapsCaps();
  static bool xkbRemapsCaps();
  static void pollListenAccess(std::function<void()> granted, int budget);
};

}  // namespace vemble
