#include "onboarding/Onboarding.h"

#include "platform/Platform.h"

namespace vemble {

Onboarding& Onboarding::shared() {
  return plat::services().get<Onboarding>();
}

}  // namespace vemble
