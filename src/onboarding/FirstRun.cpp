#include "onboarding/FirstRun.h"

#include "base/Value.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "store/SettingsManager.h"

namespace vemble {

namespace {
struct FirstRunState {
  std::vector<std::string> reached;
};
}  // namespace

void FirstRun::decideAtLaunch() {
  plat::Defaults& d = plat::defaults();
  if (d.get("firstRunTrackV1")) return;
  auto checkIn = d.get("checkInID");
  bool tracking = !SettingsManager::shared().hasSeenWelcome() && !(checkIn && asString(*checkIn));
  d.set("firstRunTrackV1", tracking);
  plat::logf("FirstRun", plat::Level::Default, "first run: tracking %{public}@",
             tracking ? "on (new install)" : "off (existing copy)");
}

void FirstRun::reach(const std::string& step, bool) {
  plat::services().get<FirstRunState>().reached.push_back(step);
}

const std::vector<std::string>& FirstRun::reached() {
  return plat::services().get<FirstRunState>().reached;
}

}  // namespace vemble
