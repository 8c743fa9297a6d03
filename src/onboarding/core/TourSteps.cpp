/*
 * Maps a step to its stored number, its name and its place in a given tour. applicableSteps drops
 * the steps whose shortcut or permission page does not apply, and the three list functions after
 * it expect such a list, in ascending enum order. finish passes the filter whatever the facts are,
 * so a list made here is never empty.
 */
#include "onboarding/core/TourSteps.h"

#include <algorithm>

namespace vemble::tour {

std::string_view stepName(Step s) {
  switch (s) {
    case Step::welcome:
      return "welcome";
    case Step::permission:
      return "permission";
    case Step::keys:
      return "keys";
    case Step::spinOff:
      return "spinOff";
    case Step::switchBack:
      return "switchBack";
    case Step::appPie:
      return "appPie";
    case Step::askHere:
      return "askHere";
    case Step::runsItself:
      return "runsItself";
    case Step::finish:
      return "finish";
  }
  return "";
}

std::optional<Step> stepOf(long long raw) {
  // The range check comes before the cast, so a bad stored number never becomes a Step. The 8 here
  // and in applicableSteps has to follow the enum's last value.
  if (raw < 0 || raw > 8) return std::nullopt;
  return static_cast<Step>(raw);
}

bool isStageStep(Step s) {
  return s >= Step::keys && s <= Step::askHere;
}

std::vector<Step> applicableSteps(const StepFacts& facts) {
  std::vector<Step> out;
  for (int raw = 0; raw <= 8; ++raw) {
    auto s = static_cast<Step>(raw);
    switch (s) {
      case Step::permission:
        // continue goes on to the next step and so skips the push_back, while break only leaves
        // the switch.
        if (!facts.showsPermission) continue;
        break;
      case Step::keys:
      case Step::spinOff:
      case Step::switchBack:
      case Step::askHere:
        if (!facts.workspacePieOn) continue;
        break;
      case Step::appPie:
        if (!facts.appPieKeyExists) continue;
        break;
      default:
        break;
    }
    out.push_back(s);
  }
  return out;
}

Step firstAtOrAfter(Step s, const std::vector<Step>& list) {
  // The first match is the nearest one only because the list ascends: without permission (1) in
  // the list, asking for it gives keys (2).
  for (Step x : list)
    if (x >= s) return x;
  return Step::finish;
}

std::optional<Step> nextStep(Step s, const std::vector<Step>& list) {
  auto it = std::find(list.begin(), list.end(), s);
  if (it == list.end() || it + 1 == list.end()) return std::nullopt;
  return *(it + 1);
}

std::pair<int, int> progress(Step s, const std::vector<Step>& list) {
  auto it = std::find(list.begin(), list.end(), s);
  int index = it == list.end() ? 0 : static_cast<int>(it - list.begin());
  return {index, static_cast<int>(list.size()) - 1};
}

}  // namespace vemble::tour
