/*
 * start() only resets the state flags of the one instance held by the platform's services.
 */
#include "app/Gestures.h"

#include "platform/Platform.h"

namespace vemble {

Gestures& Gestures::shared() {
  return plat::services().get<Gestures>();
}

void Gestures::start() {
  stopped = false;
  started_ = true;
  devicesRunning_ = true;
}

}  // namespace vemble
