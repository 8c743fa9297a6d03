/*
 * Reads the host's clocks as seconds and looks up the local time zone's offset for a date.
 */
#include "platform/host/HostClock.h"

#include <time.h>

#include <chrono>
#include <cmath>

namespace vemble::plat::host {

double HostClock::media() const {
  return static_cast<double>(monotonicNs()) * 1e-9;
}

double HostClock::wall() const {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

int HostClock::utcOffset(double wall) const {
  // Floor, since a bare cast would turn -0.5 into 0, not -1.
  time_t t = static_cast<time_t>(std::floor(wall));
  tm local{};
  if (!localtime_r(&t, &local)) return 0;
  return static_cast<int>(local.tm_gmtoff);
}

}  // namespace vemble::plat::host
