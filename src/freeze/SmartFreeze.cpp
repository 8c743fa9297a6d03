#include "freeze/SmartFreeze.h"

#include "platform/Platform.h"

namespace vemble {

SmartFreeze& SmartFreeze::shared() {
  return plat::services().get<SmartFreeze>();
}

}  // namespace vemble
