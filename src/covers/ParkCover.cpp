#include "covers/ParkCover.h"

#include "platform/Platform.h"

namespace vemble {

ParkCover& ParkCover::shared() {
  return plat::services().get<ParkCover>();
}

void ParkCover::noteSent(const std::vector<WindowID>& ids) {
  plat::LockGuard guard(sentLock);
  sentIDs.insert(sentIDs.end(), ids.begin(), ids.end());
}

void ParkCover::serviceWatch() {
  std::vector<WindowID> taken;
  {
    plat::LockGuard guard(sentLock);
    taken.swap(sentIDs);
  }
}

}  // namespace vemble
