/*
 * Plays the trackpad's alignment tick if the haptics setting is on, and logs only the first one
 * after loggedThisOpen was last cleared, so sweeping over many pie items leaves a single log line.
 */
#include "store/Haptics.h"

#include "platform/Apps.h"
#include "platform/Haptics.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "store/SettingsManager.h"

namespace vemble {

namespace {
// Per program, so a fresh simulated world starts with nothing logged.
struct HapticsState {
  bool loggedThisOpen = false;
};
HapticsState& hapticsState() {
  return plat::services().get<HapticsState>();
}
}  // namespace

bool Haptics::loggedThisOpen() {
  return hapticsState().loggedThisOpen;
}
void Haptics::setLoggedThisOpen(bool logged) {
  hapticsState().loggedThisOpen = logged;
}

void Haptics::tick() {
  if (!SettingsManager::shared().haptics()) return;
  plat::haptics().alignment();
  // The tick has already played here; a set flag skips only the log line.
  if (hapticsState().loggedThisOpen) return;
  hapticsState().loggedThisOpen = true;
  plat::logf(log, plat::Level::Info, "haptic: perform(.alignment) called (app active=%{public}@)",
             plat::apps().self().isActive() ? "yes" : "no");
}

}  // namespace vemble
