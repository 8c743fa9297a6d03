#include "store/Engine.h"

#include "platform/Platform.h"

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

}  // namespace vemble
