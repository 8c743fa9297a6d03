#pragma once

#include <optional>

namespace vemble {

// The guided tour.
//
// For now this is the service's face only: no tour ever runs, so there is no current step. The
// tour comes with the onboarding subsystem.
//
// Main thread only.
class Onboarding {
 public:
  // The tour's steps, by their stored raw values.
  enum class Step : int {
    welcome = 0,
    permission = 1,
    keys = 2,
    spinOff = 3,
    switchBack = 4,
    appPie = 5,
    askHere = 6,
    runsItself = 7,
    finish = 8,
  };

  Onboarding() = default;
  Onboarding(const Onboarding&) = delete;
  Onboarding& operator=(const Onboarding&) = delete;

  // The program's single tour controller, created on first use.
  static Onboarding& shared();

  // The step shown; absent while no tour runs (for now: always).
  const std::optional<Step>& step() const { return step_; }

 private:
  std::optional<Step> step_;
};

}  // namespace vemble
