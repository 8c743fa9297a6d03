#pragma once

namespace vemble {

// Whether the engine (tracker, hotkeys, window visibility) has started. False until the launch
// sequence starts it, then true until the process ends; work that needs the engine does nothing
// while it is false.
class Engine {
 public:
  static bool running();
  static void setRunning(bool running);
  // Once: sets running, then starts the window tracker, the hotkeys with their event tap and the
  // swipe recogniser, in that order. A second call does nothing.
  static void start();
};

}  // namespace vemble
