#include "pies/SwitchHUD.h"

#include "platform/Platform.h"

namespace vemble {

SwitchHUD& SwitchHUD::shared() {
  return plat::services().get<SwitchHUD>();
}

}  // namespace vemble
