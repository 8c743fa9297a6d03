#pragma once

#include <optional>
#include <utility>
#include <vector>

namespace vemble {

// The guided tour.
//
// For now this is the service's face: the launch decision whether a tour is due is taken as it
// will be, and every request to start one is remembered (started()), but no tour runs, so there is
// no current step; at quit, with no tour, the running practice builds are told to quit. The tour
// comes with the onboarding subsystem.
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

  // Starts the tour at a step; `permissionOnly` runs the permission step alone. For now:
  // remembered only.
  void start(Step at, bool permissionOnly);
  // At launch: starts the tour when it is due ("skipFirstRunUI", a stored "onboardingStep", the
  // tour seen before, the Accessibility permission).
  static void startIfNeeded();
  // The program quits: a running tour reports and ends; otherwise the running practice builds
  // are told to quit.
  void vembleQuitting();

  // Every start asked for, in order.
  const std::vector<std::pair<Step, bool>>& started() const { return started_; }

 private:
  std::optional<Step> step_;
  std::vector<std::pair<Step, bool>> started_;
};

}  // namespace vemble
