#pragma once

namespace vemble {

// Whether the engine (tracker, hotkeys, window visibility) has started. False until the launch
// sequence starts it (startEngine, app/EngineStart.h), then true until the process ends; work that
// needs the engine does nothing while it is false.
class Engine {
 public:
  static bool running();
  static void setRunning(bool running);
};

}  // namespace vemble
