#include "settings/SettingsWindowController.h"

#include "platform/Platform.h"

namespace vemble {

SettingsWindowController& SettingsWindowController::shared() {
  return plat::services().get<SettingsWindowController>();
}

}  // namespace vemble
