#include "store/Engine.h"

#include "input/Gestures.h"
#include "input/HotkeyManager.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "tracking/WindowTracker.h"

namespace vemble {

namespace {
// Kept in the program's service registry so a fresh program (a new simulated world) starts with
// the engine stopped.
struct EngineState {
  bool running = false;
};
}  // namespace

bool Engine::running() {
  return plat::services().get<EngineState>().running;
}
void Engine::setRunning(bool running) {
  plat::services().get<EngineState>().running = running;
}

void Engine::start() {
  if (running()) return;
  setRunning(true);
  plat::logf("", plat::Level::Default, "engine starting");
  WindowTracker::shared().start();
  HotkeyManager::shared().start();
  Gestures::shared().start();
}

}  // namespace vemble
