#pragma once

#include <string>
#include <vector>

namespace vemble::plat::host {

// The second start's side of the hand-off, done first thing in main: one call on the session bus
// to the running program (UrlHandoffBus's Open or Reopen), with no Qt application, no X
// connection and no settings, so that a command costs a process start and a bus round trip.
struct EarlyHandoff {
  enum class Outcome {
    Handed,       // the running program took the URLs (or the reopen)
    NoneRunning,  // no program holds the name, or no bus to ask on: this start runs
    Failed,       // a program holds the name and did not take the call
  };
  Outcome outcome = Outcome::NoneRunning;
  std::string error;  // Failed: why

  static EarlyHandoff handOff(const std::vector<std::string>& urls);
};

}  // namespace vemble::plat::host
