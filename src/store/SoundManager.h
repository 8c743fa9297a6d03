#pragma once

#include <memory>
#include <string>

#include "platform/Dispatch.h"

namespace vemble {

// Short feedback sounds: "Pop" when a pie shows, "Tink" when the hover changes, "Funk" when
// something is picked, "Basso" when something is deleted. The four system sounds are loaded once,
// ahead of use, on the serial queue "com.vemble.sound", where every access to them runs, so the
// main thread never waits for audio.
class SoundManager {
 public:
  // Loads the sounds on the queue and primes the output with a silent "Tink".
  SoundManager();
  SoundManager(const SoundManager&) = delete;
  SoundManager& operator=(const SoundManager&) = delete;

  // The program's player, created on first use. [main]
  static SoundManager& shared();

  // Plays a loaded sound at the user's volume, restarting it when it still plays; nothing at a
  // volume of 0 or below, or for a name that did not load. Returns at once. [main]
  void play(const std::string& name);

 private:
  struct Loaded;
  std::shared_ptr<plat::Queue> queue_;
  std::shared_ptr<Loaded> sounds_;  // touched only on queue_
};

}  // namespace vemble
