#include "onboarding/Onboarding.h"

#include "base/Value.h"
#include "onboarding/Practice.h"
#include "platform/Accessibility.h"
#include "platform/Defaults.h"
#include "platform/Notifications.h"
#include "platform/Platform.h"
#include "store/SettingsManager.h"

namespace vemble {

Onboarding& Onboarding::shared() {
  return plat::services().get<Onboarding>();
}

void Onboarding::start(Step at, bool permissionOnly) {
  started_.emplace_back(at, permissionOnly);
}

void Onboarding::startIfNeeded() {
  plat::Defaults& d = plat::defaults();
  auto flag = [&](const char* key) {
    auto v = d.get(key);
    return v && asBool(*v).value_or(false);
  };
  // The permission step alone, unless the permission is there (and not pretended away).
  auto permissionOnly = [&] {
    if (plat::accessibility().processTrusted() && !flag("onboardingSimulateUntrusted")) return;
    shared().start(Step::permission, true);
  };
  if (flag("skipFirstRunUI")) {
    permissionOnly();
    return;
  }
  if (auto stored = d.get("onboardingStep")) {
    if (auto step = asInt(*stored); step && *step >= 0 && *step <= 8) {
      d.remove("onboardingStep");
      shared().start(static_cast<Step>(*step), false);
      return;
    }
  }
  if (SettingsManager::shared().hasSeenWelcome()) {
    permissionOnly();
    return;
  }
  shared().start(Step::welcome, false);
}

void Onboarding::vembleQuitting() {
  if (step_) return;  // no tour runs yet, so there is nothing of it to report
  for (const Practice* build : Practice::all()) {
    if (!build->app()) continue;
    plat::helpers().post(Practice::Channel::quit, {});
    return;
  }
}

}  // namespace vemble
