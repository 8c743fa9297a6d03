#include "covers/LaunchCover.h"

#include "platform/Platform.h"

namespace vemble {

LaunchCover& LaunchCover::shared() {
  return plat::services().get<LaunchCover>();
}

}  // namespace vemble
