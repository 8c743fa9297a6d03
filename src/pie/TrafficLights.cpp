#include "pie/TrafficLights.h"

#include "platform/Platform.h"

namespace vemble {

namespace {
struct TrafficLightsState {
  bool failed = false;
};
}  // namespace

void TrafficLights::prepare() {
  plat::services().get<TrafficLightsState>().failed = true;
}

bool TrafficLights::failed() {
  return plat::services().get<TrafficLightsState>().failed;
}

}  // namespace vemble
