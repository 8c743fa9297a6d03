#pragma once

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace vemble::tour {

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

// The case name ("spinOff"), as the milestones spell it.
std::string_view stepName(Step s);
// 0…8 name a step; anything else none.
std::optional<Step> stepOf(long long raw);
// The steps with the practice stage: keys to askHere.
bool isStageStep(Step s);

// What decides which steps a tour has.
struct StepFacts {
  bool showsPermission = true;
  bool workspacePieOn = true;  // off only when its keys are stored as an empty list
  bool appPieKeyExists = true;
};

// The steps this tour has, in order.
std::vector<Step> applicableSteps(const StepFacts& facts);
// The first applicable step at or after `s` (finish always applies).
Step firstAtOrAfter(Step s, const std::vector<Step>& list);
// The step after `s` in the list; none at the last or when `s` is not listed.
std::optional<Step> nextStep(Step s, const std::vector<Step>& list);
// (index of the step, 0 when absent; the list's count minus 1).
std::pair<int, int> progress(Step s, const std::vector<Step>& list);

}  // namespace vemble::tour
