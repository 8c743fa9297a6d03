/*
 * Sets the running flag before any service starts, so a call that comes back in during start-up
 * returns at the first check.
 */
#include "app/EngineStart.h"

#include "input/Gestures.h"
#include "input/HotkeyManager.h"
#include "platform/Log.h"
#include "store/Engine.h"
#include "tracking/WindowTracker.h"

namespace vemble {

void startEngine() {
  if (Engine::running()) return;
  Engine::setRunning(true);
  plat::logf("", plat::Level::Default, "engine starting");
  WindowTracker::shared().start();
  HotkeyManager::shared().start();
  Gestures::shared().start();
}

}  // namespace vemble
