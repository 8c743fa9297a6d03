/*
 * Decides about app rules from the arguments alone, keeping no state, so a caller gathers the
 * facts first and then acts on the answer.
 */
#include "workspaces/core/AppRuleCore.h"

#include <algorithm>

namespace vemble::AppRuleCore {

Placement placement(const NewWindow& w) {
  if (w.pinned || w.awaitedAfterLaunch || !w.rule || !w.ruleWorkspaceExists)
    return Placement::normal();
  // A jump needs all three conditions; a window of a background application, or one that appears
  // during a switch, joins its workspace quietly.
  if (w.frontmost && w.trackerStarted && !w.switching) return Placement::jump(*w.rule);
  return Placement::quiet(*w.rule);
}

Keep keep(const std::optional<Uuid>& rule, const Uuid& active, bool pinned) {
  if (pinned) return Keep::refuse;
  // An application without a rule compares unequal here and gets setRule.
  if (rule == active) return Keep::clearRule;
  return Keep::setRule;
}

std::vector<std::string> fadedApps(std::vector<std::string> ruleApps,
                                   const std::set<std::string>& running,
                                   const std::set<std::string>& shown,
                                   const std::set<std::string>& pinned) {
  std::sort(ruleApps.begin(), ruleApps.end());
  std::vector<std::string> kept;
  for (std::string& b : ruleApps) {
    if (running.contains(b) || shown.contains(b) || pinned.contains(b)) continue;
    if (!kept.empty() && kept.back() == b) continue;  // sorted: a duplicate follows its first
    kept.push_back(std::move(b));
  }
  return kept;
}

}  // namespace vemble::AppRuleCore
