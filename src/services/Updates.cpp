#include "services/Updates.h"

#include "platform/Log.h"
#include "platform/Platform.h"
#include "services/ServiceCalls.h"

namespace vemble {

Updates& Updates::shared() {
  return plat::services().get<Updates>();
}

void Updates::start() {
  started_ = true;
  plat::logf("", plat::Level::Error, "update framework did not start: %{public}@",
             "no update framework on this system");
}

void Updates::checkNow(bool) {
  ++checks_;
}

void Updates::setPendingVersion(std::optional<std::string> version) {
  if (version == pendingVersion_) return;
  pendingVersion_ = std::move(version);
  ServiceCalls::refreshMenu();
}

}  // namespace vemble
