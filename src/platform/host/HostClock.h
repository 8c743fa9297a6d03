#pragma once

#include <cstdint>

#include "platform/Clock.h"
#include "platform/EntryQueue.h"

namespace vemble::plat::host {

// The real clocks: CLOCK_MONOTONIC for media time, the system clock for dates, the local time
// zone for offsets.
class HostClock final : public Clock {
 public:
  double media() const override;
  double wall() const override;
  int utcOffset(double wall) const override;
};

}  // namespace vemble::plat::host
