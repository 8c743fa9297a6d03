#pragma once

#include <string>

namespace vemble::plat {

// The system's named alert sounds ("Pop", "Tink", "Funk", "Basso"). Called on the program's sound
// queue. [any thread]
struct Sounds {
  virtual ~Sounds() = default;
  // Loads the named sound once, with its data copied; false when it cannot be loaded.
  virtual bool load(std::string name) = 0;
  // Plays a loaded sound from the start at that volume (0…1), stopping it first if it plays;
  // different sounds overlap. An unloaded name does nothing.
  virtual void play(std::string name, double volume) = 0;
  virtual void stop(std::string name) = 0;
  // The system beep.
  virtual void beep() = 0;
};

}  // namespace vemble::plat
