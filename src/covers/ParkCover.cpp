#include "covers/ParkCover.h"

#include "platform/Platform.h"

namespace vemble {

ParkCover& ParkCover::shared() {
  return plat::services().get<ParkCover>();
}

}  // namespace vemble
