#pragma once

#include <cstdint>

#include "platform/Clock.h"

namespace vemble::plat::host {

// CLOCK_MONOTONIC in nanoseconds: the media clock's unit inside the run loops. It excludes
// suspend, as the media clock must.
int64_t monotonicNs();

// The real clocks: CLOCK_MONOTONIC for media time, the system clock for dates, the local time
// zone for offsets.
class HostClock final : public Clock {
 public:
  double media() const override;
  double wall() const override;
  int utcOffset(double wall) const override;
};

}  // namespace vemble::plat::host
