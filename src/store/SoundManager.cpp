/*
 * Loads four system sounds on a serial queue and plays them there on request. Each queued block
 * shares ownership of the set of loaded names, so the set outlives the manager if a block is still
 * waiting.
 */
#include "store/SoundManager.h"

#include <set>

#include "platform/Platform.h"
#include "platform/Sounds.h"
#include "store/SettingsManager.h"

namespace vemble {

struct SoundManager::Loaded {
  std::set<std::string> names;
};

SoundManager::SoundManager()
    : queue_(plat::dispatch().serial("com.vemble.sound", plat::Qos::UserInteractive)),
      sounds_(std::make_shared<Loaded>()) {
  // Queued before any play() can be, so the names are known by the time a play runs.
  queue_->async([sounds = sounds_] {
    plat::Sounds& system = plat::sounds();
    for (const char* name : {"Pop", "Tink", "Funk", "Basso"})
      if (system.load(name)) sounds->names.insert(name);
    if (sounds->names.contains("Tink")) {
      // The first real play then starts without the output's warm-up delay.
      system.play("Tink", 0);
      system.stop("Tink");
    }
  });
}

SoundManager& SoundManager::shared() {
  return plat::services().get<SoundManager>();
}

void SoundManager::play(const std::string& name) {
  double volume = SettingsManager::shared().soundVolume();
  // Written as a negation so that a NaN volume is refused too.
  if (!(volume > 0)) return;
  queue_->async([sounds = sounds_, name, volume] {
    if (sounds->names.contains(name)) plat::sounds().play(name, volume);
  });
}

}  // namespace vemble
