/*
 * Maps badge buttons to window button pictures and hands those out from a cache held in the
 * platform services. The same state object carries the failure flag, so a first prepare() settles
 * the outcome and later calls return at once.
 */
#include "pie/TrafficLights.h"

#include <map>

#include "platform/Platform.h"
#include "platform/Services.h"

namespace vemble {

namespace {
struct TrafficLightsState {
  std::map<TrafficLights::Button, plat::Image> cache;
  bool failed = false;
};
}  // namespace

void TrafficLights::prepare() {
  TrafficLightsState& s = plat::services().get<TrafficLightsState>();
  if (!s.cache.empty() || s.failed) return;
  // No window buttons to copy: the capture comes out empty, which counts as failed for the run.
  s.failed = true;
}

bool TrafficLights::failed() {
  return plat::services().get<TrafficLightsState>().failed;
}

// Rename and hide share the zoom picture and differ only by hue, 120 against 150 degrees; the
// other two use their picture unrotated.
std::pair<TrafficLights::Button, double> TrafficLights::source(BadgeButton button) {
  switch (button) {
    case BadgeButton::rename:
      return {Button::zoom, 120};
    case BadgeButton::hide:
      return {Button::zoom, 150};
    case BadgeButton::minimize:
      return {Button::minimize, 0};
    case BadgeButton::delete_:
      return {Button::close, 0};
  }
  return {Button::close, 0};
}

std::optional<TrafficLights::Orb> TrafficLights::orb(BadgeButton button) {
  const TrafficLightsState& s = plat::services().get<TrafficLightsState>();
  auto [which, hue] = source(button);
  auto it = s.cache.find(which);
  // A missing picture is a normal result, and the caller has to cope with having none.
  if (it == s.cache.end()) return std::nullopt;
  return Orb{it->second, hue};
}

}  // namespace vemble
