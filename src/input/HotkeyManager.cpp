#include "input/HotkeyManager.h"

#include "platform/Platform.h"

namespace vemble {

HotkeyManager& HotkeyManager::shared() {
  return plat::services().get<HotkeyManager>();
}

}  // namespace vemble
